// A Job's schedules against Wine's real Task Scheduler, through the registered module:
// indexes, adding, deleting and listing, checked in the stored job file.
#include <windows.h>
#include <mstask.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "schedule/trigger_description.h"
#include "tests/support/follow_triggers.h"
#include "tests/support/wine_tasks.h"

using namespace schedtest;
using qsm::Bstr;
using qsm::Variant;

namespace {

using JobSchedules = WineTasks;

// A variant of another type gives -1000, a value no test expects, so a wrong type fails the same
// comparison as a wrong number.
LONG IntegerOf(const Variant& v) { return V_VT(v.get()) == VT_I4 ? V_I4(v.get()) : -1000; }

// The minutes of the day at which a record starts, and the clock now.
int StartMinute(const TASK_TRIGGER& r) { return r.wStartHour * 60 + r.wStartMinute; }
// The result runs from 0 to 1439, 10:30 being 630, the same scale as StartMinute, so the two can
// be compared directly.
int NowMinute() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wHour * 60 + now.wMinute;
}

TEST_F(JobSchedules, IndexesOutsideOneToCountAreRejectedWithoutAnErrorObject) {
    auto job = Open({Record(TASK_TIME_TRIGGER_DAILY, 10, 1), Record(TASK_TIME_TRIGGER_DAILY, 10, 2),
                     Record(TASK_TIME_TRIGGER_DAILY, 10, 3)});
    ASSERT_TRUE(job);
    // 0, -1 and 4 lie outside the range 1 to 3. 65537 has 1 in its low sixteen bits, so an index
    // cut to a WORD before the check would pass as schedule 1.
    for (LONG index : {0L, -1L, 4L, 65536L + 1}) {
        // The error object belongs to the thread and outlives a call, so an older one is dropped
        // before TakeError is asked what these calls left.
        SetErrorInfo(0, nullptr);
        ComPtr<ISchedule> schedule;
        EXPECT_EQ(job->get_Schedule(index, &schedule), E_INVALIDARG) << index;
        EXPECT_EQ(job->EditSchedule(index, &schedule), E_INVALIDARG) << index;
        EXPECT_FALSE(schedule) << index;
        // Starting from -1 shows that a rejected call still writes 0 to its out.
        LONG deleted = -1;
        EXPECT_EQ(job->DeleteSchedule(index, &deleted), E_INVALIDARG) << index;
        EXPECT_EQ(deleted, 0) << index;
        EXPECT_EQ(TakeError(), L"(none)") << index;
    }
    EXPECT_EQ(Stored().size(), 3u);

    // Index 3 is the platform's trigger 2.
    Bstr start;
    auto third = ScheduleOf(job.Get(), 3);
    ASSERT_TRUE(third);
    ASSERT_EQ(third->get_StartTime(start.put()), S_OK);
    // Only the third record starts at 10:03, so the text tells which trigger the index reached.
    EXPECT_STREQ(start.get(), L"10:03 AM");
}

// A schedule object keeps no copy of the trigger's start time. The second object is made while the
// trigger still starts at 11:15, yet after the write through the first it reads 8:45.
TEST_F(JobSchedules, EveryCallHandsOutANewScheduleForTheSameTrigger) {
    auto job = Open({Record(TASK_TIME_TRIGGER_DAILY, 10, 1), Record(TASK_TIME_TRIGGER_ONCE, 11, 15)});
    ComPtr<ISchedule> first, second;
    ASSERT_EQ(job->get_Schedule(2, &first), S_OK);
    ASSERT_EQ(job->EditSchedule(2, &second), S_OK);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(first->put_StartTime(Bstr(L"8:45").get()), S_OK);
    Bstr start;
    ASSERT_EQ(second->get_StartTime(start.put()), S_OK);
    EXPECT_STREQ(start.get(), L"8:45 AM");
}

