// Text forms of trigger times, dates, weekday and month sets, and the translations between
// the type library's enumerations and the trigger record. Pure functions on plain data.
//
// Times are written in 12-hour form with AM/PM but read in 24-hour form only; dates are
// month/day/year both ways; name lists are written with " | " and read by substring search.
#pragma once
#include <windows.h>
#include <mstask.h>

#include <cstddef>
#include <optional>
#include <string>

#include "QuarnelScheduleMgr.h"

namespace qsm {

// ---------------------------------------------------------------------------------------
// Time and date texts

// A time or date text is looked at through a working copy of at most this many
// characters; a longer text fails the check.
constexpr size_t kDateTimeTextLimit = 49;
// A field (between separators) is read from at most this many characters.
constexpr size_t kFieldReadLimit = 19;
// The highest year a 16-bit date field can hold; a later year fails the check.
constexpr long long kYearLimit = 0xFFFF;

enum class DateTimeKind { Time, Date };

// Pass (true) or fail. `kind` is the literal L"TIME" or L"DATE"; any other kind, an absent
// kind or an absent text fails. The text is never changed.
bool CheckDateTimeText(const wchar_t* text, const wchar_t* kind);
bool CheckDateTimeText(const wchar_t* text, DateTimeKind kind);

struct TimeOfDay {
    WORD hour = 0;
    WORD minute = 0;
};
struct CalendarDate {
    WORD month = 0;
    WORD day = 0;
    WORD year = 0;
};

// Read a text that passed the check. The reading is 24-hour: an AM or PM suffix is ignored.
// A missing field reads as 0.
TimeOfDay ReadTimeText(const wchar_t* text);
// Month/day/year whatever the locale.
CalendarDate ReadDateText(const wchar_t* text);

// 0:07 -> "12:07 AM", 13:05 -> "1:05 PM", 12:30 -> "12:30 PM".
std::wstring FormatTimeText(WORD hour, WORD minute);
// 3, 7, 2011 -> "3/7/2011".
std::wstring FormatDateText(WORD month, WORD day, WORD year);

// ---------------------------------------------------------------------------------------
// Weekday and month sets

// Sunday first: 0x22 -> "MONDAY | FRIDAY " (each name, then " | ", the last " | " cut to " ").
// Bits outside the table are ignored; an empty set gives an empty text.
std::wstring FormatDayList(WORD dayBits);
// Items split at runs of '|'; at most the first 7 items; each item stands for the last day
// name (case-sensitive substring, Monday first, Sunday last) it contains. Absent -> 0.
WORD ParseDayList(const wchar_t* text);

// January first, same list form as days.
std::wstring FormatMonthList(WORD monthBits);
// At most the first 12 items; January first in the search.
WORD ParseMonthList(const wchar_t* text);

constexpr size_t kDayListItemLimit = 7;
constexpr size_t kMonthListItemLimit = 12;

// ---------------------------------------------------------------------------------------
// Tables. Each is read in both directions.

struct DayName {
    const wchar_t* name;
    WORD bit;         // rgfDaysOfTheWeek
    weekDays value;   // the type library's value for the same day
};
// In written order (ascending bit: Sunday first).
constexpr DayName kDayNames[] = {
    {L"SUNDAY", TASK_SUNDAY, SUNDAY},          {L"MONDAY", TASK_MONDAY, MONDAY},
    {L"TUESDAY", TASK_TUESDAY, TUESDAY},       {L"WEDNESDAY", TASK_WEDNESDAY, WEDNESDAY},
    {L"THURSDAY", TASK_THURSDAY, THURSDAY},    {L"FRIDAY", TASK_FRIDAY, FRIDAY},
    {L"SATURDAY", TASK_SATURDAY, SATURDAY},
};
// Reading a list searches Monday first and Sunday last: indexes into kDayNames.
constexpr size_t kDaySearchOrder[] = {1, 2, 3, 4, 5, 6, 0};

struct MonthName {
    const wchar_t* name;
    WORD bit;  // rgfMonths
};
// Written and searched January first.
constexpr MonthName kMonthNames[] = {
    {L"JANUARY", TASK_JANUARY},     {L"FEBRUARY", TASK_FEBRUARY}, {L"MARCH", TASK_MARCH},
    {L"APRIL", TASK_APRIL},         {L"MAY", TASK_MAY},           {L"JUNE", TASK_JUNE},
    {L"JULY", TASK_JULY},           {L"AUGUST", TASK_AUGUST},     {L"SEPTEMBER", TASK_SEPTEMBER},
    {L"OCTOBER", TASK_OCTOBER},     {L"NOVEMBER", TASK_NOVEMBER}, {L"DECEMBER", TASK_DECEMBER},
};

constexpr WORD kAllDays = 0x7F;
constexpr WORD kAllMonths = 0xFFF;

struct RunTypeKind {
    TaskRunType runType;
    TASK_TRIGGER_TYPE kind;
};
constexpr RunTypeKind kRunTypeKinds[] = {
    {RUN_DAILY, TASK_TIME_TRIGGER_DAILY},
    {RUN_WEEKLY, TASK_TIME_TRIGGER_WEEKLY},
    {RUN_MONTHLYDATE, TASK_TIME_TRIGGER_MONTHLYDATE},
    {RUN_MONTHLYDOW, TASK_TIME_TRIGGER_MONTHLYDOW},
    {RUN_ONCE, TASK_TIME_TRIGGER_ONCE},
    {RUN_AT_SYSTEMSTART, TASK_EVENT_TRIGGER_AT_SYSTEMSTART},
    {RUN_AT_LOGON, TASK_EVENT_TRIGGER_AT_LOGON},
    {RUN_ON_IDLE, TASK_EVENT_TRIGGER_ON_IDLE},
};

// A run type outside the table gives nothing; each caller has its own rule for that.
constexpr std::optional<TASK_TRIGGER_TYPE> TriggerKindOfRunType(long runType) {
    for (const auto& row : kRunTypeKinds)
        if (long(row.runType) == runType) return row.kind;
    return std::nullopt;
}
constexpr std::optional<TaskRunType> RunTypeOfTriggerKind(long kind) {
    for (const auto& row : kRunTypeKinds)
        if (long(row.kind) == kind) return row.runType;
    return std::nullopt;
}

struct RunWeekRow {
    runWeek week;
    WORD whichWeek;  // wWhichWeek: TASK_FIRST_WEEK .. TASK_LAST_WEEK
};
constexpr RunWeekRow kRunWeeks[] = {
    {FIRST_WEEK, TASK_FIRST_WEEK},   {SECOND_WEEK, TASK_SECOND_WEEK},
    {THIRD_WEEK, TASK_THIRD_WEEK},   {FOURTH_WEEK, TASK_FOURTH_WEEK},
    {LAST_WEEK, TASK_LAST_WEEK},
};

// A runWeek outside 0..4 gives nothing (a setter then writes week 0).
constexpr std::optional<WORD> WhichWeekOfRunWeek(long week) {
    for (const auto& row : kRunWeeks)
        if (long(row.week) == week) return row.whichWeek;
    return std::nullopt;
}
// A stored week outside 1..5 gives nothing.
constexpr std::optional<runWeek> RunWeekOfWhichWeek(long whichWeek) {
    for (const auto& row : kRunWeeks)
        if (long(row.whichWeek) == whichWeek) return row.week;
    return std::nullopt;
}

// Single weekday of a monthly-by-weekday trigger: MONDAY (0) -> 0x02, SUNDAY (6) -> 0x01;
// a value outside 0..6 gives nothing.
constexpr std::optional<WORD> DayBitOfWeekDay(long weekDay) {
    for (const auto& row : kDayNames)
        if (long(row.value) == weekDay) return row.bit;
    return std::nullopt;
}
// Reading back: exactly one of the seven bits gives its weekDays value; no day or several
// days give nothing.
constexpr std::optional<weekDays> WeekDayOfDayBits(long dayBits) {
    for (const auto& row : kDayNames)
        if (long(row.bit) == dayBits) return row.value;
    return std::nullopt;
}

// Day of the month n -> bit n-1 of rgfDays, for n in 1..32 (day 32 sets the top bit);
// any other day gives the empty set.
constexpr DWORD DayOfMonthBit(long day) {
    return (day >= 1 && day <= 32) ? (DWORD(1) << (day - 1)) : 0;
}
// The highest of bits 0..30 that is set, plus one; bit 31 is not looked at. No bit: nothing.
constexpr std::optional<long> DayOfMonthOfBits(DWORD days) {
    for (int bit = 30; bit >= 0; --bit)
        if (days & (DWORD(1) << bit)) return long(bit + 1);
    return std::nullopt;
}

// RepeatFlag: KILL_JOB_AT_DURATION_END (1) sets TASK_TRIGGER_FLAG_KILL_AT_DURATION_END;
// any other value clears it.
constexpr bool KillsAtDurationEnd(long repeatFlag) { return repeatFlag == KILL_JOB_AT_DURATION_END; }

// TaskPeriodicity: any value other than NON_PERIODIC repeats every 60 minutes for 120.
constexpr DWORD kPeriodicInterval = 60;
constexpr DWORD kPeriodicDuration = 120;
constexpr bool IsPeriodic(long periodicity) { return periodicity != NON_PERIODIC; }

}  // namespace qsm
