// The JobScheduler core over the in-memory task service: every platform call failed in turn,
// the stored trigger, names in use, target texts, the current task and the name limit.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "QuarnelScheduleMgr.h"
#include "scheduler/job_scheduler.h"
#include "server/failure.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/expect_reported.h"
#include "tests/support/in_memory_service.h"
#include "tests/support/error_object.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::support::FaultSite;
using qsm::support::InMemoryService;
using qsm::support::StoredTask;

namespace {

// The comment is the mark by which the tests tell a stored task from an edited copy. The single
// trigger matters to the name-in-use test, which adds a second one and expects both to survive.
StoredTask TaskWithComment(const std::wstring& comment) {
    StoredTask task;
    task.comment = comment;
    task.application = L"C:\\tools\\report.exe";
    task.triggers.push_back(qsm::support::DailyTrigger(2030, 6, 15, 10, 30));
    return task;
}

// Without a computer no name is put, and connecting then makes no SetTargetComputer call. The
// checks are EXPECT because a fatal gtest assertion cannot be used in a function that returns a
// value.
ComPtr<IJobScheduler> NewScheduler(const wchar_t* computer = nullptr) {
    ComPtr<IJobScheduler> scheduler;
    EXPECT_EQ(qsm::JobScheduler::New(scheduler.GetAddressOf()), S_OK);
    // Tests the pointer, not the text: an empty name is still put, and the target test expects it
    // to become two bare backslashes.
    if (computer) {
        EXPECT_EQ(scheduler->put_ComputerName(Bstr(computer).get()), S_OK);
    }
    return scheduler;
}

// Any Job already held in job is released before the call writes its pointer there. The temporary
// Bstr lives to the end of the full expression, so the name stays valid through the call.
HRESULT Edit(IJobScheduler* scheduler, const wchar_t* name, ComPtr<IJob>& job) {
    return scheduler->EditTask(Bstr(name).get(), job.ReleaseAndGetAddressOf());
}

// Reads the Job's own copy of the task, which can differ from the stored record until a save.
std::wstring CommentOf(IJob* job) {
    Bstr text;
    EXPECT_EQ(job->get_Comment(text.put()), S_OK);
    return qsm::TextOf(text.get());
}

class SchedulerCore : public ComTest {
protected:
    // COM keeps the error object per thread, so one left by an earlier test could otherwise pass
    // as this test's report.
    void SetUp() override {
        SetErrorInfo(0, nullptr);
    }

};

// One member under test: what is stored before it runs, the call, and what must hold when
// the call failed.
struct Scenario {
    const wchar_t* name;
    // Runs on a new service both when the calls are recorded and before each fault, so both runs
    // start from the same stored tasks.
    std::function<void(InMemoryService&)> arrange;
    // Also gets the service because the SaveTask entry must clear the calls of its own preparation
    // before the member runs.
    std::function<HRESULT(IJobScheduler*, InMemoryService&)> act;
    // Runs while the scheduler is still alive and looks at the service's stored tasks, not at a
    // Job.
    std::function<void(InMemoryService&)> nothingStored;
};

// The order matters: SitesCoverTheMembersPlatformCalls picks the entries by index, 0 for AddTask
// up to 3 for SaveTask.
std::vector<Scenario> Scenarios() {
    return {
        {L"AddTask", [](InMemoryService&) {},
         [](IJobScheduler* s, InMemoryService&) { return s->AddTask(Bstr(L"core_new").get()); },
         [](InMemoryService& service) { EXPECT_FALSE(service->Has(L"core_new")); }},
        {L"EditTask",
         [](InMemoryService& service) { service->Put(L"core_edit", TaskWithComment(L"old")); },
         [](IJobScheduler* s, InMemoryService&) {
             // Starts null, so the check after a failure shows that no pointer was handed out.
             IJob* job = nullptr;
             const HRESULT hr = s->EditTask(Bstr(L"core_edit").get(), &job);
             if (FAILED(hr)) {
                 EXPECT_EQ(job, nullptr);
             }
             // On success the caller owns one reference. Keeping it would leave the live reference
             // count above zero at the end of the run.
             if (job) job->Release();
             return hr;
         },
         [](InMemoryService& service) { EXPECT_EQ(service->Find(L"core_edit")->comment, L"old"); }},
        {L"Job",
         [](InMemoryService& service) { service->Put(L"core_edit", TaskWithComment(L"old")); },
         [](IJobScheduler* s, InMemoryService&) {
             // The same steps as for EditTask, through the property: both members open a stored
             // task and hand out a Job.
             IJob* job = nullptr;
             const HRESULT hr = s->get_Job(Bstr(L"core_edit").get(), &job);
             if (FAILED(hr)) {
                 EXPECT_EQ(job, nullptr);
             }
             if (job) job->Release();
             return hr;
         },
         [](InMemoryService& service) { EXPECT_EQ(service->Find(L"core_edit")->comment, L"old"); }},
        {L"SaveTask",
         [](InMemoryService& service) { service->Put(L"core_save", TaskWithComment(L"old")); },
         [](IJobScheduler* s, InMemoryService& service) {
             ComPtr<IJob> job;
             // SaveTask needs a current task, so one is opened and changed first. These steps must
             // succeed, as the fault under test belongs to the save alone.
             EXPECT_EQ(Edit(s, L"core_save", job), S_OK);
             EXPECT_EQ(job->put_Comment(Bstr(L"new").get()), S_OK);
             // Drops the calls that opened the task. Otherwise CoCreateInstance and Activate would
             // count as SaveTask's own, and failing them would break the preparation instead of
             // the save.
             service->ClearCalls();
             return s->SaveTask();
         },
         [](InMemoryService& service) { EXPECT_EQ(service->Find(L"core_save")->comment, L"old"); }},
    };
}

// The platform calls a member makes when everything succeeds, as fault sites.
std::vector<FaultSite> SitesOf(const Scenario& scenario) {
    InMemoryService service;
    scenario.arrange(service);
    // The fault test must use a computer name too. Without one SetTargetComputer is not called,
    // and a fault armed for it would never fire.
    ComPtr<IJobScheduler> scheduler = NewScheduler(L"core-host");
    service->ClearCalls();
    // The list is only complete if the member ran to its end, so the faultless run has to succeed.
    EXPECT_EQ(scenario.act(scheduler.Get(), service), S_OK);
    return service->Sites();
}

// Takes each member's recorded calls and fails them one at a time, with a new service each time.
// The four members make 13, 3, 3 and 7 calls, 26 in all, so two codes give 52 runs.
TEST_F(SchedulerCore, EveryPlatformCallFailedOnceIsReportedAndLeavesNothing) {
    // E_FAIL shows the mark being added; access denied keeps its value under the mark.
    for (const HRESULT code : {E_FAIL, E_ACCESSDENIED}) {
        for (const Scenario& scenario : Scenarios()) {
            const std::vector<FaultSite> sites = SitesOf(scenario);
            // An empty list would let the inner loop pass without testing anything.
            ASSERT_FALSE(sites.empty()) << "no platform call recorded for " << std::string(scenario.name, scenario.name + wcslen(scenario.name));
            for (const FaultSite& site : sites) {
                const std::wstring context = std::wstring(scenario.name) + L": " + qsm::support::ToString(site);
                InMemoryService service;
                scenario.arrange(service);
                {
                    ComPtr<IJobScheduler> scheduler = NewScheduler(L"core-host");
                    service->Fail(site, code);
                    // The code comes back the same whichever call failed, the save included:
                    // E_FAIL at Save is reported as E_FAIL. AddTaskEx differs there, as its tests
                    // expect access denied for a failed save.
                    ExpectReported(scenario.act(scheduler.Get(), service), code, context);
                    scenario.nothingStored(service);
                }
                // Checked after the scheduler is gone, so a connection it keeps between calls does
                // not count against the member.
                EXPECT_EQ(service->LiveReferences(), 0) << std::string(context.begin(), context.end());
            }
        }
    }
}

TEST_F(SchedulerCore, SitesCoverTheMembersPlatformCalls) {
    const std::vector<Scenario> scenarios = Scenarios();
    auto ops = [](const std::vector<FaultSite>& sites) {
        std::wstring all;
        for (const FaultSite& site : sites) all += site.op + L" ";
        return all;
    };
    // Activate stands before NewWorkItem because the name is looked up before a task is created.
    // AddTask sets no application, parameters or account, so those calls are absent.
    EXPECT_EQ(ops(SitesOf(scenarios[0])),
              L"CoCreateInstance SetTargetComputer Activate NewWorkItem CreateTrigger SetTrigger "
              L"QueryInterface(IPersistFile) GetApplicationName GetParameters GetWorkingDirectory GetCreator "
              L"GetComment Save ");
    // Opening ends at Activate; the task's texts are not read until something asks for them.
    EXPECT_EQ(ops(SitesOf(scenarios[1])), L"CoCreateInstance SetTargetComputer Activate ");
    EXPECT_EQ(ops(SitesOf(scenarios[2])), L"CoCreateInstance SetTargetComputer Activate ");
    // No connection is made here: the task is already open, and saving it reads five texts before
    // Save itself.
    EXPECT_EQ(ops(SitesOf(scenarios[3])),
              L"QueryInterface(IPersistFile) GetApplicationName GetParameters GetWorkingDirectory GetCreator "
              L"GetComment Save ");
}

// A fault escaping a member body reports the last recorded service result.
TEST_F(SchedulerCore, FaultBarrierReportsTheLastRecordedResult) {
    // With a computer name, the connection's first call is recorded before its second faults.
    struct Case { const wchar_t* member; const wchar_t* op; HRESULT last; const wchar_t* computer; } cases[] = {
        {L"AddTask", L"CoCreateInstance", S_OK, nullptr},
        {L"AddTask", L"Save", S_OK, nullptr},
        {L"EditTask", L"CoCreateInstance", E_FAIL, nullptr},
        {L"EditTask", L"SetTargetComputer", S_OK, L"core-host"},
        {L"EditTask", L"Activate", S_OK, nullptr},
    };
    // A fault before CoCreateInstance comes before any recorded result, and the two members then
    // differ: AddTask reports S_OK and EditTask E_FAIL. Once one call has succeeded, as in the
    // SetTargetComputer case, EditTask reports S_OK as well.
    for (const Case& c : cases) {
        InMemoryService service;
        service->Put(L"core_fault", TaskWithComment(L"old"));
        {
            ComPtr<IJobScheduler> scheduler = NewScheduler();
            if (c.computer) {
                ASSERT_EQ(scheduler->put_ComputerName(Bstr(c.computer).get()), S_OK);
            }
            // Runs before the first call of that operation and throws in its place, so the
            // exception starts inside the member body and has to be turned into an HRESULT there.
            service->Before(c.op, 1, [] { throw std::runtime_error("fault"); });
            ComPtr<IJob> job;
            // The member text picks the call. For AddTask the job is not passed at all and simply
            // stays null.
            const HRESULT hr = std::wstring(c.member) == L"AddTask" ? scheduler->AddTask(Bstr(L"core_new").get())
                                                                   : Edit(scheduler.Get(), L"core_fault", job);
            ExpectReported(hr, c.last, std::wstring(c.member) + L" at " + c.op);
            EXPECT_EQ(job, nullptr);
            EXPECT_FALSE(service->Has(L"core_new"));
        }
        EXPECT_EQ(service->LiveReferences(), 0);
    }
}

TEST_F(SchedulerCore, AddTaskStoresOneDailyTriggerAtTheClockMinute) {
    InMemoryService service;
    // SYSTEMTIME puts the day of the week before the day: 2 is Tuesday, 9 is the day of the month,
    // and 23:47 is the time the trigger must get.
    SYSTEMTIME now{2032, 11, 2, 9, 23, 47, 31, 500};
    service->SetNow(now);
    {
        ComPtr<IJobScheduler> scheduler = NewScheduler();
        ASSERT_EQ(scheduler->AddTask(Bstr(L"core_daily").get()), S_OK);
        // AddTask does not make the task current: SaveTask then saves nothing.
        service->ClearCalls();
        EXPECT_EQ(scheduler->SaveTask(), S_OK);
        EXPECT_TRUE(service->Calls().empty());
    }
    const StoredTask* stored = service->Find(L"core_daily");
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->triggers.size(), 1u);
    const TASK_TRIGGER expected = qsm::support::DailyTrigger(2032, 11, 9, 23, 47);
    // Compares the whole structure byte by byte, so reserved fields and unused parts of the union
    // must match too, not only the date and time. The clock's 31 seconds are lost, as a trigger
    // holds only hour and minute.
    EXPECT_EQ(memcmp(&stored->triggers[0], &expected, sizeof expected), 0)
        << "flags 0x" << std::hex << stored->triggers[0].rgFlags << " type " << stored->triggers[0].TriggerType;
    // AddTask takes nothing but a name, so the stored task has no program and no account yet.
    EXPECT_EQ(stored->application, L"");
    EXPECT_FALSE(stored->hasAccount);
    EXPECT_FALSE(service->Called(L"SetAccountInformation"));
    EXPECT_EQ(service->LiveReferences(), 0);
}

