// Members called while no memory can be had: each answers with a failure code instead of
// letting an exception cross the interface, the store stays as it was and no reference is
// left. DeleteTask, StartTask, StopTask and ComputerName have no fault barrier and answer
// E_OUTOFMEMORY; the members with one report the last recorded result, marked.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <functional>
#include <string>

#include "scheduler/job_scheduler.h"
#include "server/failure.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/in_memory_service.h"
#include "tests/support/no_memory.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::support::InMemoryService;

namespace {

// Drives a table of interface calls, giving every row its own in-memory store that holds one
// marked task. The scheduler and an open job are made while memory is available; then the row's
// call runs inside a guard that takes memory away. Once the guard has ended, the test compares the
// code, the out value and the computer name, and after the interface pointers are released it
// checks the store and the reference count.
constexpr wchar_t kTask[] = L"no_memory_task";

// A row's call receives the scheduler, a job already open on the stored task and a LONG for the
// success flag; it uses the ones its member needs and ignores the rest.
struct Case {
    const char* member;
    std::function<HRESULT(IJobScheduler*, IJob*, LONG*)> call;
    HRESULT expected;
};

TEST(NoMemory, MembersAnswerWithAFailureCode) {
    const ComApartment com;
    const Bstr name(kTask), host(L"no-memory-host");
    const Case cases[] = {
        {"ComputerName put", [&](IJobScheduler* s, IJob*, LONG*) { return s->put_ComputerName(host.get()); },
         E_OUTOFMEMORY},
        {"DeleteTask", [&](IJobScheduler* s, IJob*, LONG* done) { return s->DeleteTask(name.get(), done); },
         E_OUTOFMEMORY},
        {"StartTask", [&](IJobScheduler* s, IJob*, LONG* done) { return s->StartTask(name.get(), done); },
         E_OUTOFMEMORY},
        {"StopTask", [&](IJobScheduler* s, IJob*, LONG* done) { return s->StopTask(name.get(), done); },
         E_OUTOFMEMORY},
        {"AddTask", [&](IJobScheduler* s, IJob*, LONG*) { return s->AddTask(Bstr(L"no_memory_new").get()); },
         qsm::kFailureMark},
        {"EditTask",
         [&](IJobScheduler* s, IJob*, LONG*) {
             // Local to the call, so a job handed out in spite of the failure would be released
             // before references are counted.
             ComPtr<IJob> job;
             return s->EditTask(name.get(), &job);
         },
         qsm::Marked(E_FAIL)},
        {"GetTasks",
         [&](IJobScheduler* s, IJob*, LONG*) {
             qsm::Variant count, list;
             return s->GetTasks(count.get(), list.get());
         },
         qsm::kFailureMark},
        {"DeleteTask late-bound",
         [&](IJobScheduler* s, IJob*, LONG*) {
             ComPtr<IDispatch> dispatch;
             EXPECT_EQ(s->QueryInterface(IID_PPV_ARGS(&dispatch)), S_OK);
             LPOLESTR member = const_cast<LPOLESTR>(L"DeleteTask");
             DISPID id = 0;
             qsm::support::SetNoMemory(false);  // the type description is read with memory
             EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &member, 1, 0, &id), S_OK);
             // Memory goes away again before Invoke, so the failure arises in the member's work
             // and not in the name lookup.
             qsm::support::SetNoMemory(true);
             // Borrows the text owned by `name`, so this VARIANT must not be cleared; doing so
             // would free the text a second time.
             VARIANT arg;
             V_VT(&arg) = VT_BSTR;
             V_BSTR(&arg) = name.get();
             DISPPARAMS params{&arg, nullptr, 1, 0};
             VARIANT result;
             VariantInit(&result);
             return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
         },
         E_OUTOFMEMORY},
        {"Job.GetPermissions",
         [&](IJobScheduler*, IJob* j, LONG*) {
             qsm::Variant count, list;
             return j->GetPermissions(count.get(), list.get());
         },
         E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        InMemoryService service;
        qsm::support::StoredTask task;
        task.comment = L"kept";
        task.triggers.push_back(qsm::support::DailyTrigger(2035, 6, 15, 10, 5));
        service->Put(kTask, task);
        {
            ComPtr<IJobScheduler> scheduler;
            ASSERT_EQ(qsm::JobScheduler::New(scheduler.GetAddressOf()), S_OK);
            ComPtr<IJob> job;
            ASSERT_EQ(scheduler->EditTask(name.get(), &job), S_OK);
            // The sentinel -1 marks a flag nobody wrote. Rows that ignore `done` leave it so, and
            // the check for 0 below applies just when a member has written it.
            LONG done = -1;
            HRESULT hr;
            {
                // The guard has a block of its own because the assertions and the Bstr below need
                // memory again.
                qsm::support::NoMemory none;
                hr = c.call(scheduler.Get(), job.Get(), &done);
            }
            EXPECT_EQ(ULONG(hr), ULONG(c.expected)) << c.member;
            if (done != -1) {
                EXPECT_EQ(done, 0) << c.member;
            }
            Bstr computer;
            EXPECT_EQ(scheduler->get_ComputerName(computer.put()), S_OK);
            // Matters most for the put_ComputerName row: the failed put must not replace the empty
            // name the scheduler started with.
            EXPECT_EQ(qsm::TextOf(computer.get()), L"") << c.member << ": the earlier name stays";
        }
        EXPECT_EQ(service->Names(), std::vector<std::wstring>{kTask}) << c.member;
        EXPECT_EQ(service->Find(kTask)->comment, L"kept") << c.member;
        EXPECT_EQ(service->LiveReferences(), 0) << c.member;
    }
    // Drops the error object the failed calls may have left on this thread, so it doesn't reach a
    // later test; `com` is destroyed after this.
    SetErrorInfo(0, nullptr);
}

}  // namespace
