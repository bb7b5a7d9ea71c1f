// One change to an existing trigger: read its record, change the fields of one kind of
// change, write the record back. Every Schedule setter goes through here.
#pragma once
#include <windows.h>
#include <mstask.h>

#include "QuarnelScheduleMgr.h"
#include "schedule/trigger_roster.h"

namespace qsm {

// The kinds of change. 0 to 7 turn the trigger into the kind of the same TaskRunType; the
// others change one group of fields.
enum class ChangeKind : LONG {
    Daily = RUN_DAILY,
    Weekly = RUN_WEEKLY,
    MonthlyDate = RUN_MONTHLYDATE,
    MonthlyDow = RUN_MONTHLYDOW,
    Once = RUN_ONCE,
    AtSystemStart = RUN_AT_SYSTEMSTART,
    AtLogon = RUN_AT_LOGON,
    OnIdle = RUN_ON_IDLE,
    StartTime = 10,
    EndDate = 11,
    Repetition = 12,
    StartDate = 13,
};

// A change kind with the values it uses; the rest are ignored.
struct TriggerChange {
    ChangeKind kind = ChangeKind::Once;
    LONG number = 0;                // days interval, weeks interval or day of the month
    const wchar_t* text = nullptr;  // time, date, day list or month list; may be absent
    LONG week = 0;                  // runWeek value
    LONG weekDay = 0;               // weekDays value
    DWORD duration = 0;             // repetition window, minutes
    DWORD interval = 0;             // repetition period, minutes
    LONG repeatFlag = 0;            // RepeatFlag value

    static TriggerChange Kind(TaskRunType type) { return {ChangeKind(type)}; }
    static TriggerChange StartTimeText(const wchar_t* time) { return {ChangeKind::StartTime, 0, time}; }
    static TriggerChange StartDateText(const wchar_t* date) { return {ChangeKind::StartDate, 0, date}; }
    static TriggerChange EndDateText(const wchar_t* date) { return {ChangeKind::EndDate, 0, date}; }
    static TriggerChange Daily(LONG days) { return {ChangeKind::Daily, days}; }
    static TriggerChange Weekly(LONG weeks, const wchar_t* days) { return {ChangeKind::Weekly, weeks, days}; }
    static TriggerChange MonthlyDate(LONG day, const wchar_t* months) {
        return {ChangeKind::MonthlyDate, day, months};
    }
    static TriggerChange MonthlyDow(LONG week, LONG weekDay, const wchar_t* months) {
        return {ChangeKind::MonthlyDow, 0, months, week, weekDay};
    }
    static TriggerChange Repetition(DWORD duration, DWORD interval, LONG flag) {
        return {ChangeKind::Repetition, 0, nullptr, 0, 0, duration, interval, flag};
    }
};

// What a change does to a record.
enum class ChangeOutcome {
    Write,         // the record is to be written (also when no field changed)
    RejectedText,  // a start time or start date text failed its check: nothing is written
    Nothing,       // nothing is to be written, and nothing is wrong (a weekday outside 0 to 6)
};

// Changes the fields of `change` in `record` and nothing else.
ChangeOutcome ChangeTriggerRecord(TASK_TRIGGER& record, const TriggerChange& change);

// Reads the trigger's record, changes it and writes it back. A failed read or write, and a
// trigger that was deleted, are reported and returned marked; a rejected text is reported as
// E_INVALIDARG. A fault in the text rules escapes; the Schedule setters answer it quietly with
// S_OK, since nothing was written yet.
HRESULT ApplyTriggerChange(HeldTrigger& trigger, const TriggerChange& change);

}  // namespace qsm
