// Time, date and name-list texts, and the enumeration tables, as pure functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "schedule/text.h"
#include "tests/support/date_time_text.h"

namespace qsm {
namespace {

// Tests the text functions of the schedule code by plain input and output, with no task service
// involved. A time or date text goes through a check that answers yes or no, a reader that turns
// it into numbers, and a formatter that writes numbers as text. Day and month lists go between bit
// sets and names, and the last tests map enumeration values in both directions. The tests share no
// state, so they can run in any order. The time and date checks share this case type, whose text
// may be null.
struct CheckCase {
    const wchar_t* text;
    bool passes;
};

TEST(DateTimeCheck, TimeBoundsAndFieldSplitting) {
    // Separators at the start, in the middle or at the end make no empty fields, so "::10:30" is
    // 10 and 30. Two fields are needed and a third is ignored. Both upper bounds are inclusive,
    // which is why 24:00 and 0:60 pass while 25:00 and 10:61 fail.
    const CheckCase cases[] = {
        {L"10:30", true},     {L"24:00", true},   {L"0:60", true},     {L"10:30:45", true},
        {L"10:30 PM", true},  {L"::10:30", true}, {L"10::30::", true}, {L" 7: 5", true},
        {L"+5:07", true},     {L"ab:cd", true},  // fields without digits read as 0
        {L"25:00", false},    {L"10:61", false},  {L"-1:30", false},   {L"10", false},
        {L":", false},        {L"::::", false},   {L"", false},        {nullptr, false},
        {L"10:-1", false},    {L"10/30", false},
        // 2^32 + 10 would wrap to 10 in a 32-bit reading
        {L"4294967306:30", false},
        {L"99999999999999999999999:30", false},
    };
    for (const auto& c : cases) {
        // The message must not stream a null pointer as text, so the null case prints a word
        // instead.
        EXPECT_EQ(CheckDateTimeText(c.text, L"TIME"), c.passes)
            << "time text \"" << (c.text ? c.text : L"(null)") << "\"";
        // The overload that takes the enumeration value must agree with the one that takes the
        // literal in every case.
        EXPECT_EQ(CheckDateTimeText(c.text, DateTimeKind::Time), c.passes);
    }
}

TEST(DateTimeCheck, DateBounds) {
    // The day is held to 1 to 31 whatever the month, so 2/31/2011 passes. The year runs from 1000
    // to 65535. The last case is 2^32 + 1000: cut to 32 or to 16 bits it would become 1000 and be
    // accepted.
    const CheckCase cases[] = {
        {L"12/31/2011", true}, {L"2/31/2011", true},  {L"1/2/2011/5", true}, {L"01/02/2011", true},
        {L"1/1/1000", true},   {L"1/1/65535", true},  {L"//3//7//2011//", true},
        {L"1/2/999", false},   {L"13/1/2011", false}, {L"0/1/2011", false},  {L"1/32/2011", false},
        {L"1/0/2011", false},  {L"Jan/2/2011", false}, {L"1/2", false},      {L"", false},
        {nullptr, false},      {L"-1/2/2011", false},
        // a year a 16-bit field cannot hold is refused rather than cut
        {L"1/1/65536", false}, {L"1/1/4294968296", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckDateTimeText(c.text, L"DATE"), c.passes)
            << "date text \"" << (c.text ? c.text : L"(null)") << "\"";
    }
}

TEST(DateTimeCheck, KindMustBeTheExactLiteral) {
    EXPECT_FALSE(CheckDateTimeText(L"10:30", nullptr));
    EXPECT_FALSE(CheckDateTimeText(L"10:30", L"time"));
    // A kind text that merely begins with TIME is no match either.
    EXPECT_FALSE(CheckDateTimeText(L"10:30", L"TIMES"));
    EXPECT_FALSE(CheckDateTimeText(L"1/2/2011", L"TIME")) << "one field only with ':'";
    // Without a slash the text is a single field, and a date needs three.
    EXPECT_FALSE(CheckDateTimeText(L"10:30", L"DATE"));
}

TEST(DateTimeCheck, WorkingCopyHoldsFortyNineCharacters) {
    std::wstring text = L"10:30";
    // Blanks fill the text up to the limit without changing its two fields, so the length is the
    // one thing under test when one more blank makes the check fail.
    text.resize(kDateTimeTextLimit, L' ');
    EXPECT_TRUE(CheckDateTimeText(text.c_str(), L"TIME"));
    text += L' ';
    EXPECT_FALSE(CheckDateTimeText(text.c_str(), L"TIME")) << "50 characters";
    // Cutting this text at the limit would leave a month, day and year that are in range. The
    // expected refusal shows that an overlong text is turned down as a whole, not shortened.
    std::wstring date = L"3/7/2011" + std::wstring(200, L'x');
    EXPECT_FALSE(CheckDateTimeText(date.c_str(), L"DATE"));
}

TEST(DateTimeRead, TimeIsTwentyFourHourAndIgnoresSuffixes) {
    struct {
        const wchar_t* text;
        // The hour is expected as it was typed: "1:05 PM" gives 1, not 13. Reading a field stops
        // at the first character that is no digit, so "4x" gives minute 4.
        WORD hour, minute;
    } cases[] = {{L"10:30", 10, 30}, {L"10:30 PM", 10, 30}, {L"1:05 PM", 1, 5},
                 {L"10:30:45", 10, 30}, {L"07:05", 7, 5}, {L"::10:30", 10, 30},
                 {L"+3:4x", 3, 4}};
    for (const auto& c : cases) {
        const TimeOfDay t = ReadTimeText(c.text);
        EXPECT_EQ(t.hour, c.hour) << c.text;
        EXPECT_EQ(t.minute, c.minute) << c.text;
    }
}

TEST(DateTimeRead, DateIsMonthDayYear) {
    CalendarDate d = ReadDateText(L"01/02/2011");
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 2);
    EXPECT_EQ(d.year, 2011);
    // The blank ends the year field, so the 10 behind it is not added to 2011.
    d = ReadDateText(L"12/31/2011 10");
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 31);
    EXPECT_EQ(d.year, 2011);
}

