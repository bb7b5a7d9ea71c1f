// Schedules follow their triggers through deletions against the in-memory task service, whose
// trigger objects are bound to an index as Wine's are: the shared case with nothing left
// behind, and every Schedule member on a trigger that was deleted.
#include <windows.h>
#include <mstask.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scheduler/job_scheduler.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/error_object.h"
#include "tests/support/follow_triggers.h"
#include "tests/support/in_memory_service.h"

namespace {

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::Variant;
using schedtest::DailyAt;

// Runs real schedule objects against a task service held in memory and looks at what is stored
// afterwards. A test puts a task with given triggers into the service, opens it as a job through
// the scheduler and takes schedules from the job by index. One test follows schedules through
// lists of deletions and then counts the references left. The other calls the interface members on
// a schedule whose trigger is gone and compares the stored triggers before and after.
constexpr wchar_t kTask[] = L"follow_triggers";
// Lies outside the run types used here, so a member that writes a real result over it is noticed.
constexpr LONG kUntouched = -77;

class FollowTriggers : public ComTest {
protected:
    void SetUp() override {
        // A fatal assertion here keeps the test body from running with a null scheduler.
        ASSERT_EQ(qsm::JobScheduler::New(scheduler.GetAddressOf()), S_OK);
    }

    // Puts a task with just these triggers under the one fixed name and opens it for editing. A
    // failure is recorded but does not stop the test, and the job is then null, so a caller should
    // test the pointer before using it.
    ComPtr<IJob> Open(const std::vector<TASK_TRIGGER>& triggers) {
        qsm::support::StoredTask task;
        task.triggers = triggers;
        service->Put(kTask, task);
        ComPtr<IJob> job;
        EXPECT_EQ(scheduler->EditTask(Bstr(kTask).get(), &job), S_OK);
        return job;
    }
    // Returns a copy, so a result taken earlier keeps its contents when the service changes later.
    // The task must have been put there by Open, since the result of the search is used without a
    // test.
    std::vector<TASK_TRIGGER> Stored() { return service->Find(kTask)->triggers; }

