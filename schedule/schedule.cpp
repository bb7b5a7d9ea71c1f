/*
 * Serves the property and method calls of one task trigger. A getter checks its output pointers,
 * has the trigger's record read anew and turns the wanted fields into numbers, enum values or
 * text. A setter does at most a quick range check, wraps its arguments in one TriggerChange and
 * hands that to ApplyTriggerChange. The held trigger is the only state the calls share, so two
 * getters called in a row can see different settings if the trigger changed in between.
 */
#include "schedule/schedule.h"

#include <oleauto.h>

#include "schedule/text.h"
#include "schedule/trigger_change.h"
#include "server/barrier.h"
#include "server/out_values.h"
#include "server/owners.h"

namespace qsm {
namespace {

// The string of a text output, formatted by `format`. A text that cannot be made, in the
// formatting or in the string, leaves the output without one (the empty text); nothing is
// thrown across the interface.
template <class Format>
BSTR NewText(Format format) noexcept {
    // The Bstr owns the string until release() hands it over; from then on the receiver of the
    // output has to free it.
    return NullOnFault([&] { return Bstr(format()).release(); });
}

// The text is finished before SetString touches the output, so a text that could not be made
// arrives there as a null BSTR, which Automation reads as an empty string.
template <class Format>
void SetText(VARIANT* out, Format format) noexcept {
    SetString(out, NewText(format));
}

}  // namespace

HRESULT Schedule::Read(TASK_TRIGGER& record) {
    record = TASK_TRIGGER{};
    ITaskTrigger* trigger = nullptr;
    // The trigger is asked for on each read and not remembered, so one that was deleted since the
    // last call fails here, before GetTrigger runs.
    RETURN_IF_FAILED_REPORTED(trigger_.Get(trigger));
    RETURN_IF_FAILED_REPORTED(trigger->GetTrigger(&record));
    return S_OK;
}

template <class Use>
HRESULT Schedule::WithRecord(Use use) {
    // Needs no initializer: Read clears it before its first early return.
    TASK_TRIGGER record;
    // Passed on with the plain macro because Read has already reported the failure.
    RETURN_IF_FAILED(Read(record));
    // `use` returns nothing, so after a good read the answer is S_OK even when an output could not
    // be set.
    use(record);
    return S_OK;
}

// The kind has to match because the kinds' fields share one union: a weekly trigger with
// WeeksInterval 2, read as a daily one, would pass for "every 2 days". A mismatch still answers
// S_OK, so the result alone does not tell a caller whether the outputs were set.
template <class Use>
HRESULT Schedule::WithRecordOfKind(TASK_TRIGGER_TYPE kind, Use use) {
    return WithRecord([&](const TASK_TRIGGER& record) {
        if (record.TriggerType == kind) use(record);
    });
}

// Getters

STDMETHODIMP Schedule::get_ScheduleType(TaskRunType* runType) {
    // The getters' boundary catches nothing, so whatever can throw inside a body has to be
    // contained there, as NewText does for formatting and allocation.
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!runType) return E_POINTER;
        return WithRecord([&](const TASK_TRIGGER& record) {
            // A trigger kind without a run type leaves *runType as it was, still with S_OK.
            if (const auto type = RunTypeOfTriggerKind(long(record.TriggerType))) *runType = *type;
        });
    });
}

STDMETHODIMP Schedule::get_StartTime(BSTR* bstrStartTime) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!bstrStartTime) return E_POINTER;
        return WithRecord([&](const TASK_TRIGGER& record) {
            *bstrStartTime = NewText([&] { return FormatTimeText(record.wStartHour, record.wStartMinute); });
        });
    });
}

STDMETHODIMP Schedule::get_StartDate(BSTR* bstrStartDate) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!bstrStartDate) return E_POINTER;
        return WithRecord([&](const TASK_TRIGGER& record) {
            *bstrStartDate = NewText(
                [&] { return FormatDateText(record.wBeginMonth, record.wBeginDay, record.wBeginYear); });
        });
    });
}

STDMETHODIMP Schedule::get_EndDate(BSTR* bstrEndDate) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!bstrEndDate) return E_POINTER;
        return WithRecord([&](const TASK_TRIGGER& record) {
            // End fields without the flag are left-overs, not an end date.
            const bool hasEnd = record.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE;
            *bstrEndDate = NewText([&] {
                // Having no end date is a normal answer, empty text with S_OK, not a failure.
                return hasEnd ? FormatDateText(record.wEndMonth, record.wEndDay, record.wEndYear)
                              : std::wstring();
            });
        });
    });
}