TEST_F(JobSchedules, GetSchedulesGivesOneOwnDescriptionPerTrigger) {
    // The end date fields count only together with the end date flag, so both are set. The start,
    // 10:30 on 6/15/2030, comes from Record's defaults, as the text expected at the end shows.
    const TASK_TRIGGER weekly = [] {
        TASK_TRIGGER r = Record(TASK_TIME_TRIGGER_WEEKLY);
        r.Type.Weekly.WeeksInterval = 2;
        r.Type.Weekly.rgfDaysOfTheWeek = TASK_SUNDAY | TASK_MONDAY;
        r.wEndYear = 2032, r.wEndMonth = 12, r.wEndDay = 31;
        r.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE;
        return r;
    }();
    auto job = Open({Record(TASK_TIME_TRIGGER_DAILY), weekly, Record(TASK_EVENT_TRIGGER_AT_LOGON)});
    Variant count, list;
    ASSERT_EQ(job->GetSchedules(count.get(), list.get()), S_OK);
    EXPECT_EQ(IntegerOf(count), 3);
    ASSERT_EQ(V_VT(list.get()), VT_ARRAY | VT_VARIANT);
    SAFEARRAY* array = V_ARRAY(list.get());
    ASSERT_TRUE(array);
    // If a bound call fails, its value stays -1 and the checks below fail, as they expect 0 and 2.
    LONG low = -1, high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    EXPECT_EQ(low, 0);
    // This one is an assertion because the loop uses the upper bound to index both the array and
    // the stored records.
    ASSERT_EQ(high, 2);

    const auto stored = Stored();
    for (LONG i = 0; i <= high; ++i) {
        Variant element;
        ASSERT_EQ(SafeArrayGetElement(array, &i, element.get()), S_OK);
        ASSERT_EQ(V_VT(element.get()), VT_BSTR) << i;
        const std::wstring text = qsm::TextOf(V_BSTR(element.get()));
        EXPECT_FALSE(text.empty()) << i;
        // Wine has no text of its own (E_NOTIMPL), so each element is the server's.
        EXPECT_EQ(text, qsm::DescribeTrigger(stored[size_t(i)])) << i;
    }
    // The array counts from 0 and schedules from 1, so element 1 is schedule 2, the weekly record.
    // The loop compares the server with its own DescribeTrigger; the literal text here also pins
    // down the wording.
    Variant second;
    LONG one = 1;
    SafeArrayGetElement(array, &one, second.get());
    EXPECT_EQ(Narrow(qsm::TextOf(V_BSTR(second.get()))),
              "At 10:30 AM every 2 weeks on SUNDAY | MONDAY, starting 6/15/2030, until 12/31/2032");
}

TEST_F(JobSchedules, DeletingTheLastTriggerLeavesNoSchedules) {
    auto job = Open({Record(TASK_TIME_TRIGGER_DAILY)});
    LONG deleted = -1;
    EXPECT_EQ(job->DeleteSchedule(1, &deleted), S_OK);
    EXPECT_EQ(deleted, 1);

    Variant count, list;
    // The list is given a value beforehand, so that a GetSchedules that cleared it or put an empty
    // array there would be noticed. Only the count is written when there are no triggers.
    V_VT(list.get()) = VT_I4;
    V_I4(list.get()) = 99;
    EXPECT_EQ(job->GetSchedules(count.get(), list.get()), S_OK);
    EXPECT_EQ(IntegerOf(count), 0);
    EXPECT_EQ(IntegerOf(list), 99) << "the list is left as it was";

    ComPtr<ISchedule> schedule;
    EXPECT_EQ(job->get_Schedule(1, &schedule), E_INVALIDARG);
    EXPECT_EQ(job->EditSchedule(1, &schedule), E_INVALIDARG);
    // The out still holds 1 from the deletion that worked, so the 0 below shows that the failing
    // call wrote it.
    EXPECT_EQ(job->DeleteSchedule(1, &deleted), E_INVALIDARG);
    EXPECT_EQ(deleted, 0);
}

TEST_F(JobSchedules, DeleteScheduleSavesTheTaskWithoutThatTrigger) {
    auto job = Open({Record(TASK_TIME_TRIGGER_DAILY, 10, 1), Record(TASK_TIME_TRIGGER_DAILY, 10, 2),
                     Record(TASK_TIME_TRIGGER_DAILY, 10, 3)});
    LONG deleted = -1;
    EXPECT_EQ(job->DeleteSchedule(2, &deleted), S_OK);
    // Index 2 was deleted and the out is 1: it tells that the deletion was done and does not
    // repeat the index.
    EXPECT_EQ(deleted, 1);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    // The start minutes serve as names for the triggers: of 1, 2 and 3 the middle one is gone, and
    // the others keep their order.
    EXPECT_EQ(stored[0].wStartMinute, 1);
    EXPECT_EQ(stored[1].wStartMinute, 3);
}

