// Generated inputs for the text functions: valid, near-valid and garbage texts. The functions
// must never crash, accept only times and dates inside the checked bounds, and read back
// what they write.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "schedule/trigger_build.h"
#include "tests/support/date_time_text.h"

namespace qsm {
namespace {

// Runs generated texts through the time, date and list functions and through the trigger build,
// and checks rules that must hold for any input instead of fixed answers. One seeded generator
// supplies the texts and the other random arguments, so a failing run can be repeated. The main
// test checks a text first and reads it only when it was accepted, then compares the build's
// verdict with the two checks. The remaining tests cover null and the way back from written lists
// and dates to the values they came from.
class TextGenerator {
public:
    explicit TextGenerator(unsigned seed) : rng_(seed) {}

    std::wstring Next() {
        // The six shapes are equally likely: near-valid times, near-valid dates, slightly damaged
        // good texts, and garbage of three lengths. Near-valid texts are needed because pure
        // garbage would seldom pass a check.
        switch (Pick(6)) {
        case 0: return Number() + L":" + Number() + Tail();
        case 1: return Number() + L"/" + Number() + L"/" + Number() + Tail();
        case 2: return Mutate(Pick(2) ? L"10:30" : L"12/31/2011");
        // Lengths run from 0 to 7, so this is a source of the empty text, which the build treats
        // as not given.
        case 3: return Garbage(Pick(8));
        case 4: return Garbage(40 + Pick(40));  // around the working-copy limit
        default: return Garbage(200 + Pick(300));
        }
    }

    // Gives 0 to n - 1. n must be at least 1, because 0 - 1 wraps to the largest unsigned value.
    unsigned Pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }

private:
    std::wstring Number() {
        // Up to two leading blanks; like the sign below they count towards the characters a field
        // is read from.
        std::wstring s(Pick(3), L' ');
        switch (Pick(5)) {
        case 0: s += L'-'; break;
        case 1: s += L'+'; break;
        default: break;
        }
        // Three times out of four the number has 1 to 4 digits, which can land inside the bounds.
        // Otherwise it has 5 to 29, enough to overflow 32 bits or to pass the 19 characters of a
        // field.
        const unsigned digits = Pick(4) ? 1 + Pick(4) : 5 + Pick(25);  // sometimes huge
        for (unsigned i = 0; i < digits; ++i) s += wchar_t(L'0' + Pick(10));
        return s;
    }
    std::wstring Tail() {
        static const wchar_t* tails[] = {L"", L"", L" PM", L":45", L"/5", L"x", L"::", L"//"};
        // The 8 must match the number of entries above. The empty tail stands there twice, so a
        // quarter of the texts get none.
        return tails[Pick(8)];
    }
    std::wstring Mutate(std::wstring s) {
        static const wchar_t alphabet[] = L"0123456789:/ -+|xA\t\x00e9\xFFFF";
        const unsigned edits = 1 + Pick(3);
        for (unsigned i = 0; i < edits; ++i) {
            // The 1 taken off leaves out the terminating NUL of the literal, which counts in its
            // size.
            const wchar_t c = alphabet[Pick(sizeof alphabet / sizeof alphabet[0] - 1)];
            // The position may be one past the last character, so an insertion can append and an
            // emptied string still gives a valid range. Replacing and erasing do nothing at that
            // position, hence their size checks.
            const unsigned at = Pick(unsigned(s.size()) + 1);
            switch (Pick(3)) {
            case 0: s.insert(s.begin() + at, c); break;
            case 1: if (at < s.size()) s[at] = c; break;
            default: if (at < s.size()) s.erase(at, 1); break;
            }
        }
        return s;
    }
    std::wstring Garbage(unsigned length) {
        std::wstring s;
        for (unsigned i = 0; i < length; ++i) {
            switch (Pick(4)) {
            case 0: s += wchar_t(L'0' + Pick(10)); break;
            case 1: s += L":/| "[Pick(4)]; break;
            case 2: s += wchar_t(Pick(0x10000)); break;  // any code unit, NUL included
            default: s += wchar_t(L'A' + Pick(26)); break;
            }
        }
        return s;
    }

