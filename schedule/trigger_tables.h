// The translations between the type library's enumerations and the trigger record: day,
// month, run type and week tables, each read in both directions, and the record's fixed
// values. Pure constexpr data and lookups.
#pragma once
#include <windows.h>
#include <mstask.h>

#include <cstddef>
#include <optional>

#include "QuarnelScheduleMgr.h"

namespace qsm {

// A table read in one direction: the `to` field of the row whose `from` field is `key`;
// nothing when no row has it.
template <class Row, size_t N, class From, class To>
constexpr std::optional<To> Translate(const Row (&table)[N], From Row::*from, To Row::*to, long key) {
    for (const auto& row : table)
        if (long(row.*from) == key) return row.*to;
    return std::nullopt;
}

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
    return Translate(kRunTypeKinds, &RunTypeKind::runType, &RunTypeKind::kind, runType);
}
constexpr std::optional<TaskRunType> RunTypeOfTriggerKind(long kind) {
    return Translate(kRunTypeKinds, &RunTypeKind::kind, &RunTypeKind::runType, kind);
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
    return Translate(kRunWeeks, &RunWeekRow::week, &RunWeekRow::whichWeek, week);
}
// A stored week outside 1..5 gives nothing.
constexpr std::optional<runWeek> RunWeekOfWhichWeek(long whichWeek) {
    return Translate(kRunWeeks, &RunWeekRow::whichWeek, &RunWeekRow::week, whichWeek);
}

// Single weekday of a monthly-by-weekday trigger: MONDAY (0) -> 0x02, SUNDAY (6) -> 0x01;
// a value outside 0..6 gives nothing.
constexpr std::optional<WORD> DayBitOfWeekDay(long weekDay) {
    return Translate(kDayNames, &DayName::value, &DayName::bit, weekDay);
}
// Reading back: exactly one of the seven bits gives its weekDays value; no day or several
// days give nothing.
constexpr std::optional<weekDays> WeekDayOfDayBits(long dayBits) {
    return Translate(kDayNames, &DayName::bit, &DayName::value, dayBits);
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