TEST_F(JobSchedules, AScheduleWhoseTriggerWasDeletedFailsWithTheServiceText) {
    auto job = Open({Record(TASK_TIME_TRIGGER_DAILY, 10, 1), Record(TASK_TIME_TRIGGER_DAILY, 10, 2)});
    // The schedule is taken before the deletion, so that the object outlives its trigger.
    auto second = ScheduleOf(job.Get(), 2);
    ASSERT_TRUE(second);
    LONG deleted = -1;
    ASSERT_EQ(job->DeleteSchedule(2, &deleted), S_OK);
    SetErrorInfo(0, nullptr);
    Bstr start;
    EXPECT_EQ(second->get_StartTime(start.put()), SCHED_E_TRIGGER_NOT_FOUND);
    EXPECT_EQ(TakeError(), L"A task's trigger is not found.\r\n");
    EXPECT_FALSE(start);
    // A setter fails like the getter, and the stored count below shows that it does not bring the
    // trigger back.
    EXPECT_EQ(second->SetDaysInterval(2), SCHED_E_TRIGGER_NOT_FOUND);
    EXPECT_EQ(Stored().size(), 1u);
}

// Wine's trigger objects are bound to an index: after a deletion the object of a later trigger
// reads the one that moved into its place, and a new trigger takes an index that was freed.
TEST_F(JobSchedules, SchedulesKeepToTheirTriggersWhenOthersAreDeletedAndAdded) {
    for (const auto& deletions : DeletionCases()) {
        // For deletions of 1 and then 2 the trace reads "deleting 1 2". It stays in force to the
        // end of the loop body, so a failure inside the shared helper names its case.
        std::string trace = "deleting";
        for (LONG index : deletions) trace.append(" ").append(std::to_string(index));
        SCOPED_TRACE(trace);
        // The helper gets the scheduler and two callbacks, one that opens a job holding given
        // records and one that reads back what is stored, so its steps do not depend on this
        // fixture.
        FollowSchedulesThroughDeletions(
            {scheduler.Get(), [&](const std::vector<TASK_TRIGGER>& t) { return Open(t); },
             [&] { return Stored(); }},
            deletions);
    }
}

TEST_F(JobSchedules, AddScheduleSavesADailyTriggerFromNow) {
    auto job = Open({Record(TASK_TIME_TRIGGER_DAILY, 10, 1), Record(TASK_TIME_TRIGGER_ONCE, 10, 2)});
    SYSTEMTIME today;
    GetLocalTime(&today);
    // The minute is read on both sides of the call because the clock may turn during it: from
    // 10:30 to 10:31, a start of 630 or 631 is right.
    const int before = NowMinute();
    Variant index;
    EXPECT_EQ(job->AddSchedule(index.get()), S_OK);
    const int after = NowMinute();
    EXPECT_EQ(IntegerOf(index), 3);
    EXPECT_EQ(Count(job.Get()), 3);

    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 3u);
    // The returned index 3 counts from 1, so the new record is element 2 of the stored ones.
    const TASK_TRIGGER& added = stored[2];
    EXPECT_EQ(added.TriggerType, TASK_TIME_TRIGGER_DAILY);
    EXPECT_EQ(added.Type.Daily.DaysInterval, 1);
    EXPECT_EQ(added.rgFlags, 0u) << "no end date, not disabled";
    // Both fields are unsigned, so a sum of 0 stands for no repetition at all.
    EXPECT_EQ(added.MinutesDuration + added.MinutesInterval, 0u);
    EXPECT_EQ(added.wBeginYear, today.wYear);
    EXPECT_EQ(added.wBeginMonth, today.wMonth);
    EXPECT_EQ(added.wBeginDay, today.wDay);
    EXPECT_TRUE(StartMinute(added) == before || StartMinute(added) == after) << Show(added);
}

