/*
 * Changes an existing trigger by reading its record, editing it in memory and writing the whole
 * record back. ApplyTriggerChange gets the current platform object from HeldTrigger, and the
 * outcome of ChangeTriggerRecord decides whether SetTrigger is called. A change of kind sets the
 * type and the fields that belong to it, while start time, dates and repetition stay as they were
 * read.
 */
#include "schedule/trigger_change.h"

#include "schedule/text.h"
#include "schedule/trigger_build.h"
#include "server/barrier.h"

namespace qsm {
namespace {

// The flag that a change of end date carries over from the old record.
constexpr DWORD kKeptByEndDate = TASK_TRIGGER_FLAG_KILL_AT_DURATION_END;
constexpr DWORD kKeptByRepetition = TASK_TRIGGER_FLAG_HAS_END_DATE;

}  // namespace

ChangeOutcome ChangeTriggerRecord(TASK_TRIGGER& record, const TriggerChange& change) {
    switch (change.kind) {
    case ChangeKind::StartTime:
        if (!change.text) return ChangeOutcome::Write;  // nothing named: the record as it is
        if (!CheckDateTimeText(change.text, DateTimeKind::Time)) return ChangeOutcome::RejectedText;
        SetStartTime(record, ReadTimeText(change.text));
        return ChangeOutcome::Write;
    case ChangeKind::StartDate:
        // An absent text fails the check, so it is rejected here, unlike an absent start time.
        if (!CheckDateTimeText(change.text, DateTimeKind::Date)) return ChangeOutcome::RejectedText;
        SetBeginDate(record, ReadDateText(change.text));
        return ChangeOutcome::Write;
    case ChangeKind::EndDate:
        // A text that fails the check takes the end date away; the old end fields stay.
        if (CheckDateTimeText(change.text, DateTimeKind::Date)) {
            SetEndDate(record, ReadDateText(change.text));
            // With the kill flag (0x2) set before, the result is 0x3.
            record.rgFlags = (record.rgFlags & kKeptByEndDate) | TASK_TRIGGER_FLAG_HAS_END_DATE;
        } else {
            record.rgFlags &= kKeptByEndDate;
        }
        return ChangeOutcome::Write;
    case ChangeKind::Repetition:
        record.MinutesDuration = change.duration;
        record.MinutesInterval = change.interval;
        if (KillsAtDurationEnd(change.repeatFlag))
            record.rgFlags |= TASK_TRIGGER_FLAG_KILL_AT_DURATION_END;
        else
            record.rgFlags &= kKeptByRepetition;
        return ChangeOutcome::Write;
    case ChangeKind::Daily:
        record.TriggerType = TASK_TIME_TRIGGER_DAILY;
        record.Type.Daily.DaysInterval = WORD(change.number);
        return ChangeOutcome::Write;
    case ChangeKind::Weekly:
        record.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
        record.Type.Weekly.WeeksInterval = WORD(change.number);
        // Type is a union, so both weekly fields must be written: a field left out would show
        // bytes of the former kind as weeks or days.
        record.Type.Weekly.rgfDaysOfTheWeek = ParseDayList(change.text);
        return ChangeOutcome::Write;
    case ChangeKind::MonthlyDate:
        record.TriggerType = TASK_TIME_TRIGGER_MONTHLYDATE;
        // Day 15 sets bit 14 (0x4000); a day outside 1 to 32 stores an empty set.
        record.Type.MonthlyDate.rgfDays = DayOfMonthBit(change.number);
        record.Type.MonthlyDate.rgfMonths = ParseMonthList(change.text);
        return ChangeOutcome::Write;
    case ChangeKind::MonthlyDow: {
        // Looked up before any field is touched, so that an unknown weekday leaves the record
        // exactly as it was read.
        const auto day = DayBitOfWeekDay(change.weekDay);
        if (!day) return ChangeOutcome::Nothing;
        record.TriggerType = TASK_TIME_TRIGGER_MONTHLYDOW;
        record.Type.MonthlyDOW.wWhichWeek = WhichWeekOfRunWeek(change.week).value_or(0);
        record.Type.MonthlyDOW.rgfDaysOfTheWeek = *day;
        record.Type.MonthlyDOW.rgfMonths = ParseMonthList(change.text);
        return ChangeOutcome::Write;
    }
    case ChangeKind::Once:
    case ChangeKind::AtSystemStart:
    case ChangeKind::AtLogon:
        // Dereferenced without a test because these three kinds equal run types that have rows in
        // kRunTypeKinds. Another kind added to this case needs a row there too.
        record.TriggerType = *TriggerKindOfRunType(LONG(change.kind));
        return ChangeOutcome::Write;
    case ChangeKind::OnIdle:
        record.TriggerType = TASK_EVENT_TRIGGER_ON_IDLE;
        // Of the changes of kind, this is the one that also clears the random delay.
        record.wRandomMinutesInterval = 0;
        return ChangeOutcome::Write;
    }
    // Reached when the kind holds a number with no enumerator, such as a run type of 9 cast by
    // TriggerChange::Kind.
    return ChangeOutcome::Nothing;
}

HRESULT ApplyTriggerChange(HeldTrigger& trigger, const TriggerChange& change) {
    ITaskTrigger* object = nullptr;
    RETURN_IF_FAILED_REPORTED(trigger.Get(object));
    TASK_TRIGGER record{};
    // GetTrigger requires the caller to set the size before the call.
    record.cbTriggerSize = sizeof(TASK_TRIGGER);
    RETURN_IF_FAILED_REPORTED(object->GetTrigger(&record));

    switch (ChangeTriggerRecord(record, change)) {
    case ChangeOutcome::RejectedText: RETURN_HR_REPORTED(E_INVALIDARG);  // a rejected text
    case ChangeOutcome::Nothing: return S_OK;
    case ChangeOutcome::Write: break;
    }
    RETURN_HR_REPORTED(object->SetTrigger(&record));
}

}  // namespace qsm
