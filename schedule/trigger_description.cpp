/*
 * Builds a one-line English description from a trigger record alone. The trigger type picks the
 * opening words, then start date, end date, repetition, random delay and the disabled state are
 * appended in that order where they apply. The helpers turn counts and bit sets into phrases and
 * have wording for empty sets, so the sentence has no gaps. A type without a case of its own is
 * told by its number.
 */
#include "schedule/trigger_description.h"

#include "schedule/text.h"
#include "schedule/trigger_tables.h"

namespace qsm {
namespace {

// The list texts end in one blank; inside a sentence it goes.
std::wstring Trimmed(std::wstring list) {
    while (!list.empty() && list.back() == L' ') list.pop_back();
    return list;
}

// Only a count of 1 takes the singular, so a stored 0 reads "every 0 days".
std::wstring Every(unsigned count, const wchar_t* unit) {
    if (count == 1) return std::wstring(L"every ") + unit;
    return L"every " + std::to_wstring(count) + L" " + unit + L"s";
}

// 0x22 gives "MONDAY | FRIDAY"; a set without a bit from the day table formats as empty and
// becomes "no day".
std::wstring Days(WORD bits) {
    const std::wstring list = Trimmed(FormatDayList(bits));
    return list.empty() ? L"no day" : list;
}

std::wstring Months(WORD bits) {
    // Masked first, so that bits above December cannot spoil the match: 0x1FFF is still every
    // month.
    if ((bits & kAllMonths) == kAllMonths) return L"every month";
    const std::wstring list = Trimmed(FormatMonthList(bits));
    return list.empty() ? L"no month" : list;
}

// Days 1 to 31, ascending. Bit 31 (what a day of 32 writes) names no day of the month and is
// not told, as GetMonthlyDateInfo does not read it.
std::wstring MonthDays(DWORD bits) {
    std::wstring days;
    unsigned count = 0;
    for (int bit = 0; bit < 31; ++bit) {
        if (!(bits & (DWORD(1) << bit))) continue;
        // Tests the count before raising it, so no comma precedes the first day. 0x4001 gives "on
        // days 1, 15".
        if (count++) days += L", ";
        days += std::to_wstring(bit + 1);
    }
    if (count == 0) return L"on no day";
    return (count == 1 ? L"on day " : L"on days ") + days;
}

// "on the last FRIDAY"; a week outside 1..5 is told by its number.
std::wstring WeekDays(WORD whichWeek, WORD days) {
    static constexpr const wchar_t* kWeeks[] = {L"first", L"second", L"third", L"fourth", L"last"};
    // The range check also guards the array index: week 5 reads kWeeks[4], "last". Week 0, which a
    // change with an unknown week stores, reads like "on MONDAY of week 0".
    if (whichWeek >= TASK_FIRST_WEEK && whichWeek <= TASK_LAST_WEEK)
        return L"on the " + std::wstring(kWeeks[whichWeek - 1]) + L" " + Days(days);
    return L"on " + Days(days) + L" of week " + std::to_wstring(whichWeek);
}

}  // namespace

std::wstring DescribeTrigger(const TASK_TRIGGER& r) {
    const std::wstring at = L"At " + FormatTimeText(r.wStartHour, r.wStartMinute);
    const std::wstring begin = FormatDateText(r.wBeginMonth, r.wBeginDay, r.wBeginYear);
    std::wstring text;
    bool once = false;
    switch (r.TriggerType) {
    case TASK_TIME_TRIGGER_ONCE:
        text = at + L" once, on " + begin;
        // The once-only text already names the begin date, so the "starting" part is left out
        // below.
        once = true;
        break;
    case TASK_TIME_TRIGGER_DAILY:
        text = at + L" " + Every(r.Type.Daily.DaysInterval, L"day");
        break;
    case TASK_TIME_TRIGGER_WEEKLY:
        text = at + L" " + Every(r.Type.Weekly.WeeksInterval, L"week") + L" on " +
               Days(r.Type.Weekly.rgfDaysOfTheWeek);
        break;
    case TASK_TIME_TRIGGER_MONTHLYDATE:
        text = at + L" " + MonthDays(r.Type.MonthlyDate.rgfDays) + L" of " +
               Months(r.Type.MonthlyDate.rgfMonths);
        break;
    case TASK_TIME_TRIGGER_MONTHLYDOW:
        text = at + L" " +
               WeekDays(r.Type.MonthlyDOW.wWhichWeek, r.Type.MonthlyDOW.rgfDaysOfTheWeek) +
               L" of " + Months(r.Type.MonthlyDOW.rgfMonths);
        break;
    // The event kinds tell no start time, but still get the start date below.
    case TASK_EVENT_TRIGGER_ON_IDLE: text = L"When the computer is idle"; break;
    case TASK_EVENT_TRIGGER_AT_SYSTEMSTART: text = L"At system start"; break;
    case TASK_EVENT_TRIGGER_AT_LOGON: text = L"At logon"; break;
    default:
        text = at + L", trigger of unknown kind " + std::to_wstring(DWORD(r.TriggerType));
        break;
    }
    if (!once) text += L", starting " + begin;
    // The flag decides, not the fields: taking an end date away leaves the old end fields in the
    // record.
    if (r.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE)
        text += L", until " + FormatDateText(r.wEndMonth, r.wEndDay, r.wEndYear);
    // Either value is enough, so an interval of 60 without a duration reads "every 60 minutes for
    // 0 minutes".
    if (r.MinutesInterval || r.MinutesDuration) {
        text += L", repeating every " + std::to_wstring(r.MinutesInterval) + L" minutes for " +
                std::to_wstring(r.MinutesDuration) + L" minutes";
        if (r.rgFlags & TASK_TRIGGER_FLAG_KILL_AT_DURATION_END) text += L", stopping a run still going at its end";
    }
    if (r.wRandomMinutesInterval)
        text += L", delayed at random by up to " + std::to_wstring(r.wRandomMinutesInterval) + L" minutes";
    if (r.rgFlags & TASK_TRIGGER_FLAG_DISABLED) text += L" (disabled)";
    return text;
}

}  // namespace qsm
