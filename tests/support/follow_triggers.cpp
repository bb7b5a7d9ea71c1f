/*
 * Runs one deletion scenario against a Task Scheduler supplied by the caller and checks it with
 * gtest expectations. The numbers of the surviving schedules are tracked in `kept`, against which
 * both the Schedules and the stored records are compared. A followed trigger is recognised by its
 * start minute, which stays equal to its number, while the hour moves from 10 to 11 to 9 to show
 * which change arrived. Reading an error text takes the thread's error object, so a failure must
 * be checked before the next call.
 */
#include "tests/support/follow_triggers.h"

#include <oleauto.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "server/owners.h"
#include "tests/support/error_object.h"
#include "tests/support/wine_tasks.h"

namespace schedtest {
namespace {

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::Variant;

constexpr HRESULT kNotFound = SCHED_E_TRIGGER_NOT_FOUND;
constexpr LONG kUntouched = -77;

// Writes a fixed zero before the minute, which must therefore stay from 0 to 9: Clock(10, 2) gives
// 10:02, but a minute of 12 would give 10:012.
std::wstring Clock(int hour, int minute) {
    std::wostringstream text;
    text << hour << L":0" << minute;
    return text.str();
}

std::wstring Shown(int hour, int minute) { return Clock(hour, minute) + L" AM"; }

std::wstring ErrorText() { return TakeErrorDescription().value_or(L"(none)"); }

// Schedule k (1 to 3) stands for the trigger that started at 10:0k.
void ExpectReads(ISchedule* schedule, int k, int hour, const char* when) {
    Bstr start;
    ASSERT_EQ(schedule->get_StartTime(start.put()), S_OK) << "schedule " << k << " " << when;
    EXPECT_EQ(qsm::TextOf(start.get()), Shown(hour, k)) << "schedule " << k << " " << when;
}

void ExpectChanges(ISchedule* schedule, int k, int hour, const char* when) {
    EXPECT_EQ(schedule->put_StartTime(Bstr(Clock(hour, k)).get()), S_OK) << "schedule " << k << " " << when;
    ExpectReads(schedule, k, hour, when);
}

// A Schedule whose trigger was deleted answers that it is gone, reported, and changes nothing.
void ExpectGone(ISchedule* schedule, int k, const char* when) {
    // Clears an error object left by an earlier call, so that the text checked below can come from
    // get_StartTime alone.
    SetErrorInfo(0, nullptr);
    Bstr start;
    EXPECT_EQ(schedule->get_StartTime(start.put()), kNotFound) << "schedule " << k << " " << when;
    EXPECT_EQ(ErrorText(), SystemText(DWORD(kNotFound))) << "schedule " << k << " " << when;
    EXPECT_FALSE(start) << "schedule " << k << " " << when;
    EXPECT_EQ(schedule->put_StartTime(Bstr(L"9:45").get()), kNotFound) << "schedule " << k << " " << when;
    EXPECT_EQ(ErrorText(), SystemText(DWORD(kNotFound))) << "schedule " << k << " " << when;
    Variant days;
    // The variant starts with a marker value, which shows whether the failing GetDaysInterval
    // wrote a number into it.
    V_VT(days.get()) = VT_I4;
    V_I4(days.get()) = kUntouched;
    EXPECT_EQ(schedule->GetDaysInterval(days.get()), kNotFound) << "schedule " << k << " " << when;
    EXPECT_EQ(V_I4(days.get()), kUntouched) << "schedule " << k << " " << when;
}

std::string Starts(const std::vector<TASK_TRIGGER>& records) {
    std::ostringstream out;
    for (const TASK_TRIGGER& r : records) out << " " << r.wStartHour << ":" << r.wStartMinute;
    return out.str();
}

}  // namespace

TASK_TRIGGER DailyAt(WORD hour, WORD minute) { return Record(TASK_TIME_TRIGGER_DAILY, hour, minute); }

const std::vector<std::vector<LONG>>& DeletionCases() {
    // Each number is an index at the moment of its deletion. In {2, 1}, index 2 removes 10:02 and
    // index 1 then removes 10:01, leaving 10:03.
    static const std::vector<std::vector<LONG>> cases = {{1}, {2}, {3}, {2, 1}};
    return cases;
}

void FollowSchedulesThroughDeletions(const TaskUnderTest& task, const std::vector<LONG>& deletions) {
    ComPtr<IJob> job = task.open({DailyAt(10, 1), DailyAt(10, 2), DailyAt(10, 3)});
    ASSERT_TRUE(job);
    ComPtr<ISchedule> schedules[3];
    ASSERT_EQ(job->get_Schedule(1, &schedules[0]), S_OK);
    ASSERT_EQ(job->EditSchedule(2, &schedules[1]), S_OK);
    ASSERT_EQ(job->get_Schedule(3, &schedules[2]), S_OK);

    std::vector<int> kept = {1, 2, 3};  // the schedules whose triggers remain, in the task's order
    for (LONG index : deletions) {
        LONG done = -1;
        ASSERT_EQ(job->DeleteSchedule(index, &done), S_OK) << "deleting " << index;
        ASSERT_EQ(done, 1);
        // Mirrors the deletion with a 1-based index: from 1, 2, 3, index 2 erases position 1 and
        // leaves 1, 3. The asserts above end the case before a refused index reaches erase.
        kept.erase(kept.begin() + (index - 1));
    }
    const auto isKept = [&](int k) { return std::find(kept.begin(), kept.end(), k) != kept.end(); };

    // The new trigger takes an index that a deleted trigger, or a moved one, had before.
    Variant added;
    ASSERT_EQ(job->AddSchedule(added.get()), S_OK);
    for (int k = 1; k <= 3; ++k) {
        if (isKept(k)) {
            ExpectReads(schedules[k - 1].Get(), k, 10, "after AddSchedule");
            ExpectChanges(schedules[k - 1].Get(), k, 11, "after AddSchedule");
        } else {
            ExpectGone(schedules[k - 1].Get(), k, "after AddSchedule");
        }
    }

    Variant once;
    ASSERT_EQ(job->AddScheduleEx(RUN_ONCE, Bstr(L"12:00").get(), Bstr(L"1/1/2035").get(), nullptr,
                                 NON_PERIODIC, once.get()), S_OK);
    // Read before this case calls SaveTask, so hour 11 must already have reached the stored task.
    // Two additions follow the survivors: deleting {2} keeps 2, so 4 are expected.
    auto stored = task.stored();
    ASSERT_EQ(stored.size(), kept.size() + 2) << Starts(stored);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(stored[i].wStartHour, 11) << "trigger " << i << ":" << Starts(stored);
        EXPECT_EQ(stored[i].wStartMinute, kept[i]) << "trigger " << i << ":" << Starts(stored);
    }
    // Copies, because `stored` is assigned again after SaveTask. `daily` then gives the expected
    // start of the trigger from AddSchedule, for which this case sets no time.
    const TASK_TRIGGER daily = stored[kept.size()], onceOnly = stored[kept.size() + 1];
    EXPECT_EQ(onceOnly.TriggerType, TASK_TIME_TRIGGER_ONCE);
    EXPECT_EQ(onceOnly.wStartHour, 12);