TEST_F(SchedulerCore, AddTaskOfANameInUseLeavesTheStoredTask) {
    InMemoryService service;
    service->Put(L"Core_Taken", TaskWithComment(L"keep"));
    // A second trigger is something a replaced task would lose: AddTask would store just one, so
    // the count of 2 below shows that the old record stayed.
    service->Find(L"Core_Taken")->triggers.push_back(qsm::support::DailyTrigger(2031, 1, 1, 6, 0));
    {
        ComPtr<IJobScheduler> scheduler = NewScheduler();
        // The new name differs from the stored one only in case and is still in use.
        ExpectReported(scheduler->AddTask(Bstr(L"core_taken").get()), HRESULT(0x80070050), L"name in use");
    }
    const StoredTask* stored = service->Find(L"core_taken");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->comment, L"keep");
    EXPECT_EQ(stored->triggers.size(), 2u);
    EXPECT_EQ(service->Count(), 1u);
    // The refusal comes before any save, so the stored record was not written again, even with the
    // same content.
    EXPECT_FALSE(service->Called(L"Save"));
    EXPECT_EQ(service->LiveReferences(), 0);
}

// The name's look-up stops the call only for a stored task, readable or not: a name that
// names nothing lets the call go on, and a failure further on reports its own code.
TEST_F(SchedulerCore, TheNameLookUpStopsAddTaskOnlyForAStoredTask) {
    constexpr HRESULT kSharing = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    struct Case {
        HRESULT lookUp;
        int times;     // the look-up's calls that answer it
        HRESULT save;  // what the save answers, S_OK: it succeeds
        // The code AddTask must return: the look-up's own when it stops the call, otherwise
        // whatever the save answers.
        HRESULT result;
    } cases[] = {
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 1, E_ACCESSDENIED, E_ACCESSDENIED},
        {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), 1, E_ACCESSDENIED, E_ACCESSDENIED},
        {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), 1, S_OK, S_OK},
        {HRESULT_FROM_WIN32(ERROR_INVALID_NAME), 1, HRESULT_FROM_WIN32(ERROR_INVALID_NAME),
         HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
        {HRESULT_FROM_WIN32(ERROR_INVALID_NAME), 1, E_FAIL, E_FAIL},
        // A stored file that cannot be read is never overwritten.
        {HRESULT_FROM_WIN32(ERROR_FILE_INVALID), 1, S_OK, HRESULT_FROM_WIN32(ERROR_FILE_INVALID)},
        {kSharing, 10, S_OK, kSharing},
        {E_FAIL, 1, S_OK, E_FAIL},
    };
    for (const Case& c : cases) {
        char context[64];
        snprintf(context, sizeof context, "look-up 0x%08lX, save 0x%08lX", ULONG(c.lookUp), ULONG(c.save));
        SCOPED_TRACE(context);
        // Derived from the table: the call went on exactly when the result is the save's. For path
        // not found with S_OK and S_OK this is true; for the sharing violation, with a save of
        // S_OK, it is false. A new stopping row must therefore have a save value that differs from
        // its result.
        const bool goesOn = c.result == c.save;
        InMemoryService service;
        {
            ComPtr<IJobScheduler> scheduler = NewScheduler();
            // Fail counts from 1, so the sharing case fails Activate calls 1 to 10. If the
            // violation ended sooner, a repeated try could find the name free and the call would
            // go on.
            for (int n = 1; n <= c.times; ++n) service->Fail(L"Activate", c.lookUp, n);
            // With S_OK no fault is armed. In the stopping rows that leaves the save free to
            // succeed, so only the look-up can have kept the task from being stored.
            if (c.save != S_OK) service->Fail(L"Save", c.save);
            const HRESULT hr = scheduler->AddTask(Bstr(L"core_lookup").get());
            // Success has no error object to check, so it does not go through ExpectReported.
            if (c.result == S_OK) {
                EXPECT_EQ(hr, S_OK);
            } else {
                ExpectReported(hr, c.result, L"the look-up");
            }
        }
        EXPECT_EQ(service->Called(L"NewWorkItem"), goesOn);
        EXPECT_EQ(service->Has(L"core_lookup"), c.result == S_OK);
        EXPECT_EQ(service->LiveReferences(), 0);
    }
}

