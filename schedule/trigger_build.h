// A complete trigger record from a run type, optional texts, a periodicity and a month set.
// Pure: the caller creates the trigger, takes one clock reading (taskservice::LocalNow()),
// builds the record here and writes it with ITaskTrigger::SetTrigger.
#pragma once
#include <windows.h>
#include <mstask.h>

#include "schedule/text.h"
#include "schedule/trigger_tables.h"

namespace qsm {

// The month set of a monthly trigger: January alone for AddTaskEx, every month for
// AddScheduleEx.
constexpr WORD kMonthsJanuaryOnly = TASK_JANUARY;
constexpr WORD kMonthsEveryMonth = kAllMonths;

// Which given text failed its check (texts are checked start time, start date, end date;
// the first failure stops the build).
enum class TriggerTextFault { None, StartTime, StartDate, EndDate };

struct BuiltTrigger {
    TASK_TRIGGER record{};  // complete when fault is None; all zero otherwise
    TriggerTextFault fault = TriggerTextFault::None;
    bool ok() const { return fault == TriggerTextFault::None; }
};

// Builds the record from zero (cbTriggerSize 48):
// - start time/date: the given text, or `now` when the text is absent or empty;
// - end date: only when given, and then rgFlags is exactly TASK_TRIGGER_FLAG_HAS_END_DATE;
// - periodicity other than 0: every 60 minutes for 120;
// - the run type's kind and fields (daily every day, weekly on Monday, monthly on day 1 or
//   the first Monday of `monthlyMonths`); a run type outside 0..7 builds a once-only trigger.
// A given text that fails CheckDateTimeText makes the result's fault name it; the caller then
// reports E_INVALIDARG and writes nothing.
BuiltTrigger BuildTriggerFromRunType(long runType, const wchar_t* startTime,
                                     const wchar_t* startDate, const wchar_t* endDate,
                                     long periodicity, WORD monthlyMonths, const SYSTEMTIME& now);

// A time or a date into the record's start time, begin date or end date fields.
void SetStartTime(TASK_TRIGGER& record, const TimeOfDay& time);
void SetBeginDate(TASK_TRIGGER& record, const CalendarDate& date);
void SetEndDate(TASK_TRIGGER& record, const CalendarDate& date);

// The trigger of a task made by AddTask and of AddSchedule: daily, every day, from `now`'s
// minute on, as the run-type build makes it with nothing given.
TASK_TRIGGER DailyFrom(const SYSTEMTIME& now);

}  // namespace qsm