    // Each Pick moves this state on. One more or one fewer call anywhere changes all the texts
    // that follow, and with them the counts checked at the end of the main test.
    std::mt19937 rng_;
};

// The text as a C string sees it: up to the first NUL.
std::wstring AsCString(const std::wstring& s) { return std::wstring(s.c_str()); }

TEST(TextRandom, CheckedTimesAndDatesLieInBounds) {
    TextGenerator gen(20261222);
    // SYSTEMTIME has the day of the week before the day, so this is Friday 14 March 2031,
    // 09:26:53. A fixed reading keeps the build independent of the clock.
    const SYSTEMTIME now{2031, 3, 5, 14, 9, 26, 53, 0};
    int times = 0, dates = 0;
    for (int i = 0; i < 30000; ++i) {
        const std::wstring text = gen.Next();
        const wchar_t* p = text.c_str();
        const bool time = CheckDateTimeText(p, L"TIME");
        const bool date = CheckDateTimeText(p, L"DATE");
        // An embedded NUL ends the text.
        ASSERT_EQ(time, CheckDateTimeText(AsCString(text).c_str(), DateTimeKind::Time));
        if (time) {
            ++times;
            const TimeOfDay t = ReadTimeText(p);
            ASSERT_LE(t.hour, 24) << "accepted \"" << text << "\"";
            ASSERT_LE(t.minute, 60) << "accepted \"" << text << "\"";
        }
        if (date) {
            ++dates;
            const CalendarDate d = ReadDateText(p);
            ASSERT_TRUE(d.month >= 1 && d.month <= 12) << "accepted \"" << text << "\"";
            ASSERT_TRUE(d.day >= 1 && d.day <= 31) << "accepted \"" << text << "\"";
            ASSERT_GE(d.year, 1000) << "accepted \"" << text << "\"";
        }
        ParseDayList(p);
        ParseMonthList(p);
        // No bit above the seven days or the twelve months may come out, whatever the text holds.
        ASSERT_EQ(ParseDayList(p) & ~kAllDays, 0);
        ASSERT_EQ(ParseMonthList(p) & ~kAllMonths, 0);

        // The build accepts exactly when every given text passes its check.
        const BuiltTrigger built = BuildTriggerFromRunType(long(gen.Pick(12)) - 2, p, nullptr, p,
                                                           long(gen.Pick(3)), kAllMonths, now);
        // The text serves as start time and as end date, so a non-empty one has to pass both
        // checks. The start date is null and plays no part. Run types from -2 to 9 include values
        // outside the enumeration, and they must not make the build fail.
        ASSERT_EQ(built.ok(), !*p || (time && date)) << "\"" << text << "\"";
    }
    // The generator must reach both sides of each check to mean anything.
    EXPECT_GT(times, 300);
    EXPECT_GT(dates, 300);
    // A check that accepted nearly everything would meet the lower limits too, so there are upper
    // ones as well.
    EXPECT_LT(times, 25000);
    EXPECT_LT(dates, 25000);
}

TEST(TextRandom, NullIsHandledEverywhere) {
    EXPECT_FALSE(CheckDateTimeText(nullptr, L"TIME"));
    EXPECT_FALSE(CheckDateTimeText(nullptr, DateTimeKind::Date));
    // The readers answer null with zeros, the same as a field without digits.
    EXPECT_EQ(ReadTimeText(nullptr).hour, 0);
    EXPECT_EQ(ReadDateText(nullptr).year, 0);
    EXPECT_EQ(ParseDayList(nullptr), 0);
    EXPECT_EQ(ParseMonthList(nullptr), 0);
}

TEST(TextRandom, ListsReadBackForEverySet) {
    // Goes through all 128 day sets, the empty one included. The loop ends because the mask is
    // below the largest WORD; with a mask of 0xFFFF the counter would wrap to 0 and never stop.
    for (WORD days = 0; days <= kAllDays; ++days)
        ASSERT_EQ(ParseDayList(FormatDayList(days).c_str()), days) << FormatDayList(days);
    for (WORD months = 0; months <= kAllMonths; ++months)
        ASSERT_EQ(ParseMonthList(FormatMonthList(months).c_str()), months) << FormatMonthList(months);
}

TEST(TextRandom, WrittenDatesReadBack) {
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) {
        // Days go up to 31 for any month, so texts such as 2/31 occur; the check accepts them.
        const WORD month = WORD(1 + rng() % 12), day = WORD(1 + rng() % 31);
        // The remainder is 0 to 64535, so the year covers exactly the accepted range from 1000 to
        // 65535.
        const WORD year = WORD(1000 + rng() % (65536 - 1000));
        const std::wstring text = FormatDateText(month, day, year);
        ASSERT_TRUE(CheckDateTimeText(text.c_str(), L"DATE")) << text;
        const CalendarDate d = ReadDateText(text.c_str());
        ASSERT_EQ(d.month, month);
        ASSERT_EQ(d.day, day);
        ASSERT_EQ(d.year, year);
    }
}

}  // namespace
}  // namespace qsm