// A name that starts with a backslash is passed on unchanged, any other gets two in front. The
// longest cases both make a target of 149 characters: 2 + 147, and 1 + 148.
TEST_F(SchedulerCore, ComputerNameBecomesTheTargetText) {
    const std::wstring long147(147, L'a');
    struct Case { std::wstring name, target; } cases[] = {
        {L"name", L"\\\\name"},
        {L"\\\\x", L"\\\\x"},
        {L"\\x", L"\\x"},
        {L"", L"\\\\"},
        {long147, L"\\\\" + long147},
        {L"\\" + std::wstring(148, L'b'), L"\\" + std::wstring(148, L'b')},
    };
    for (const Case& c : cases) {
        InMemoryService service;
        service->Put(L"core_target", TaskWithComment(L""));
        ComPtr<IJobScheduler> scheduler = NewScheduler(c.name.c_str());
        ComPtr<IJob> job;
        // Putting the name does not connect; opening a task does, and that is when the target
        // reaches the platform.
        EXPECT_EQ(Edit(scheduler.Get(), L"core_target", job), S_OK) << c.name.size();
        EXPECT_EQ(service->Target().value_or(L"(not called)"), c.target);
        Bstr read;
        ASSERT_EQ(scheduler->get_ComputerName(read.put()), S_OK);
        // The property gives back the name as it was put, without the added backslashes.
        EXPECT_EQ(qsm::TextOf(read.get()), c.name);
    }

    // A null name addresses the local computer again: no target is set.
    InMemoryService service;
    service->Put(L"core_target", TaskWithComment(L""));
    ComPtr<IJobScheduler> scheduler = NewScheduler(L"name");
    ASSERT_EQ(scheduler->put_ComputerName(nullptr), S_OK);
    ComPtr<IJob> job;
    EXPECT_EQ(Edit(scheduler.Get(), L"core_target", job), S_OK);
    EXPECT_FALSE(service->Called(L"SetTargetComputer"));
}

