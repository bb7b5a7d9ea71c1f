#include "schedule/trigger_build.h"

#include "schedule/text.h"
#include "schedule/trigger_tables.h"

namespace qsm {
namespace {

bool Given(const wchar_t* text) { return text && *text; }

}  // namespace

BuiltTrigger BuildTriggerFromRunType(long runType, const wchar_t* startTime,
                                     const wchar_t* startDate, const wchar_t* endDate,
                                     long periodicity, WORD monthlyMonths, const SYSTEMTIME& now) {
    BuiltTrigger built;
    TASK_TRIGGER& t = built.record;
    t.cbTriggerSize = sizeof(TASK_TRIGGER);

    if (!Given(startTime)) {
        t.wStartHour = now.wHour;
        t.wStartMinute = now.wMinute;
    } else if (!CheckDateTimeText(startTime, DateTimeKind::Time)) {
        return {TASK_TRIGGER{}, TriggerTextFault::StartTime};
    } else {
        const TimeOfDay time = ReadTimeText(startTime);
        t.wStartHour = time.hour;
        t.wStartMinute = time.minute;
    }

    if (!Given(startDate)) {
        t.wBeginYear = now.wYear;
        t.wBeginMonth = now.wMonth;
        t.wBeginDay = now.wDay;
    } else if (!CheckDateTimeText(startDate, DateTimeKind::Date)) {
        return {TASK_TRIGGER{}, TriggerTextFault::StartDate};
    } else {
        const CalendarDate date = ReadDateText(startDate);
        t.wBeginMonth = date.month;
        t.wBeginDay = date.day;
        t.wBeginYear = date.year;
    }

    if (Given(endDate)) {
        if (!CheckDateTimeText(endDate, DateTimeKind::Date))
            return {TASK_TRIGGER{}, TriggerTextFault::EndDate};
        const CalendarDate date = ReadDateText(endDate);
        t.wEndMonth = date.month;
        t.wEndDay = date.day;
        t.wEndYear = date.year;
        t.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE;
    }

    if (IsPeriodic(periodicity)) {
        t.MinutesInterval = kPeriodicInterval;
        t.MinutesDuration = kPeriodicDuration;
    }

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
    default:
        break;
    }
    return built;
}

TASK_TRIGGER DailyFrom(const SYSTEMTIME& now) {
    return BuildTriggerFromRunType(RUN_DAILY, nullptr, nullptr, nullptr, NON_PERIODIC, kMonthsEveryMonth, now).record;
}

}  // namespace qsm
