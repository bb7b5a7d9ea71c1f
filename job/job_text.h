// Pure text and number rules of a Job: run time texts, flag lists, flag text parsing and the
// maximum run time arithmetic. No COM here; the members in job_*.cpp do the platform calls.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace qsm::jobtext {

// "month/day/year<TAB>hour:minute", minute with at least two digits; seconds not shown.
std::wstring RunTimeText(const SYSTEMTIME& time);

// The names that are on and the names that are off, each name followed by " | " and the
// final bar removed with the blank before it kept ("A | B "). An empty list is "".
struct FlagLists {
    std::wstring enabled;
    std::wstring disabled;
};
FlagLists FormatFlagLists(DWORD flagWord, DWORD maxRunTime);

// What a flag text asks for: the bits of the names found and whether the run time limit
// name was among them. Fields are split at "|" (runs of bars are one separator), only the
// first kFlagFieldLimit fields are read, and names are found as case-sensitive substrings.
inline constexpr size_t kFlagFieldLimit = 8;
struct RequestedFlags {
    DWORD bits = 0;
    bool runTimeLimit = false;
};
RequestedFlags ParseFlagText(std::wstring_view text);

// A limit in milliseconds as whole hours and the minutes left over (unsigned arithmetic).
struct HoursMinutes {
    LONG hours = 0;
    LONG minutes = 0;
};
HoursMinutes SplitMaxRunTime(DWORD milliseconds);

// (hours * 60 + minutes) * 60000 in 32-bit two's-complement arithmetic, as the unsigned limit.
DWORD MaxRunTimeOf(LONG hours, LONG minutes);

// The low 16 bits of a client's minute count, as the platform's idle minutes take it.
constexpr WORD Low16(LONG value) { return WORD(DWORD(value) & 0xFFFF); }

}  // namespace qsm::jobtext