TEST_F(SchedulerCore, ComputerNameTooLongIsRefusedBeforeAnySchedulerIsMade) {
    // Both names would make a target of 150 characters, one more than the longest accepted: 148
    // plus the two added, and 148 behind two already there.
    for (const std::wstring& name : {std::wstring(148, L'a'), L"\\\\" + std::wstring(148, L'a')}) {
        InMemoryService service;
        service->Put(L"core_target", TaskWithComment(L""));
        {
            // Putting the name still succeeds, as NewScheduler expects. The length is refused only
            // when a member needs the connection.
            ComPtr<IJobScheduler> scheduler = NewScheduler(name.c_str());
            ComPtr<IJob> job;
            EXPECT_EQ(Edit(scheduler.Get(), L"core_target", job), HRESULT(0x8004092F));
            ErrorObject error;
            ASSERT_TRUE(TakeErrorObject(error));
            EXPECT_EQ(error.description, L"This Computer Name is Invalid");
            EXPECT_EQ(job, nullptr);
            // The refusal repeats for the next member called, since the name is still set.
            EXPECT_EQ(scheduler->AddTask(Bstr(L"core_new").get()), HRESULT(0x8004092F));
        }
        EXPECT_FALSE(service->Called(qsm::support::kCreateScheduler)) << name.size();
        EXPECT_FALSE(service->Has(L"core_new"));
    }
}

