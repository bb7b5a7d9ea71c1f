// Text forms of trigger times, dates, weekday and month sets. Pure functions on plain data.
//
// Times are written in 12-hour form with AM/PM but read in 24-hour form only; dates are
// month/day/year both ways; name lists are written with " | " and read by substring search.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

// The Schedule class and the trigger changes still take the record tables from here.
#include "schedule/trigger_tables.h"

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

// Pass (true) or fail; an absent text fails. The text is never changed.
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

}  // namespace qsm
