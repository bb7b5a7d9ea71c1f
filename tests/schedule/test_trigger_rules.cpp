// The record rules of a trigger change and the server's own trigger descriptions, as pure
// functions: the cases the platform hides (it drops the random delay, for one).
#include <windows.h>
#include <mstask.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "schedule/trigger_change.h"
#include "schedule/trigger_description.h"
#include "schedule/trigger_tables.h"

namespace {

using qsm::ChangeOutcome;
using qsm::TriggerChange;

// Tests two functions that work on plain trigger records: one applies a change to a record in
// place and reports an outcome, the other describes a record as an English sentence. The cases
// start from this daily 10:30 record and edit a copy of it. A change is judged by comparing the
// whole record with the expected one, so a field altered by mistake fails the case too. The last
// test joins the two sides: the day that a change writes must be the day that the description
// tells.
TASK_TRIGGER Daily() {
    // Zeroing first matters, because the records are later compared byte by byte, unused fields
    // included.
    TASK_TRIGGER r{};
    r.cbTriggerSize = sizeof r;
    r.wBeginYear = 2011, r.wBeginMonth = 3, r.wBeginDay = 7;
    r.wStartHour = 10, r.wStartMinute = 30;
    r.TriggerType = TASK_TIME_TRIGGER_DAILY;
    r.Type.Daily.DaysInterval = 1;
    return r;
}

// Works on its own copy, so the record passed in stays as it was and can serve as the starting
// point again.
TASK_TRIGGER With(TASK_TRIGGER r, const std::function<void(TASK_TRIGGER&)>& edit) {
    edit(r);
    return r;
}

TEST(TriggerChange, RulesThePlatformDoesNotShow) {
    // Stands for no difference at all: the record must come out with the same bytes it went in
    // with.
    const auto keep = [](TASK_TRIGGER&) {};
    struct Case {
        const char* what;
        TASK_TRIGGER before;
        TriggerChange change;
        // Kept apart from the record because the two can differ: an absent start time answers
        // Write although no byte changes, while a weekday of -1 answers Nothing.
        ChangeOutcome outcome;
        // Applied to the starting record, not to the result, so it has to name the full set of
        // differences that the change may make.
        std::function<void(TASK_TRIGGER&)> after;
    } cases[] = {
        {"idle drops the random delay", With(Daily(), [](TASK_TRIGGER& r) { r.wRandomMinutesInterval = 33; }),
         TriggerChange::Kind(RUN_ON_IDLE), ChangeOutcome::Write,
         [](TASK_TRIGGER& r) { r.TriggerType = TASK_EVENT_TRIGGER_ON_IDLE, r.wRandomMinutesInterval = 0; }},
        {"logon keeps the random delay", With(Daily(), [](TASK_TRIGGER& r) { r.wRandomMinutesInterval = 33; }),
         TriggerChange::Kind(RUN_AT_LOGON), ChangeOutcome::Write,
         [](TASK_TRIGGER& r) { r.TriggerType = TASK_EVENT_TRIGGER_AT_LOGON; }},
        {"a week outside the table is written as week 0", Daily(),
         TriggerChange::MonthlyDow(5, MONDAY, L"MAY"), ChangeOutcome::Write,
         [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_MONTHLYDOW;
             // Run weeks go from 0 to 4, so 5 has no counterpart. The 0 has to be written: this
             // field shares its bytes with the daily interval, which holds 1 in the starting
             // record.
             r.Type.MonthlyDOW.wWhichWeek = 0;
             r.Type.MonthlyDOW.rgfDaysOfTheWeek = TASK_MONDAY;
             r.Type.MonthlyDOW.rgfMonths = TASK_MAY;
         }},
        {"a weekday outside 0 to 6 changes nothing", Daily(),
         TriggerChange::MonthlyDow(FIRST_WEEK, -1, L"MAY"), ChangeOutcome::Nothing, keep},
        {"day 32 sets the top bit", Daily(), TriggerChange::MonthlyDate(32, L"JUNE"), ChangeOutcome::Write,
         [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_MONTHLYDATE;
             // Day n sets bit n - 1, so 32 gives bit 31.
             r.Type.MonthlyDate.rgfDays = 0x80000000;
             r.Type.MonthlyDate.rgfMonths = TASK_JUNE;
         }},
        {"day 33 runs on no day", Daily(), TriggerChange::MonthlyDate(33, nullptr), ChangeOutcome::Write,
         [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_MONTHLYDATE;
             // Bit 32 does not exist in this field, so the day set comes out empty and the change
             // is still written.
             r.Type.MonthlyDate.rgfDays = 0;
             // The month text is null here, which parses as an empty set and does not keep earlier
             // months.
             r.Type.MonthlyDate.rgfMonths = 0;
         }},
        {"an absent start time writes the record unchanged", Daily(), TriggerChange::StartTimeText(nullptr),
         ChangeOutcome::Write, keep},
        {"an absent start date is rejected", Daily(), TriggerChange::StartDateText(nullptr),
         ChangeOutcome::RejectedText, keep},
        {"an absent end date removes the end date",
         With(Daily(), [](TASK_TRIGGER& r) { r.rgFlags = 0xFF; }), TriggerChange::EndDateText(nullptr),
         ChangeOutcome::Write, [](TASK_TRIGGER& r) { r.rgFlags = TASK_TRIGGER_FLAG_KILL_AT_DURATION_END; }},
        {"a repeat flag other than 1 clears every flag but the end date",
         With(Daily(), [](TASK_TRIGGER& r) { r.rgFlags = 0xFF; }), TriggerChange::Repetition(30, 10, 2),
         ChangeOutcome::Write,
         [](TASK_TRIGGER& r) {
             // The duration is the first argument and the interval the second.
             r.MinutesDuration = 30, r.MinutesInterval = 10;
             // Of 0xFF just 0x1 is left, so the disabled bit 0x4 goes along with the kill bit 0x2.
             // Removing the end date works the other way round and leaves the kill bit alone.
             r.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE;
         }},
        {"the weeks interval keeps its low 16 bits", Daily(), TriggerChange::Weekly(0x10002, L"SUNDAY"),
         ChangeOutcome::Write,
         [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
             // 0x10002 is 65538; without its upper half it is 2.
             r.Type.Weekly.WeeksInterval = 2;
             r.Type.Weekly.rgfDaysOfTheWeek = TASK_SUNDAY;
         }},
    };
    for (const auto& c : cases) {
        // The change works in place, so it gets a copy and the starting record remains for
        // building the expectation.
        TASK_TRIGGER record = c.before;
        // Cast to int so that a failure prints the outcomes as plain numbers.
        EXPECT_EQ(int(qsm::ChangeTriggerRecord(record, c.change)), int(c.outcome)) << c.what;
        const TASK_TRIGGER expected = With(c.before, c.after);
        // Compared for the rejected and the empty outcomes as well: a change that is not to be
        // written must leave the record alone.
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0) << c.what;
    }
}