TEST_F(JobSchedules, AddScheduleExWithNothingGivenIsAddSchedule) {
    auto job = Open({Record(TASK_TIME_TRIGGER_ONCE)});
    Variant plain, ex;
    // The two records can be equal only if both calls saw the same minute. If it turned in
    // between, a second pair is added and that one is compared.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int minute = NowMinute();
        ASSERT_EQ(job->AddSchedule(plain.get()), S_OK);
        ASSERT_EQ(job->AddScheduleEx(RUN_DAILY, Bstr(L"").get(), Bstr(L"").get(), nullptr,
                                     NON_PERIODIC, ex.get()), S_OK);
        if (NowMinute() == minute) break;  // both read the clock in the same minute
    }
    // The positions come from the returned indexes, as the number of attempts varies: 2 and 3
    // after one attempt, 4 and 5 after two. The stored count must equal the later index.
    const LONG a = IntegerOf(plain), b = IntegerOf(ex);
    EXPECT_EQ(b, a + 1);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), size_t(b));
    EXPECT_TRUE(Same(stored[size_t(a - 1)], stored[size_t(b - 1)]))
        << Show(stored[size_t(a - 1)]) << "\n" << Show(stored[size_t(b - 1)]);
}

TEST_F(JobSchedules, AddScheduleExBuildsTheRunTypeWithEveryMonth) {
    auto job = Open({Record(TASK_TIME_TRIGGER_DAILY)});
    Variant index;
    EXPECT_EQ(job->AddScheduleEx(RUN_MONTHLYDATE, Bstr(L"10:30:45").get(), Bstr(L"06/15/2030").get(),
                                 Bstr(L"12/31/2032").get(), PERIODIC, index.get()), S_OK);
    EXPECT_EQ(IntegerOf(index), 2);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    // Only what differs from Record's defaults is set. The seconds of 10:30:45 have no place in a
    // trigger record, so the start is plain 10:30.
    TASK_TRIGGER expected = Record(TASK_TIME_TRIGGER_MONTHLYDATE);
    // Days and months are bit masks: bit 0 is the first day of the month, and 0xFFF has the twelve
    // month bits set.
    expected.Type.MonthlyDate.rgfDays = 1;
    expected.Type.MonthlyDate.rgfMonths = 0xFFF;
    expected.wEndYear = 2032, expected.wEndMonth = 12, expected.wEndDay = 31;
    expected.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE;
    // PERIODIC on its own stands for a run every 60 minutes during 120 minutes.
    expected.MinutesInterval = 60, expected.MinutesDuration = 120;
    EXPECT_TRUE(Same(stored[1], expected)) << Show(stored[1]);

    // The new trigger is at the new index.
    Bstr start;
    auto schedule = ScheduleOf(job.Get(), 2);
    ASSERT_TRUE(schedule);
    ASSERT_EQ(schedule->get_StartTime(start.put()), S_OK);
    EXPECT_STREQ(start.get(), L"10:30 AM");
}

TEST_F(JobSchedules, AddScheduleExWithABadTextReportsItKeepsTheNewTriggerInMemoryAndSavesNothing) {
    auto job = Open({Record(TASK_TIME_TRIGGER_DAILY)});
    // Each case has one bad text: hour 25, month 13, then an end date of January 32 after a valid
    // time and start date.
    struct Case {
        const wchar_t *time, *date, *end;
    } cases[] = {{L"25:00", nullptr, nullptr}, {nullptr, L"13/1/2011", nullptr},
                 {L"10:00", L"1/2/2031", L"1/32/2031"}};
    LONG expectedCount = 1;
    for (const auto& c : cases) {
        SetErrorInfo(0, nullptr);
        Variant index;
        EXPECT_EQ(job->AddScheduleEx(RUN_WEEKLY, Bstr(c.time).get(), Bstr(c.date).get(),
                                     Bstr(c.end).get(), NON_PERIODIC, index.get()), E_INVALIDARG);
        EXPECT_EQ(TakeError(), L"Invalid parameter.\r\n");
        EXPECT_EQ(IntegerOf(index), 0);
        // EXPECT_EQ evaluates its arguments once, so the counter moves by one per case: 2, 3 and 4
        // in memory, while the stored count stays 1.
        EXPECT_EQ(Count(job.Get()), ++expectedCount) << "the created trigger stays in memory";
        EXPECT_EQ(Stored().size(), 1u) << "nothing is saved";
    }
}

}  // namespace
