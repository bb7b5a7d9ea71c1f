// The Job's text and number rules: run time texts, status names, flag lists and flag texts,
// and the maximum run time arithmetic.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "job/job_tables.h"
#include "job/job_text.h"

namespace {

using namespace qsm::jobtext;
using qsm::jobtables::StatusNameOf;

// 72 hours of 3600000 milliseconds each.
constexpr DWORD kLimit72h = 259200000;
// With this value the run time limit is listed as disabled; 0 is still a limit.
constexpr DWORD kNoLimit = 0xFFFFFFFF;

// The names stand in table order without STOP_JOB_AT_MAX_TIME. The lists end in a space, which the
// expected texts must keep.
const std::wstring kEightOff =
    L"DISABLE_JOB | DELETE_JOB_WHEN_DONE | RUN_ONLY_IF_LOGGED_ON | START_ONLY_IF_IDLE | "
    L"STOP_ON_IDLE_END | DONT_START_IF_ON_BATTERY | STOP_IF_BATTERYMODE_STARTS | "
    L"WAKE_COMPUTER_TO_RUN ";
const std::wstring kAllNine =
    L"DISABLE_JOB | DELETE_JOB_WHEN_DONE | RUN_ONLY_IF_LOGGED_ON | STOP_JOB_AT_MAX_TIME | "
    L"START_ONLY_IF_IDLE | STOP_ON_IDLE_END | DONT_START_IF_ON_BATTERY | "
    L"STOP_IF_BATTERYMODE_STARTS | WAKE_COMPUTER_TO_RUN ";
// Eight bits for nine names: STOP_JOB_AT_MAX_TIME has no bit here, since it follows from the
// maximum run time.
constexpr DWORD kAllNamedBits = 0x0004 | 0x0002 | 0x2000 | 0x0010 | 0x0020 | 0x0040 | 0x0080 | 0x1000;

TEST(RunTimeText, MonthDayYearTabHourMinute) {
    // The third SYSTEMTIME value is the day of the week, which the text leaves out along with the
    // seconds. Only the minute is padded: hour 9 and minute 5 give 9:05.
    struct Case { SYSTEMTIME time; const wchar_t* text; } cases[] = {
        {{2011, 3, 1, 7, 9, 5, 59, 999}, L"3/7/2011\t9:05"},
        {{2012, 1, 0, 1, 0, 0, 0, 0}, L"1/1/2012\t0:00"},
        {{2011, 12, 6, 31, 23, 59, 0, 0}, L"12/31/2011\t23:59"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, L"0/0/0\t0:00"},
        {{2031, 10, 0, 9, 10, 10, 0, 0}, L"10/9/2031\t10:10"},
        {{65535, 65535, 65535, 65535, 65535, 65535, 0, 0}, L"65535/65535/65535\t65535:65535"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunTimeText(c.time), c.text);
    // Six WORD fields take part at most by five digits each, but only five are shown: 25 digits,
    // two slashes, a tab and a colon make 29.
    EXPECT_EQ(RunTimeText(cases[5].time).size(), 29u);
}

TEST(StatusNames, WholeCodesOnlyAndUnknownOtherwise) {
    // The top bit belongs to the code: 0x80041309 has a name and 0x00041309 has none, and for
    // 0x00041308 it is the other way round.
    struct Case { DWORD code; const wchar_t* name; } cases[] = {
        {0x00041300, L"SCHED_S_TASK_READY"},
        {0x00041303, L"SCHED_S_TASK_HAS_NOT_RUN"},
        {0x00041308, L"SCHED_S_EVENT_TRIGGER"},
        {0x80041309, L"SCHED_E_TRIGGER_NOT_FOUND"},
        {0x8004130F, L"SCHED_E_ACCOUNT_INFORMATION_NOT_SET"},
        {0x80041313, L"SCHED_E_UNKNOWN_OBJECT_VERSION"},
        {0, L"Unknown Status"},
        {0x00041309, L"Unknown Status"},
        {0x80041308, L"Unknown Status"},
        {0x80041314, L"Unknown Status"},
        {0x000412FF, L"Unknown Status"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(StatusNameOf(c.code), c.name) << std::hex << "code 0x" << c.code;
}

TEST(FlagLists, EveryNameInExactlyOneListInTableOrder) {
    // A list is checked against both the flag word and the run time. substr(14) cuts "DISABLE_JOB
    // | ", 11 characters and a separator of 3, because that name moves to the enabled list.
    struct Case { DWORD word, maxRunTime; std::wstring enabled, disabled; } cases[] = {
        {0, kLimit72h, L"STOP_JOB_AT_MAX_TIME ", kEightOff},
        {0, kNoLimit, L"", kAllNine},
        {0x0201, kNoLimit, L"", kAllNine},  // interactive and hidden have no name
        {0x0004, 0, L"DISABLE_JOB | STOP_JOB_AT_MAX_TIME ", kEightOff.substr(14)},
        {0xFFFF, 1, kAllNine, L""},
        {0x1000 | 0x0002, kNoLimit, L"DELETE_JOB_WHEN_DONE | WAKE_COMPUTER_TO_RUN ",
         L"DISABLE_JOB | RUN_ONLY_IF_LOGGED_ON | STOP_JOB_AT_MAX_TIME | START_ONLY_IF_IDLE | "
         L"STOP_ON_IDLE_END | DONT_START_IF_ON_BATTERY | STOP_IF_BATTERYMODE_STARTS "},
    };
    for (const auto& c : cases) {
        const FlagLists lists = FormatFlagLists(c.word, c.maxRunTime);
        EXPECT_EQ(lists.enabled, c.enabled) << std::hex << "word 0x" << c.word;
        EXPECT_EQ(lists.disabled, c.disabled) << std::hex << "word 0x" << c.word;
    }
    // The names have 176 characters, the eight separators 24, and the closing space makes 201.
    EXPECT_EQ(kAllNine.size(), 201u);
}

TEST(FlagText, CaseSensitiveSubstringsInBarSeparatedFields) {
    // A name counts wherever it occurs inside a field, so 0x0006 comes from two names run
    // together, 0x0004 and 0x0002. The run time limit is returned apart from the bits.
    struct Case { const wchar_t* text; DWORD bits; bool limit; } cases[] = {
        {L"", 0, false},
        {L"DISABLE_JOB", 0x0004, false},
        {L"disable_job", 0, false},
        {L"xDISABLE_JOBx", 0x0004, false},
        {L"DISABLE_JOBDELETE_JOB_WHEN_DONE", 0x0006, false},  // two names, no bar
        {L"||DISABLE_JOB|||WAKE_COMPUTER_TO_RUN|", 0x1004, false},
        {L"STOP_JOB_AT_MAX_TIME|DISABLE_JOB", 0x0004, true},
        {L"DISABLE_JOB|STOP_JOB_AT_MAX_TIME", 0x0004, true},
        {L" DISABLE_JOB | NOT_A_FLAG | STOP_ON_IDLE_END ", 0x0024, false},
        {L"DISABLE_JOB | DISABLE_JOB", 0x0004, false},
    };
    for (const auto& c : cases) {
        const RequestedFlags r = ParseFlagText(c.text);
        EXPECT_EQ(r.bits, c.bits) << "text " << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(r.runTimeLimit, c.limit) << "text " << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(FlagText, OnlyTheFirstEightFieldsAreRead) {
    // Runs of bars are one separator, so the empty runs do not use up fields.
    const RequestedFlags nine = ParseFlagText(
        L"DISABLE_JOB|DELETE_JOB_WHEN_DONE||RUN_ONLY_IF_LOGGED_ON|STOP_JOB_AT_MAX_TIME|||"
        L"START_ONLY_IF_IDLE|STOP_ON_IDLE_END|DONT_START_IF_ON_BATTERY|"
        L"STOP_IF_BATTERYMODE_STARTS|WAKE_COMPUTER_TO_RUN");
    // The ninth field, WAKE_COMPUTER_TO_RUN, is not read, so its bit 0x1000 is missing.
    // STOP_JOB_AT_MAX_TIME uses up the fourth field but adds no bit.
    EXPECT_EQ(nine.bits, kAllNamedBits & ~DWORD(0x1000));
    EXPECT_TRUE(nine.runTimeLimit);

    // A field without a name still counts as one of the eight.
    const RequestedFlags late = ParseFlagText(L"a|b|c|d|e|f|g|h|DISABLE_JOB");
    EXPECT_EQ(late.bits, 0u);
}

TEST(FlagText, AnEnabledListReadsBackAsTheSameFlags) {
    // The words hold at most three named flags, so with the limit each list has no more than four
    // fields, within the eight that are read. The spaces around the bars do no harm to a substring
    // search.
    for (DWORD word : {DWORD(0), DWORD(0x0004), DWORD(0x2000 | 0x0040), DWORD(0x1000 | 0x0080 | 0x0002)}) {
        const FlagLists lists = FormatFlagLists(word, kLimit72h);
        const RequestedFlags r = ParseFlagText(lists.enabled);
        EXPECT_EQ(r.bits, word) << testing::PrintToString(lists.enabled);
        EXPECT_TRUE(r.runTimeLimit);
    }
}

TEST(MaxRunTime, SplitsIntoHoursAndMinutesUnsigned) {
    // Parts are rounded down, so 59999 gives 0 minutes. 0xFFFFFFFF is taken as unsigned: 1193
    // hours leave 167295 milliseconds, which is 2 whole minutes.
    struct Case { DWORD ms; LONG hours, minutes; } cases[] = {
        {259200000, 72, 0}, {5400000, 1, 30}, {59999, 0, 0}, {0, 0, 0},
        {0xFFFFFFFF, 1193, 2}, {3599999, 0, 59}, {60000, 0, 1},
    };
    for (const auto& c : cases) {
        const HoursMinutes parts = SplitMaxRunTime(c.ms);
        EXPECT_EQ(parts.hours, c.hours) << c.ms << " ms";
        EXPECT_EQ(parts.minutes, c.minutes) << c.ms << " ms";
    }
}

TEST(MaxRunTime, ComposesIn32BitTwosComplement) {
    // Hours and minutes are joined before scaling, so 1 hour and -30 minutes give 30 minutes. The
    // largest hour count wraps to -60 minutes, and so to DWORD(-3600000).
    struct Case { LONG hours, minutes; DWORD ms; } cases[] = {
        {1, -30, 1800000},
        {0, 90, 5400000},
        {72, 0, 259200000},
        {-1, 120, 3600000},
        {1194, 0, DWORD(1194ull * 3600000 % 0x100000000ull)},  // wraps past 2^32
        {0, -1, DWORD(-60000)},
        {0x7FFFFFFF, 0, DWORD((0x7FFFFFFFull * 60 % 0x100000000ull) * 60000 % 0x100000000ull)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaxRunTimeOf(c.hours, c.minutes), c.ms) << c.hours << " h " << c.minutes << " min";
}

TEST(IdleMinutes, LowSixteenBits) {
    // Values are reduced modulo 65536 and not clamped to the range: 65537 becomes 1, and -1
    // becomes 65535.
    EXPECT_EQ(Low16(10), 10);
    EXPECT_EQ(Low16(-1), 65535);
    EXPECT_EQ(Low16(65536), 0);
    EXPECT_EQ(Low16(65537), 1);
}

}  // namespace