TEST(TriggerDescription, TellsKindIntervalDaysMonthsDatesAndRepetition) {
    struct Case {
        TASK_TRIGGER record;
        const wchar_t* text;
    } cases[] = {
        {With(Daily(), [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
             // An interval above 1 is told as a number, while 1 gives plain "every week" in a
             // later case.
             r.Type.Weekly.WeeksInterval = 2;
             r.Type.Weekly.rgfDaysOfTheWeek = TASK_MONDAY | TASK_FRIDAY;
             r.wEndYear = 2012, r.wEndMonth = 12, r.wEndDay = 31;
             r.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE;
         }),
         L"At 10:30 AM every 2 weeks on MONDAY | FRIDAY, starting 3/7/2011, until 12/31/2012"},
        {Daily(), L"At 10:30 AM every day, starting 3/7/2011"},
        {With(Daily(), [](TASK_TRIGGER& r) {
             r.Type.Daily.DaysInterval = 3;
             // Hour 0 is told on the twelve-hour clock, as 12:05 AM.
             r.wStartHour = 0, r.wStartMinute = 5;
             r.wEndYear = 2012, r.wEndMonth = 1, r.wEndDay = 1;  // no flag: no end date
             r.MinutesInterval = 60, r.MinutesDuration = 120;
             // The kill flag adds a clause to the repetition, and the disabled flag adds the word
             // in brackets at the end.
             r.rgFlags = TASK_TRIGGER_FLAG_KILL_AT_DURATION_END | TASK_TRIGGER_FLAG_DISABLED;
         }),
         L"At 12:05 AM every 3 days, starting 3/7/2011, repeating every 60 minutes for 120 minutes, "
         L"stopping a run still going at its end (disabled)"},
        {With(Daily(), [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
             r.Type.Weekly.WeeksInterval = 1;
             // An empty day set is spelled out as "on no day" instead of leaving a gap in the
             // sentence.
             r.Type.Weekly.rgfDaysOfTheWeek = 0;
         }),
         L"At 10:30 AM every week on no day, starting 3/7/2011"},
        {With(Daily(), [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_MONTHLYDATE;
             // Bits 0 and 14 are days 1 and 15. Bit 31 would be a day 32 and is left out of the
             // list.
             r.Type.MonthlyDate.rgfDays = 1 | (1 << 14) | 0x80000000;
             r.Type.MonthlyDate.rgfMonths = TASK_JANUARY | TASK_JULY;
         }),
         L"At 10:30 AM on days 1, 15 of JANUARY | JULY, starting 3/7/2011"},
        {With(Daily(), [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_MONTHLYDATE;
             r.Type.MonthlyDate.rgfDays = 1;
             // A full set of months is shortened to "every month"; the names are listed for a
             // partial set such as January and July.
             r.Type.MonthlyDate.rgfMonths = 0xFFF;
         }),
         L"At 10:30 AM on day 1 of every month, starting 3/7/2011"},
        {With(Daily(), [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_MONTHLYDOW;
             r.Type.MonthlyDOW.wWhichWeek = TASK_LAST_WEEK;
             r.Type.MonthlyDOW.rgfDaysOfTheWeek = TASK_FRIDAY;
             r.Type.MonthlyDOW.rgfMonths = 0xFFF;
         }),
         L"At 10:30 AM on the last FRIDAY of every month, starting 3/7/2011"},
        {With(Daily(), [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_MONTHLYDOW;
             // A week outside 1 to 5 has no word such as "last", so the sentence is turned round
             // and gives its number: "of week 0".
             r.Type.MonthlyDOW.wWhichWeek = 0;
             r.Type.MonthlyDOW.rgfDaysOfTheWeek = TASK_SUNDAY | TASK_SATURDAY;
             r.Type.MonthlyDOW.rgfMonths = 0;
         }),
         L"At 10:30 AM on SUNDAY | SATURDAY of week 0 of no month, starting 3/7/2011"},
        {With(Daily(), [](TASK_TRIGGER& r) { r.TriggerType = TASK_TIME_TRIGGER_ONCE; }),
         L"At 10:30 AM once, on 3/7/2011"},
        {With(Daily(), [](TASK_TRIGGER& r) { r.TriggerType = TASK_EVENT_TRIGGER_AT_SYSTEMSTART; }),
         L"At system start, starting 3/7/2011"},
        {With(Daily(), [](TASK_TRIGGER& r) { r.TriggerType = TASK_EVENT_TRIGGER_AT_LOGON; }),
         L"At logon, starting 3/7/2011"},
        {With(Daily(), [](TASK_TRIGGER& r) { r.TriggerType = TASK_EVENT_TRIGGER_ON_IDLE; }),
         L"When the computer is idle, starting 3/7/2011"},
        {With(Daily(), [](TASK_TRIGGER& r) { r.wRandomMinutesInterval = 15; }),
         L"At 10:30 AM every day, starting 3/7/2011, delayed at random by up to 15 minutes"},
        {With(Daily(), [](TASK_TRIGGER& r) { r.TriggerType = TASK_TRIGGER_TYPE(8); }),
         L"At 10:30 AM, trigger of unknown kind 8, starting 3/7/2011"},
    };
    // The event kinds are told without a clock time, because the event starts them, yet their
    // start date is still given. A kind outside the enumeration gets a sentence with its number,
    // so any record can be described.
    for (const auto& c : cases) EXPECT_EQ(qsm::DescribeTrigger(c.record), c.text);
}

// The description tells the day GetMonthlyDateInfo reads for every day the setter can be given:
// 32 writes the bit above day 31, which both read as no day; 33 writes no bit.
TEST(TriggerDescription, TellsTheDayOfMonthTheGetterReads) {
    for (long day = 1; day <= 33; ++day) {
        // A fresh record on each pass, so no bit of the previous day is left over.
        TASK_TRIGGER record = Daily();
        ASSERT_EQ(qsm::ChangeTriggerRecord(record, TriggerChange::MonthlyDate(day, L"JUNE")), ChangeOutcome::Write);
        // Empty when none of the bits for days 1 to 31 is set; the expected wording is built from
        // this result.
        const auto read = qsm::DayOfMonthOfBits(record.Type.MonthlyDate.rgfDays);
        const std::wstring told = read ? L"on day " + std::to_wstring(*read) : L"on no day";
        EXPECT_EQ(qsm::DescribeTrigger(record), L"At 10:30 AM " + told + L" of JUNE, starting 3/7/2011")
            << "day " << day;
        // Fixes the answer independently of both functions. Without it they could agree on a wrong
        // day and the comparison above would still pass.
        EXPECT_EQ(read.has_value(), day <= 31) << "day " << day;
    }
}

}  // namespace