TEST_F(SchedulerCore, SaveTaskSavesOnlyTheCurrentTask) {
    InMemoryService service;
    service->Put(L"core_a", TaskWithComment(L"a0"));
    service->Put(L"core_b", TaskWithComment(L"b0"));
    {
        ComPtr<IJobScheduler> scheduler = NewScheduler();
        EXPECT_EQ(scheduler->SaveTask(), S_OK);  // nothing open yet
        ComPtr<IJob> a, b;
        ASSERT_EQ(Edit(scheduler.Get(), L"core_a", a), S_OK);
        // Opening B through the Job property makes it the current task in place of A, so the
        // SaveTask below must store b1 and leave a0 alone.
        ASSERT_EQ(scheduler->get_Job(Bstr(L"core_b").get(), b.GetAddressOf()), S_OK);
        ASSERT_EQ(a->put_Comment(Bstr(L"a1").get()), S_OK);
        ASSERT_EQ(b->put_Comment(Bstr(L"b1").get()), S_OK);
        ASSERT_EQ(scheduler->SaveTask(), S_OK);
        EXPECT_EQ(service->Find(L"core_a")->comment, L"a0");
        EXPECT_EQ(service->Find(L"core_b")->comment, L"b1");
        EXPECT_EQ(CommentOf(a.Get()), L"a1");  // the Job for A keeps its own task
        // SaveTask may be called again; the task stays current.
        ASSERT_EQ(b->put_Comment(Bstr(L"b2").get()), S_OK);
        ASSERT_EQ(scheduler->SaveTask(), S_OK);
        EXPECT_EQ(service->Find(L"core_b")->comment, L"b2");
    }
    EXPECT_EQ(service->LiveReferences(), 0);
}