    // The Schedules need nothing more of their Job.
    job.Reset();
    for (int k = 1; k <= 3; ++k) {
        if (isKept(k)) {
            ExpectReads(schedules[k - 1].Get(), k, 11, "after AddScheduleEx");
            ExpectChanges(schedules[k - 1].Get(), k, 9, "after the Job was released");
        } else {
            ExpectGone(schedules[k - 1].Get(), k, "after the Job was released");
        }
    }
    // The save goes through the scheduler because the Job pointer is already reset. The records
    // read next must show the hour 9 set since then.
    ASSERT_EQ(task.scheduler->SaveTask(), S_OK);
    stored = task.stored();
    ASSERT_EQ(stored.size(), kept.size() + 2) << Starts(stored);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(stored[i].wStartHour, 9) << "trigger " << i << ":" << Starts(stored);
        EXPECT_EQ(stored[i].wStartMinute, kept[i]) << "trigger " << i << ":" << Starts(stored);
    }
    EXPECT_EQ(stored[kept.size()].wStartHour * 60 + stored[kept.size()].wStartMinute,
              daily.wStartHour * 60 + daily.wStartMinute) << "the added trigger is unchanged";
    EXPECT_EQ(stored[kept.size() + 1].wStartHour, 12) << "the added trigger is unchanged";
}

}  // namespace schedtest