TEST(DateTimeRead, FieldIsReadFromNineteenCharacters) {
    // Leading blanks count towards the 19 characters a field is read from.
    const std::wstring within = std::wstring(kFieldReadLimit - 1, L' ') + L"5:30";
    // With 18 blanks the digit 5 is the 19th character and is still read. With 19 blanks it falls
    // just outside, and the field reads as 0.
    const std::wstring beyond = std::wstring(kFieldReadLimit, L' ') + L"5:30";
    EXPECT_EQ(ReadTimeText(within.c_str()).hour, 5);
    EXPECT_EQ(ReadTimeText(beyond.c_str()).hour, 0);
}

TEST(DateTimeFormat, TwelveHourClockAndPlainDate) {
    // Hours 0 and 12 are both written as 12, and 13 becomes 1. Minutes are padded to two digits,
    // as in 9:05, but hours are not.
    struct {
        WORD hour, minute;
        const wchar_t* text;
    } cases[] = {{0, 0, L"12:00 AM"},  {12, 0, L"12:00 PM"}, {23, 59, L"11:59 PM"},
                 {9, 5, L"9:05 AM"},   {0, 7, L"12:07 AM"},  {13, 5, L"1:05 PM"},
                 {12, 30, L"12:30 PM"}, {11, 59, L"11:59 AM"}};
    for (const auto& c : cases) EXPECT_EQ(FormatTimeText(c.hour, c.minute), c.text);
    EXPECT_EQ(FormatDateText(3, 7, 2011), L"3/7/2011");
    // 65535 is the largest year a WORD holds, and it is written in full.
    EXPECT_EQ(FormatDateText(12, 31, 65535), L"12/31/65535");
}