TEST_F(SchedulerCore, AJobOutlivesItsScheduler) {
    InMemoryService service;
    service->Put(L"core_kept", TaskWithComment(L"before"));
    ComPtr<IJob> job;
    {
        ComPtr<IJobScheduler> scheduler = NewScheduler();
        // The Job holds its own reference to the opened task, so it goes on working after the
        // scheduler is released at the end of this scope.
        ASSERT_EQ(Edit(scheduler.Get(), L"core_kept", job), S_OK);
    }
    ASSERT_EQ(job->put_Comment(Bstr(L"after").get()), S_OK);
    EXPECT_EQ(CommentOf(job.Get()), L"after");
    // Two opens are two copies: the Job's task is not the one stored.
    EXPECT_EQ(service->Find(L"core_kept")->comment, L"before");
    // What is still alive belongs to the Job alone; its Reset must bring the count to zero.
    EXPECT_GT(service->LiveReferences(), 0);
    job.Reset();
    EXPECT_EQ(service->LiveReferences(), 0);
}

TEST_F(SchedulerCore, OpeningAMissingTaskHandsOutNoJob) {
    InMemoryService service;
    ComPtr<IJobScheduler> scheduler = NewScheduler();
    IJob* job = nullptr;
    // The raw pointer starts null and is used for both members, so a pointer written by either
    // failed call would show.
    ExpectReported(scheduler->EditTask(Bstr(L"core_missing").get(), &job), HRESULT(0x80070002), L"EditTask");
    EXPECT_EQ(job, nullptr);
    ExpectReported(scheduler->get_Job(Bstr(L"core_missing").get(), &job), HRESULT(0x80070002), L"Job");
    EXPECT_EQ(job, nullptr);
    // No current task came of it.
    service->ClearCalls();
    // A failed open must not become the current task; if it did, this call would try to save
    // something.
    EXPECT_EQ(scheduler->SaveTask(), S_OK);
    EXPECT_TRUE(service->Calls().empty());
}