STDMETHODIMP Schedule::GetDaysInterval(VARIANT* varInterval) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!varInterval) return E_POINTER;
        return WithRecordOfKind(TASK_TIME_TRIGGER_DAILY, [&](const TASK_TRIGGER& record) {
            SetInteger(varInterval, record.Type.Daily.DaysInterval);
        });
    });
}

STDMETHODIMP Schedule::GetRepeatTask(VARIANT* varInterval, VARIANT* varDuration,
                                     VARIANT* varRepeatFlag) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        // All three are checked before the read, so one null pointer leaves the other outputs
        // untouched.
        if (!varInterval || !varDuration || !varRepeatFlag) return E_POINTER;
        // No kind is asked for: the repetition fields lie outside the union, so they are valid for
        // every trigger.
        return WithRecord([&](const TASK_TRIGGER& record) {
            SetInteger(varInterval, LONG(record.MinutesInterval));
            SetInteger(varDuration, LONG(record.MinutesDuration));
            const bool kills = record.rgFlags & TASK_TRIGGER_FLAG_KILL_AT_DURATION_END;
            SetInteger(varRepeatFlag, kills ? KILL_JOB_AT_DURATION_END : DONT_KILL_JOB_AT_DURATION_END);
        });
    });
}

STDMETHODIMP Schedule::GetWeekInfo(VARIANT* varInterval, VARIANT* varWeekDays) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!varInterval || !varWeekDays) return E_POINTER;
        return WithRecordOfKind(TASK_TIME_TRIGGER_WEEKLY, [&](const TASK_TRIGGER& record) {
            SetInteger(varInterval, record.Type.Weekly.WeeksInterval);
            // The days are a bit set with Sunday as bit 0: 0x0A is Monday (0x02) and Wednesday
            // (0x08).
            SetText(varWeekDays, [&] { return FormatDayList(record.Type.Weekly.rgfDaysOfTheWeek); });
        });
    });
}

STDMETHODIMP Schedule::GetMonthlyDateInfo(VARIANT* varInterval, VARIANT* varMonths) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!varInterval || !varMonths) return E_POINTER;
        // rgfDays has bit 0 for the 1st, so 0x4000 is the 15th. If no day comes out of it,
        // varInterval stays as it was while varMonths is still set.
        return WithRecordOfKind(TASK_TIME_TRIGGER_MONTHLYDATE, [&](const TASK_TRIGGER& record) {
            // The day output is named an interval in the type library; it is the day of the month.
            if (const auto day = DayOfMonthOfBits(record.Type.MonthlyDate.rgfDays))
                SetInteger(varInterval, *day);
            // One bit per month from January at bit 0: 0x5 is January and March.
            SetText(varMonths, [&] { return FormatMonthList(record.Type.MonthlyDate.rgfMonths); });
        });
    });
}

STDMETHODIMP Schedule::GetMonthlyDOWInfo(VARIANT* varRunWeek, VARIANT* varWeekDays,
                                         VARIANT* varMonths) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!varRunWeek || !varWeekDays || !varMonths) return E_POINTER;
        return WithRecordOfKind(TASK_TIME_TRIGGER_MONTHLYDOW, [&](const TASK_TRIGGER& record) {
            // A week outside 1..5 and a day set that is not one day have no enum value: those
            // outputs are left as they are.
            if (const auto week = RunWeekOfWhichWeek(record.Type.MonthlyDOW.wWhichWeek))
                SetInteger(varRunWeek, *week);
            // 0x02 gives Monday; 0x22, Monday and Friday, gives no value, yet the months below are
            // still set.
            if (const auto day = WeekDayOfDayBits(record.Type.MonthlyDOW.rgfDaysOfTheWeek))
                SetInteger(varWeekDays, *day);
            SetText(varMonths, [&] { return FormatMonthList(record.Type.MonthlyDOW.rgfMonths); });
        });
    });
}

// Setters: a cheap check of the numbers, then one change through ApplyTriggerChange. A fault
// there comes before anything is written: it answers S_OK, unreported.