    // Declared ahead of the scheduler and therefore destroyed after it: a scheduler that is still
    // held lets go of its objects while the service exists.
    qsm::support::InMemoryService service;
    ComPtr<IJobScheduler> scheduler;
};

TEST_F(FollowTriggers, SchedulesKeepToTheirTriggersAndLeaveNothingBehind) {
    for (const auto& deletions : schedtest::DeletionCases()) {
        std::string name = "deleting";
        // The list of deleted indexes becomes the trace text, so a failure inside the shared
        // routine tells which case it belongs to.
        for (LONG index : deletions) name.append(" ").append(std::to_string(index));
        SCOPED_TRACE(name);
        // The shared routine gets the scheduler, a way to open a job with given triggers and a way
        // to read the stored ones, so it needs to know nothing about this service.
        schedtest::FollowSchedulesThroughDeletions(
            {scheduler.Get(), [&](const std::vector<TASK_TRIGGER>& t) { return Open(t); },
             [&] { return Stored(); }},
            deletions);
    }
    // The fixture's own reference has to go before the count. Otherwise a reference kept alive
    // through the scheduler could not be told from a leaked one.
    scheduler.Reset();
    EXPECT_EQ(service->LiveReferences(), 0);
}

// What a member hands back; each out starts with a value the member must leave alone.
struct Outs {
    TaskRunType type = TaskRunType(kUntouched);
    Bstr text;
    Variant v[3];
    // The variants get a type as well as a value, so a member that merely clears its output to
    // empty on failure is caught too.
    Outs() {
        for (auto& x : v) {
            V_VT(x.get()) = VT_I4;
            V_I4(x.get()) = kUntouched;
        }
    }
    bool Untouched() const {
        for (const auto& x : v)
            if (V_VT(x.get()) != VT_I4 || V_I4(x.get()) != kUntouched) return false;
        // The text starts out null, so any string handed back counts as a change.
        return type == kUntouched && !text;
    }
};

using Member = std::pair<const char*, std::function<HRESULT(ISchedule*, Outs&)>>;

// The getters write into the outs, and the setters ignore them. The setters get usable arguments,
// so that a refusal points to the missing trigger and not to bad input. The start time without
// text matters because on a live trigger it rewrites the record unchanged; comparing stored
// triggers could not reveal it, only the returned code does. A new interface member needs a row
// here to be covered.
const Member kMembers[] = {
    {"ScheduleType get", [](ISchedule* s, Outs& o) { return s->get_ScheduleType(&o.type); }},
    {"StartTime get", [](ISchedule* s, Outs& o) { return s->get_StartTime(o.text.put()); }},
    {"StartDate get", [](ISchedule* s, Outs& o) { return s->get_StartDate(o.text.put()); }},
    {"EndDate get", [](ISchedule* s, Outs& o) { return s->get_EndDate(o.text.put()); }},
    {"GetDaysInterval", [](ISchedule* s, Outs& o) { return s->GetDaysInterval(o.v[0].get()); }},
    {"GetWeekInfo", [](ISchedule* s, Outs& o) { return s->GetWeekInfo(o.v[0].get(), o.v[1].get()); }},
    {"GetMonthlyDateInfo", [](ISchedule* s, Outs& o) { return s->GetMonthlyDateInfo(o.v[0].get(), o.v[1].get()); }},
    {"GetMonthlyDOWInfo",
     [](ISchedule* s, Outs& o) { return s->GetMonthlyDOWInfo(o.v[0].get(), o.v[1].get(), o.v[2].get()); }},
    {"GetRepeatTask",
     [](ISchedule* s, Outs& o) { return s->GetRepeatTask(o.v[0].get(), o.v[1].get(), o.v[2].get()); }},
    {"ScheduleType put", [](ISchedule* s, Outs&) { return s->put_ScheduleType(RUN_AT_LOGON); }},
    {"StartTime put", [](ISchedule* s, Outs&) { return s->put_StartTime(Bstr(L"7:15").get()); }},
    {"StartTime put, no text", [](ISchedule* s, Outs&) { return s->put_StartTime(nullptr); }},
    {"StartDate put", [](ISchedule* s, Outs&) { return s->put_StartDate(Bstr(L"4/1/2031").get()); }},
    {"EndDate put", [](ISchedule* s, Outs&) { return s->put_EndDate(Bstr(L"4/1/2032").get()); }},
    {"SetDaysInterval", [](ISchedule* s, Outs&) { return s->SetDaysInterval(5); }},
    {"SetWeekInfo", [](ISchedule* s, Outs&) { return s->SetWeekInfo(1, Bstr(L"TUESDAY").get()); }},
    {"SetMonthlyDateInfo", [](ISchedule* s, Outs&) { return s->SetMonthlyDateInfo(3, Bstr(L"MAY").get()); }},
    {"SetMonthlyDOWInfo", [](ISchedule* s, Outs&) { return s->SetMonthlyDOWInfo(SECOND_WEEK, SUNDAY, Bstr(L"MAY").get()); }},
    {"SetRepeatTask", [](ISchedule* s, Outs&) { return s->SetRepeatTask(30, 5, KILL_JOB_AT_DURATION_END); }},
};

// The last trigger is deleted and a new one takes its index: the platform's trigger object of
// the Schedule would now read and change the new trigger.
TEST_F(FollowTriggers, EveryMemberOfAScheduleWhoseTriggerWasDeletedAnswersNotFoundAndChangesNothing) {
    auto job = Open({DailyAt(10, 1), DailyAt(10, 2), DailyAt(10, 3)});
    ASSERT_TRUE(job);
    ComPtr<ISchedule> gone;
    // Taken while the third trigger still exists; indexes count from 1.
    ASSERT_EQ(job->get_Schedule(3, &gone), S_OK);
    LONG done = -1;
    ASSERT_EQ(job->DeleteSchedule(3, &done), S_OK);
    Variant index;
    ASSERT_EQ(job->AddSchedule(index.get()), S_OK);
    // The test depends on this: the new trigger must sit at the index of the deleted one. At
    // another index a schedule that still went by its number would hit nothing, and the fault
    // would stay hidden.
    ASSERT_EQ(V_I4(index.get()), 3);
    const auto before = Stored();

    for (const auto& [name, call] : kMembers) {
        Outs outs;
        // Clears the error object of the thread, so one left by the previous member cannot pass
        // for this one's.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(ULONG(call(gone.Get(), outs)), ULONG(SCHED_E_TRIGGER_NOT_FOUND)) << name;
        ErrorObject error;
        EXPECT_TRUE(TakeErrorObject(error)) << name;
        // The description must be the system's text for the same code, so the error object and the
        // returned value tell one story.
        EXPECT_EQ(error.description, SystemText(DWORD(SCHED_E_TRIGGER_NOT_FOUND))) << name;
        EXPECT_TRUE(outs.Untouched()) << name;
    }
    // Saving first gives a change still held in the open task the chance to reach the store before
    // the comparison.
    ASSERT_EQ(scheduler->SaveTask(), S_OK);
    const auto after = Stored();
    // The sizes must agree before the bytes are compared, because the length below is taken from
    // one vector and applied to both.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(TASK_TRIGGER)), 0)
        << "a trigger changed";
}

}  // namespace