TEST_F(SchedulerCore, NullOutPointersAreRefusedWithoutAPlatformCall) {
    InMemoryService service;
    service->Put(L"core_null", TaskWithComment(L""));
    ComPtr<IJobScheduler> scheduler = NewScheduler();
    EXPECT_EQ(scheduler->EditTask(Bstr(L"core_null").get(), nullptr), E_POINTER);
    EXPECT_EQ(scheduler->get_Job(Bstr(L"core_null").get(), nullptr), E_POINTER);
    EXPECT_EQ(scheduler->get_ComputerName(nullptr), E_POINTER);
    // The pointer is checked before anything else: even the connection that opening a task needs
    // is not made.
    EXPECT_TRUE(service->Calls().empty());
}

TEST_F(SchedulerCore, ASharingViolationOnSaveIsTriedAgain) {
    InMemoryService service;
    // No call number is given, and only the first Save fails. The second try succeeds, which gives
    // S_OK and a count of two Save calls.
    service->Fail(L"Save", HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    ComPtr<IJobScheduler> scheduler = NewScheduler();
    EXPECT_EQ(scheduler->AddTask(Bstr(L"core_shared").get()), S_OK);
    EXPECT_EQ(service->CountOf(L"Save"), 2);
    EXPECT_TRUE(service->Has(L"core_shared"));
}

// A new task's name may not hold ':', which elsewhere names a stream of another file; a
// stored one of that name still opens and goes.
TEST_F(SchedulerCore, ANameWithAColonIsRefusedOnlyWhenATaskIsCreated) {
    InMemoryService service;
    // Put writes straight into the store and so gets round the rule that AddTask applies to new
    // names.
    service->Put(L"core:stored", TaskWithComment(L"kept"));
    ComPtr<IJobScheduler> scheduler = NewScheduler();
    // The colon stands in the middle, at the start and at the end.
    for (const wchar_t* name : {L"core:new", L":core", L"core:"}) {
        service->ClearCalls();
        ExpectReported(scheduler->AddTask(Bstr(name).get()), HRESULT_FROM_WIN32(ERROR_INVALID_NAME), name);
        for (const auto& call : service->Calls())
            EXPECT_NE(call.arg, name) << "the platform saw the name in " << std::string(call.op.begin(), call.op.end());
        EXPECT_FALSE(service->Has(name));
    }
    ComPtr<IJob> job;
    ASSERT_EQ(Edit(scheduler.Get(), L"core:stored", job), S_OK);
    EXPECT_EQ(CommentOf(job.Get()), L"kept");
    // Receives the member's result; the test relies on the HRESULT and on the task being gone.
    LONG deleted = 0;
    EXPECT_EQ(scheduler->DeleteTask(Bstr(L"core:stored").get(), &deleted), S_OK);
    EXPECT_FALSE(service->Has(L"core:stored"));
}

// The empty name, and an absent one, would name the nameless job file ".job": every member
// that takes a task name refuses them before the platform sees a name, even with such a file
// stored.
TEST_F(SchedulerCore, TheEmptyTaskNameIsRefusedByEveryMemberThatTakesOne) {
    InMemoryService service;
    service->Put(L"", TaskWithComment(L"nameless"));
    ComPtr<IJobScheduler> scheduler = NewScheduler();
    using Act = std::function<HRESULT(BSTR)>;
    // Neither success nor failure looks like -1, so it marks a value the member did not write.
    LONG done = -1;
    ComPtr<IJob> job;
    // Each lambda fills in the other arguments and leaves only the name open, so one loop can put
    // the same check to seven members with different signatures.
    const std::pair<const char*, Act> members[] = {
        {"AddTask", [&](BSTR n) { return scheduler->AddTask(n); }},
        {"AddTaskEx", [&](BSTR n) { return scheduler->AddTaskEx(n, Bstr(L"C:\\x.exe").get(), nullptr, nullptr,
                                                                 nullptr, RUN_DAILY, nullptr, nullptr, nullptr,
                                                                 NON_PERIODIC); }},
        {"EditTask", [&](BSTR n) { return scheduler->EditTask(n, job.ReleaseAndGetAddressOf()); }},
        {"Job", [&](BSTR n) { return scheduler->get_Job(n, job.ReleaseAndGetAddressOf()); }},
        {"StartTask", [&](BSTR n) { return scheduler->StartTask(n, &done); }},
        {"StopTask", [&](BSTR n) { return scheduler->StopTask(n, &done); }},
        {"DeleteTask", [&](BSTR n) { return scheduler->DeleteTask(n, &done); }},
    };
    // The cast gives both list elements the same type; a bare nullptr would keep the compiler from
    // deducing the list.
    for (const wchar_t* text : {L"", static_cast<const wchar_t*>(nullptr)}) {
        const Bstr name(text);
        for (const auto& [member, act] : members) {
            const std::string context = std::string(member) + (name.get() ? "(\"\")" : "(null)");
            service->ClearCalls();
            // Set back for each member, so that a value written by the one before cannot count for
            // this one.
            done = -1;
            ExpectReported(act(name.get()), HRESULT_FROM_WIN32(ERROR_INVALID_NAME), context);
            // A member may connect before it checks the name, and CoCreateInstance carries no
            // name. Any other call would mean that the platform was asked about the task.
            for (const auto& call : service->Calls())
                EXPECT_TRUE(call.op == L"CoCreateInstance") << context << " called " << std::string(call.op.begin(), call.op.end());
            EXPECT_FALSE(job) << context << " handed out a Job";
            // Members without this output leave it at -1. One that does write it must write 0, not
            // the value for success.
            if (done != -1) {
                EXPECT_EQ(done, 0) << context;
            }
        }
    }
    EXPECT_EQ(service->Count(), 1u);
    // StartTask, StopTask and DeleteTask ran against this record as well, so finding it unchanged
    // shows that they did not take the empty name for it.
    EXPECT_EQ(service->Find(L"")->comment, L"nameless");
}

// The job file path (Windows folder, "\Tasks\", name, ".job") must fit 259 characters.
TEST_F(SchedulerCore, ATaskNameTooLongForItsJobFileIsRefusedBeforeThePlatformSeesIt) {
    wchar_t folder[MAX_PATH];
    // The length comes back without the terminator, so it can go straight into the sum below.
    const size_t folderLength = GetWindowsDirectoryW(folder, MAX_PATH);
    // With a folder of 10 characters such as C:\Windows this is 259 - 10 - 7 - 4 = 238, where 7 is
    // the length of "\Tasks\" and 4 that of ".job". The limit depends on the machine, so it is
    // computed and not written down.
    const size_t longest = 259 - folderLength - 7 - 4;
    // The two names differ by one character, so the test sits right on the limit: in the same
    // example 238 must pass and 239 must fail.
    const std::wstring fits(longest, L'n'), tooLong(longest + 1, L'n');

    InMemoryService service;
    service->Put(tooLong, TaskWithComment(L""));  // even a stored one is never opened
    ComPtr<IJobScheduler> scheduler = NewScheduler();
    service->ClearCalls();
    ExpectReported(scheduler->AddTask(Bstr(tooLong).get()), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), L"AddTask");
    ComPtr<IJob> job;
    ExpectReported(Edit(scheduler.Get(), tooLong.c_str(), job), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), L"EditTask");
    EXPECT_EQ(job, nullptr);
    for (const auto& call : service->Calls())
        EXPECT_NE(call.arg, tooLong) << "the platform saw the name in " << std::string(call.op.begin(), call.op.end());

    // The longest allowed name goes through to the save, which shows that the limit is not one too
    // low.
    EXPECT_EQ(scheduler->AddTask(Bstr(fits).get()), S_OK);
    EXPECT_TRUE(service->Has(fits));
}

}  // namespace