TEST(NameLists, FormatInBitOrderWithTrailingBlank) {
    // Bit 0 is Sunday and bit 6 is Saturday, so 0x41 = 0x01 + 0x40 names these two.
    EXPECT_EQ(FormatDayList(0x41), L"SUNDAY | SATURDAY ");
    EXPECT_EQ(FormatDayList(0x22), L"MONDAY | FRIDAY ");
    EXPECT_EQ(FormatDayList(0x22).size(), 16u);
    EXPECT_EQ(FormatDayList(0), L"");
    EXPECT_EQ(FormatDayList(0xFF82), L"MONDAY ") << "bits outside the table are ignored";
    // The seven names have 50 letters, the six separators of three characters add 18, and the
    // trailing blank makes 69.
    EXPECT_EQ(FormatDayList(kAllDays).size(), 69u);
    EXPECT_EQ(FormatMonthList(0x1), L"JANUARY ");
    EXPECT_EQ(FormatMonthList(0), L"");
    // The low twelve bits are 0x810: bit 4 is May and bit 11 is December. The top four bits belong
    // to no month and are skipped.
    EXPECT_EQ(FormatMonthList(0xF810), L"MAY | DECEMBER ");
    // 74 letters, eleven separators of three characters and one trailing blank make 108.
    EXPECT_EQ(FormatMonthList(kAllMonths).size(), 108u);
    // The blanks that the formatter puts around the bars and at the end must not disturb the
    // parser.
    EXPECT_EQ(ParseDayList(FormatDayList(kAllDays).c_str()), kAllDays);
    EXPECT_EQ(ParseMonthList(FormatMonthList(kAllMonths).c_str()), kAllMonths);
}