STDMETHODIMP Schedule::put_ScheduleType(TaskRunType runType) {
    return Boundary<kReported.FaultReturns(S_OK)>([&]() -> HRESULT {
        // Only the kinds without fields of their own can be chosen here.
        switch (runType) {
        case RUN_ONCE:
        case RUN_AT_SYSTEMSTART:
        case RUN_AT_LOGON:
        case RUN_ON_IDLE: return ApplyTriggerChange(trigger_, TriggerChange::Kind(runType));
        // Any other value is ignored with S_OK and the trigger unchanged; a client finds out only
        // by reading the type back.
        default: return S_OK;
        }
    });
}

STDMETHODIMP Schedule::put_StartTime(BSTR value) {
    return Boundary<kReported.Fixed(E_INVALIDARG).FaultReturns(S_OK)>([&]() -> HRESULT {
        // The text goes on unexamined, null included; its meaning is settled behind TriggerChange
        // and ApplyTriggerChange.
        return ApplyTriggerChange(trigger_, TriggerChange::StartTimeText(value));
    });
}

STDMETHODIMP Schedule::put_StartDate(BSTR value) {
    return Boundary<kReported.Fixed(E_INVALIDARG).FaultReturns(S_OK)>([&]() -> HRESULT {
        return ApplyTriggerChange(trigger_, TriggerChange::StartDateText(value));
    });
}

STDMETHODIMP Schedule::put_EndDate(BSTR value) {
    return Boundary<kReported.FaultReturns(S_OK)>([&]() -> HRESULT {
        return ApplyTriggerChange(trigger_, TriggerChange::EndDateText(value));
    });
}

STDMETHODIMP Schedule::SetDaysInterval(LONG lDaysInterval) {
    return Boundary<kReported.FaultReturns(S_OK)>([&]() -> HRESULT {
        // Zero or less is ignored, not refused: SetDaysInterval(0) on a trigger that runs every 3
        // days answers S_OK and leaves it at 3.
        if (lDaysInterval <= 0) return S_OK;
        return ApplyTriggerChange(trigger_, TriggerChange::Daily(lDaysInterval));
    });
}

STDMETHODIMP Schedule::SetWeekInfo(LONG lWeekInterval, BSTR nWeekDays) {
    return Boundary<kReported.FaultReturns(S_OK)>([&]() -> HRESULT {
        if (lWeekInterval <= 0) return S_OK;
        return ApplyTriggerChange(trigger_, TriggerChange::Weekly(lWeekInterval, nWeekDays));
    });
}

STDMETHODIMP Schedule::SetMonthlyDateInfo(LONG lDayofMonth, BSTR nMonths) {
    return Boundary<kReported.FaultReturns(S_OK)>([&]() -> HRESULT {
        // Only the lower end is checked here; a day such as 32 is passed on as it came.
        if (lDayofMonth <= 0) return S_OK;
        return ApplyTriggerChange(trigger_, TriggerChange::MonthlyDate(lDayofMonth, nMonths));
    });
}

STDMETHODIMP Schedule::SetMonthlyDOWInfo(runWeek nRunWeek, weekDays nWeekDays, BSTR nMonths) {
    return Boundary<kReported.FaultReturns(S_OK)>([&]() -> HRESULT {
        // Neither enum is checked first, so a number outside its range reaches MonthlyDow as the
        // client sent it.
        const auto change = TriggerChange::MonthlyDow(nRunWeek, nWeekDays, nMonths);
        return ApplyTriggerChange(trigger_, change);
    });
}

STDMETHODIMP Schedule::SetRepeatTask(LONG lMinDuration, LONG lMinInterval, RepeatFlag nRepeatFlag) {
    return Boundary<kReported.FaultReturns(S_OK)>([&]() -> HRESULT {
        // Zero passes here, unlike in the interval setters, since zero minutes is how a record
        // says it does not repeat. Negatives must stop before the casts below: DWORD(-1) would be
        // 4294967295 minutes.
        if (lMinDuration < 0 || lMinInterval < 0) return S_OK;
        // Duration comes before interval here, the reverse of GetRepeatTask. Both are plain minute
        // counts, so the compiler would not notice a swap.
        const auto change =
            TriggerChange::Repetition(DWORD(lMinDuration), DWORD(lMinInterval), nRepeatFlag);
        return ApplyTriggerChange(trigger_, change);
    });
}

}  // namespace qsm
