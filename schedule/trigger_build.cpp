/*
 * Fills a TASK_TRIGGER from zero out of a run type, optional texts and one clock reading, without
 * touching the task itself. Each given text is checked before it is read, because the reading
 * turns bad fields into numbers without complaint. The first failure returns a zeroed record with
 * the fault that names the text. Repetition follows, then the fields of the union member that the
 * trigger type selects. The three setters also serve changes to existing records.
 */
#include "schedule/trigger_build.h"

#include "schedule/text.h"
#include "schedule/trigger_tables.h"

namespace qsm {
namespace {

// An empty text counts as absent, so it never reaches CheckDateTimeText, which would fail it.
bool Given(const wchar_t* text) { return text && *text; }

}  // namespace

void SetStartTime(TASK_TRIGGER& record, const TimeOfDay& time) {
    record.wStartHour = time.hour;
    record.wStartMinute = time.minute;
}

void SetBeginDate(TASK_TRIGGER& record, const CalendarDate& date) {
    record.wBeginMonth = date.month;
    record.wBeginDay = date.day;
    record.wBeginYear = date.year;
}

void SetEndDate(TASK_TRIGGER& record, const CalendarDate& date) {
    record.wEndMonth = date.month;
    record.wEndDay = date.day;
    record.wEndYear = date.year;
}

BuiltTrigger BuildTriggerFromRunType(long runType, const wchar_t* startTime,
                                     const wchar_t* startDate, const wchar_t* endDate,
                                     long periodicity, WORD monthlyMonths, const SYSTEMTIME& now) {
    BuiltTrigger built;
    TASK_TRIGGER& t = built.record;
    t.cbTriggerSize = sizeof(TASK_TRIGGER);

    if (!Given(startTime))
        SetStartTime(t, {now.wHour, now.wMinute});
    else if (!CheckDateTimeText(startTime, DateTimeKind::Time))
        return {TASK_TRIGGER{}, TriggerTextFault::StartTime};
    else
        SetStartTime(t, ReadTimeText(startTime));

    if (!Given(startDate))
        SetBeginDate(t, {now.wMonth, now.wDay, now.wYear});
    else if (!CheckDateTimeText(startDate, DateTimeKind::Date))
        return {TASK_TRIGGER{}, TriggerTextFault::StartDate};
    else
        SetBeginDate(t, ReadDateText(startDate));

    if (Given(endDate)) {
        if (!CheckDateTimeText(endDate, DateTimeKind::Date))
            return {TASK_TRIGGER{}, TriggerTextFault::EndDate};
        SetEndDate(t, ReadDateText(endDate));
        t.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE;
    }

    if (IsPeriodic(periodicity)) {
        t.MinutesInterval = kPeriodicInterval;
        t.MinutesDuration = kPeriodicDuration;
    }

    // A run type of 9 has no row in the table, so it becomes a once-only trigger.
    t.TriggerType = TriggerKindOfRunType(runType).value_or(TASK_TIME_TRIGGER_ONCE);
    switch (t.TriggerType) {
    case TASK_TIME_TRIGGER_DAILY:
        t.Type.Daily.DaysInterval = 1;
        break;
    case TASK_TIME_TRIGGER_WEEKLY:
        t.Type.Weekly.WeeksInterval = 1;
        t.Type.Weekly.rgfDaysOfTheWeek = TASK_MONDAY;
        break;
    case TASK_TIME_TRIGGER_MONTHLYDATE:
        t.Type.MonthlyDate.rgfDays = DayOfMonthBit(1);
        t.Type.MonthlyDate.rgfMonths = monthlyMonths;
        break;
    case TASK_TIME_TRIGGER_MONTHLYDOW:
        t.Type.MonthlyDOW.wWhichWeek = TASK_FIRST_WEEK;
        t.Type.MonthlyDOW.rgfDaysOfTheWeek = TASK_MONDAY;
        t.Type.MonthlyDOW.rgfMonths = monthlyMonths;
        break;
    // Once-only and event triggers use no Type fields; the union stays zero from the record's
    // initializer.
    default:
        break;
    }
    return built;
}

TASK_TRIGGER DailyFrom(const SYSTEMTIME& now) {
    // With no text given no check can fail, so the fault needs no look. The month set only fills
    // the parameter: the daily case does not read it.
    return BuildTriggerFromRunType(RUN_DAILY, nullptr, nullptr, nullptr, NON_PERIODIC, kMonthsEveryMonth, now).record;
}

}  // namespace qsm