TEST(NameLists, ParseBySubstringPerItem) {
    // A bar separates items, and an item gives at most one day, which may stand anywhere inside it
    // but in capitals. Repeated names use up items too: after seven times MONDAY the FRIDAY is not
    // reached, so 0x20 is missing from the result.
    struct {
        const wchar_t* text;
        WORD days;
    } cases[] = {
        {L"MONDAY|FRIDAY", 0x22},
        {L" MONDAY | FRIDAY ", 0x22},
        {L"xxMONDAYxx|FRIDAY", 0x22},
        {L"||MONDAY||||FRIDAY||", 0x22},
        {L"monday", 0},
        {L"MONDAY,TUESDAY", 0x04},       // one item: the last name in search order
        {L"SUNDAY MONDAY", 0x01},        // Sunday is searched last
        {L"nothing|SATURDAY", 0x40},
        {L"MONDAY|MONDAY|MONDAY|MONDAY|MONDAY|MONDAY|MONDAY|FRIDAY", 0x02},  // 8th item ignored
        {L"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDayList(c.text), c.days) << (c.text ? c.text : L"(null)");

    std::wstring thirteen;
    // Twelve items set just one bit, yet they use up all the items a month list may have. December
    // would otherwise add 0x800.
    for (int i = 0; i < 12; ++i) thirteen += L"JANUARY|";
    thirteen += L"DECEMBER";
    EXPECT_EQ(ParseMonthList(thirteen.c_str()), 0x001) << "13th item ignored";
    // The lower-case item is passed over without ending the parse: May is 0x010 and June is 0x020.
    EXPECT_EQ(ParseMonthList(L"MAY|june|JUNE"), 0x030);
    EXPECT_EQ(ParseMonthList(nullptr), 0);
}

TEST(Tables, RunTypesAndTriggerKindsBothWays) {
    // The two enumerations number the same kinds differently, for example RUN_ONCE goes with kind
    // 0, so a cast from one to the other would pick the wrong kind.
    struct {
        long runType;
        long kind;
    } rows[] = {{RUN_DAILY, 1}, {RUN_WEEKLY, 2}, {RUN_MONTHLYDATE, 3}, {RUN_MONTHLYDOW, 4},
                {RUN_ONCE, 0},  {RUN_AT_SYSTEMSTART, 6}, {RUN_AT_LOGON, 7}, {RUN_ON_IDLE, 5}};
    for (const auto& r : rows) {
        EXPECT_EQ(TriggerKindOfRunType(r.runType), TASK_TRIGGER_TYPE(r.kind)) << r.runType;
        EXPECT_EQ(RunTypeOfTriggerKind(r.kind), TaskRunType(r.runType)) << r.kind;
    }
    // A value outside the table gives an empty result, not some default kind; a caller has to
    // choose its own fallback.
    for (long outside : {8L, -1L, 9L, 0x7FFFFFFFL}) {
        EXPECT_FALSE(TriggerKindOfRunType(outside)) << outside;
        EXPECT_FALSE(RunTypeOfTriggerKind(outside)) << outside;
    }
}

TEST(Tables, WeeksWeekdaysAndDaysOfMonth) {
    // Run weeks count from 0 and the weeks of a trigger record from 1, hence the shift by one.
    // Week 0 of a record therefore has no counterpart.
    for (long w = 0; w <= 4; ++w) {
        EXPECT_EQ(WhichWeekOfRunWeek(w), WORD(w + 1));
        EXPECT_EQ(RunWeekOfWhichWeek(w + 1), runWeek(w));
    }
    EXPECT_FALSE(WhichWeekOfRunWeek(5));
    EXPECT_FALSE(WhichWeekOfRunWeek(-1));
    EXPECT_FALSE(RunWeekOfWhichWeek(0));
    EXPECT_FALSE(RunWeekOfWhichWeek(6));

    EXPECT_EQ(DayBitOfWeekDay(MONDAY), 0x02);
    EXPECT_EQ(DayBitOfWeekDay(SATURDAY), 0x40);
    EXPECT_EQ(DayBitOfWeekDay(SUNDAY), 0x01);
    EXPECT_FALSE(DayBitOfWeekDay(7));
    EXPECT_FALSE(DayBitOfWeekDay(-1));
    // Goes over the name table itself, so a row added there is covered here as well.
    for (const auto& row : kDayNames) EXPECT_EQ(WeekDayOfDayBits(row.bit), row.value);
    EXPECT_FALSE(WeekDayOfDayBits(0));
    EXPECT_FALSE(WeekDayOfDayBits(0x03)) << "two days name no single weekday";
    EXPECT_FALSE(WeekDayOfDayBits(0x80));

    EXPECT_EQ(DayOfMonthBit(1), 0x1u);
    EXPECT_EQ(DayOfMonthBit(31), 0x40000000u);
    // The bit is 1 shifted by day - 1, so 32 still fits and sets bit 31 although no month has such
    // a day. Day 33 would shift a 32-bit value by 32, which C++ leaves undefined, so it has to
    // give 0.
    EXPECT_EQ(DayOfMonthBit(32), 0x80000000u);
    EXPECT_EQ(DayOfMonthBit(33), 0u);
    EXPECT_EQ(DayOfMonthBit(0), 0u);
    EXPECT_EQ(DayOfMonthBit(-1), 0u);
    // Bits 0 and 2 stand for days 1 and 3; when several are set the highest day is told.
    EXPECT_EQ(DayOfMonthOfBits(0x5), 3);
    EXPECT_EQ(DayOfMonthOfBits(0x40000000), 31);
    EXPECT_EQ(DayOfMonthOfBits(0xFFFFFFFF), 31) << "bit 31 is not looked at";
    EXPECT_FALSE(DayOfMonthOfBits(0x80000000));
    EXPECT_FALSE(DayOfMonthOfBits(0));

    EXPECT_TRUE(KillsAtDurationEnd(KILL_JOB_AT_DURATION_END));
    EXPECT_FALSE(KillsAtDurationEnd(2));
    // Any value other than NON_PERIODIC counts as periodic, not just PERIODIC.
    EXPECT_TRUE(IsPeriodic(2));
    EXPECT_FALSE(IsPeriodic(NON_PERIODIC));
}

}  // namespace
}  // namespace qsm
