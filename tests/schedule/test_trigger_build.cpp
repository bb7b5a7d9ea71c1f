// The trigger record built from a run type, texts, a periodicity and a month set.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "schedule/trigger_build.h"

namespace qsm {
namespace {

// Monday 7 March 2011, 14:05:33.
constexpr SYSTEMTIME kNow{2011, 3, 1, 7, 14, 5, 33, 0};

// Fills in what a case leaves out: no texts, no repetition and January as the only month. It
// passes kNow as the time reading, so a default start is always 3/7/2011 at 14:05. The texts come
// in the order start time, start date, end date.
BuiltTrigger Build(long runType, const wchar_t* time = nullptr, const wchar_t* date = nullptr,
                   const wchar_t* end = nullptr, long periodicity = NON_PERIODIC,
                   WORD months = kMonthsJanuaryOnly) {
    return BuildTriggerFromRunType(runType, time, date, end, periodicity, months, kNow);
}

bool SameRecord(const TASK_TRIGGER& a, const TASK_TRIGGER& b) {
    // Compares all the bytes, including reserved fields and the part of the union that the kind
    // does not use. Both records must therefore start out zeroed, as the braces after TASK_TRIGGER
    // do.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(TriggerBuild, DailyWithNoTextsStartsNowEveryDay) {
    // Null and the empty text both mean that a text was not given; neither is reported as a fault.
    const BuiltTrigger built = Build(RUN_DAILY, L"", nullptr, L"", NON_PERIODIC);
    ASSERT_TRUE(built.ok());
    TASK_TRIGGER expected{};
    // The size is written as a number, so a change in the layout of the structure would show here.
    expected.cbTriggerSize = 48;
    expected.wBeginYear = 2011;
    expected.wBeginMonth = 3;
    expected.wBeginDay = 7;
    expected.wStartHour = 14;
    // The 33 seconds of kNow have no field in the record and are dropped.
    expected.wStartMinute = 5;
    expected.TriggerType = TASK_TIME_TRIGGER_DAILY;
    expected.Type.Daily.DaysInterval = 1;
    EXPECT_TRUE(SameRecord(built.record, expected)) << "every other field stays 0";
}

// Each run type gives its kind and its own fields; the union part the kind does not use stays 0.
TEST(TriggerBuild, EveryRunTypeGivesItsKindAndFields) {
    // The last three run types lie outside the enumeration. They build a trigger that runs once
    // instead of failing.
    struct {
        long runType;
        TASK_TRIGGER_TYPE kind;
        // For the monthly date kind the 32-bit day set fills the first two words, low word first:
        // day 1 gives 1 and 0, and the months follow in the third.
        WORD w0, w1, w2;  // the union as three 16-bit words
    } cases[] = {
        {RUN_DAILY, TASK_TIME_TRIGGER_DAILY, 1, 0, 0},
        {RUN_WEEKLY, TASK_TIME_TRIGGER_WEEKLY, 1, TASK_MONDAY, 0},
        {RUN_MONTHLYDATE, TASK_TIME_TRIGGER_MONTHLYDATE, 0x1, 0, 0x5A5},  // rgfDays 1, months
        {RUN_MONTHLYDOW, TASK_TIME_TRIGGER_MONTHLYDOW, TASK_FIRST_WEEK, TASK_MONDAY, 0x5A5},
        {RUN_ONCE, TASK_TIME_TRIGGER_ONCE, 0, 0, 0},
        {RUN_AT_SYSTEMSTART, TASK_EVENT_TRIGGER_AT_SYSTEMSTART, 0, 0, 0},
        {RUN_AT_LOGON, TASK_EVENT_TRIGGER_AT_LOGON, 0, 0, 0},
        {RUN_ON_IDLE, TASK_EVENT_TRIGGER_ON_IDLE, 0, 0, 0},
        {8, TASK_TIME_TRIGGER_ONCE, 0, 0, 0},
        {9, TASK_TIME_TRIGGER_ONCE, 0, 0, 0},
        {-1, TASK_TIME_TRIGGER_ONCE, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // All arguments are given for every run type, the month set 0x5A5 included. A kind that
        // has no months must still leave the third word at 0, so a value written to the wrong
        // place is noticed.
        const BuiltTrigger built = Build(c.runType, L"10:30", L"1/2/2035", L"12/31/2036", PERIODIC, 0x5A5);
        ASSERT_TRUE(built.ok()) << c.runType;
        const TASK_TRIGGER& t = built.record;
        WORD words[3];
        // Copying the bytes looks at the union without naming a member, so one comparison works
        // for all kinds.
        std::memcpy(words, &t.Type, sizeof words);
        EXPECT_EQ(t.TriggerType, c.kind) << "run type " << c.runType;
        EXPECT_EQ(words[0], c.w0) << "run type " << c.runType;
        EXPECT_EQ(words[1], c.w1) << "run type " << c.runType;
        EXPECT_EQ(words[2], c.w2) << "run type " << c.runType;
        // Start, end and repetition are written for every kind, the event kinds included.
        EXPECT_EQ(t.wStartHour, 10);
        EXPECT_EQ(t.wStartMinute, 30);
        EXPECT_EQ(t.wBeginMonth, 1);
        EXPECT_EQ(t.wBeginDay, 2);
        EXPECT_EQ(t.wBeginYear, 2035);
        EXPECT_EQ(t.wEndYear, 2036);
        // The comparison covers the whole flag word, so with repetition on it also shows that the
        // kill flag stays off.
        EXPECT_EQ(t.rgFlags, DWORD(TASK_TRIGGER_FLAG_HAS_END_DATE));
        EXPECT_EQ(t.MinutesInterval, 60u);
        EXPECT_EQ(t.MinutesDuration, 120u);
        EXPECT_EQ(t.wRandomMinutesInterval, 0);
        EXPECT_EQ(t.cbTriggerSize, 48);
    }
    // The months come straight from the argument: here all twelve bits, where the helper's default
    // would give January alone.
    EXPECT_EQ(Build(RUN_MONTHLYDATE, nullptr, nullptr, nullptr, 0, kMonthsEveryMonth)
                  .record.Type.MonthlyDate.rgfMonths, 0xFFF);
}

TEST(TriggerBuild, PeriodicityAndEndDate) {
    // Repetition has one fixed form, every 60 minutes for 120 minutes. The periodicity value just
    // switches it on, so 5 and -1 give the same record as 1.
    for (long p : {1L, 2L, 5L, -1L}) {
        const TASK_TRIGGER t = Build(RUN_DAILY, nullptr, nullptr, nullptr, p).record;
        EXPECT_EQ(t.MinutesInterval, 60u) << p;
        EXPECT_EQ(t.MinutesDuration, 120u) << p;
        EXPECT_EQ(t.rgFlags, 0u) << "the kill flag is never set";
    }
    TASK_TRIGGER t = Build(RUN_DAILY).record;
    EXPECT_EQ(t.MinutesInterval, 0u);
    EXPECT_EQ(t.MinutesDuration, 0u);

    // The end date comes with its flag: the fields alone do not make an end date in a task record.
    t = Build(RUN_DAILY, nullptr, nullptr, L"12/31/2012").record;
    EXPECT_EQ(t.wEndMonth, 12);
    EXPECT_EQ(t.wEndDay, 31);
    EXPECT_EQ(t.wEndYear, 2012);
    EXPECT_EQ(t.rgFlags, DWORD(TASK_TRIGGER_FLAG_HAS_END_DATE));
    EXPECT_EQ(t.wBeginYear, 2011) << "an end date without a start date starts today";

    // An end before the start is the service's to judge.
    EXPECT_TRUE(Build(RUN_DAILY, nullptr, L"1/1/2035", L"1/1/2020").ok());
}

TEST(TriggerBuild, EachDefaultComesFromTheOneReading) {
    // Defaults are chosen per text. Here the time is given and the date is not, so the date is
    // taken from kNow while the hour is not.
    TASK_TRIGGER t = Build(RUN_ONCE, L"10:30 PM").record;
    EXPECT_EQ(t.wStartHour, 10) << "no PM reading";
    EXPECT_EQ(t.wStartMinute, 30);
    EXPECT_EQ(t.wBeginYear, 2011);
    EXPECT_EQ(t.wBeginMonth, 3);
    EXPECT_EQ(t.wBeginDay, 7);

    // The other way round: the empty time falls back to 14:05, and the given date replaces all
    // three date fields.
    t = Build(RUN_ONCE, L"", L"6/15/2030").record;
    EXPECT_EQ(t.wStartHour, 14);
    EXPECT_EQ(t.wStartMinute, 5);
    EXPECT_EQ(t.wBeginMonth, 6);
    EXPECT_EQ(t.wBeginDay, 15);
    EXPECT_EQ(t.wBeginYear, 2030);
}

TEST(TriggerBuild, FirstFailingTextEndsTheBuild) {
    // The texts are checked in the order start time, start date, end date, and the fault names the
    // first that fails. In the second case all three are bad and StartTime is reported; with a
    // good time the same pair gives StartDate.
    struct {
        const wchar_t *time, *date, *end;
        TriggerTextFault fault;
    } cases[] = {
        {L"25:00", nullptr, nullptr, TriggerTextFault::StartTime},
        {L"25:00", L"13/1/2011", L"x", TriggerTextFault::StartTime},
        {L"10:30", L"13/1/2011", L"x", TriggerTextFault::StartDate},
        {nullptr, L"1/2/999", nullptr, TriggerTextFault::StartDate},
        {nullptr, nullptr, L"12/32/2012", TriggerTextFault::EndDate},
        {L"10", L"1/1/2030", nullptr, TriggerTextFault::StartTime},
    };
    for (const auto& c : cases) {
        // A weekly, periodic trigger has interval, day and repetition fields to fill, so a build
        // that returned its partly filled record would not compare equal to zeros.
        const BuiltTrigger built = Build(RUN_WEEKLY, c.time, c.date, c.end, PERIODIC);
        EXPECT_EQ(built.fault, c.fault);
        EXPECT_FALSE(built.ok());
        // Even the size field is 0 after a fault, so a caller has to ask ok() before using the
        // record.
        EXPECT_TRUE(SameRecord(built.record, TASK_TRIGGER{})) << "nothing half-built is handed out";
    }
}

}  // namespace
}  // namespace qsm
