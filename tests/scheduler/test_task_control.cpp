// GetTasks, DeleteTask, StartTask and StopTask against the in-memory service: list order over
// batches, passes that disagree, and every platform call failed once.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scheduler/job_scheduler.h"
#include "server/failure.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/in_memory_service.h"
#include "tests/support/error_object.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::support::InMemoryService;
using qsm::support::StoredTask;

namespace {

// The elements of the list; an element that is not a text reads as "<empty>".
std::vector<std::wstring> Elements(const VARIANT& list) {
    std::vector<std::wstring> texts;
    EXPECT_EQ(V_VT(&list), VT_ARRAY | VT_VARIANT);
    // A list without an array yields no texts; tests that care about the difference from an empty
    // array check the pointer themselves.
    if (!V_ARRAY(&list)) return texts;
    // Starting values that fail safely: if the bounds can't be read, the check for 0 reports it
    // and the loop from 1 to -1 doesn't run. An empty array has bounds 0 and -1, which also gives
    // no turns.
    LONG low = 1, high = -1;
    SafeArrayGetLBound(V_ARRAY(&list), 1, &low);
    SafeArrayGetUBound(V_ARRAY(&list), 1, &high);
    EXPECT_EQ(low, 0);
    for (LONG i = low; i <= high; ++i) {
        qsm::Variant element;
        SafeArrayGetElement(V_ARRAY(&list), &i, element.get());
        texts.push_back(V_VT(element.get()) == VT_BSTR ? qsm::TextOf(V_BSTR(element.get()))
                                                       : L"<empty>");
    }
    return texts;
}

// Joins a scheduler created in-process to a service that logs its calls and can fail, or run a
// hook before, a chosen one. Tests fill the store, call a member, then compare its result with the
// store, the call log and the thread's error object. Once the scheduler is released, TearDown
// demands that no reference to the service's objects remains.
class ControlInMemory : public ComTest {
protected:
    void SetUp() override {
        // An error object left on the thread by an earlier test would otherwise be taken for one
        // from this test.
        SetErrorInfo(0, nullptr);
        ASSERT_EQ(qsm::JobScheduler::Create(nullptr, IID_IJobScheduler,
                                            reinterpret_cast<void**>(scheduler.GetAddressOf())),
                  S_OK);
    }
    void TearDown() override {
        // Released before the count, so references the scheduler itself holds are not reported as
        // leaks.
        scheduler.Reset();
        EXPECT_EQ(service->LiveReferences(), 0);
    }

    void Store(std::initializer_list<const wchar_t*> names) {
        for (const wchar_t* name : names) service->Put(name, StoredTask{});
    }

    // GetTasks into `count` and `list`, which start as sentinels so that "not written" shows.
    HRESULT GetTasks() {
        VariantClear(count.put());
        VariantClear(list.put());
        // GetTasks writes its count as VT_I4, so a type still at VT_I2 afterwards proves it wrote
        // nothing.
        V_VT(count.get()) = VT_I2;
        V_I2(count.get()) = -7;
        return scheduler->GetTasks(count.get(), list.get());
    }

    // Declared before the scheduler, so it is destroyed after it.
    InMemoryService service;
    ComPtr<IJobScheduler> scheduler;
    qsm::Variant count, list;
};

TEST_F(ControlInMemory, NamesStandReversedWithinEachBatchOfAThousand) {
    EXPECT_EQ(GetTasks(), S_OK);
    EXPECT_EQ(V_VT(count.get()), VT_I4);
    EXPECT_EQ(V_I4(count.get()), 0);
    // No tasks still means a real array with no elements, not a null one.
    EXPECT_NE(V_ARRAY(list.get()), nullptr);
    EXPECT_TRUE(Elements(*list.get()).empty());

    Store({L"A", L"b", L"C"});
    EXPECT_EQ(GetTasks(), S_OK);
    EXPECT_EQ(V_I4(count.get()), 3);
    EXPECT_EQ(Elements(*list.get()), (std::vector<std::wstring>{L"C.job", L"b.job", L"A.job"}));

    std::vector<std::wstring> names;
    // Three tasks are stored already, so 998 more make 1001, one past a full batch.
    for (int i = 0; i < 1001 - 3; ++i) service->Put(L"t" + std::to_wstring(i), StoredTask{});
    // The expected order is built from the service's own order, whatever that is, so the test
    // doesn't depend on how names sort.
    for (size_t i = 0; i < service->Count(); ++i) names.push_back(service->NameAt(i) + L".job");
    service->ClearCalls();
    EXPECT_EQ(GetTasks(), S_OK);
    EXPECT_EQ(V_I4(count.get()), 1001);
    // Skipping one from the back leaves out names[1000]; the range then runs from names[999] down
    // to names[0]. The last name is alone in the second batch and so follows them.
    std::vector<std::wstring> expected(names.rbegin() + 1, names.rend());  // the first 1000, reversed
    expected.push_back(names[1000]);
    EXPECT_EQ(Elements(*list.get()), expected);
    // Two passes, each two batches and the empty call that ends it.
    EXPECT_EQ(service->CountOf(L"Enum"), 2);
    // Per pass: one call for 1000 names, one for the last name and one that comes back empty.
    EXPECT_EQ(service->CountOf(L"Next"), 2 * 3);
}

// The list holds the names of the filling pass and its count is theirs: a task deleted by
// another client between the two passes leaves no empty element behind. A task added between
// them has no element: the list has room for the first pass's count only.
TEST_F(ControlInMemory, TheListHoldsTheNamesFilledWhenTheSecondPassDisagrees) {
    struct Case {
        const char* label;
        std::function<void()> between;  // run before the filling pass
        LONG count;
        std::vector<std::wstring> names;
    } cases[] = {
        {"one deleted", [&] { service->Remove(L"A"); }, 2, {L"C.job", L"B.job"}},
        {"all deleted", [&] { for (auto n : {L"A", L"B", L"C"}) service->Remove(n); }, 0, {}},
        {"one added", [&] { service->Put(L"D", StoredTask{}); }, 3, {L"D.job", L"C.job", L"B.job"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (auto n : {L"A", L"B", L"C"}) service->Remove(n);
        Store({L"A", L"B", L"C"});
        service->Remove(L"D");
        service->Before(L"Next", 3, c.between);
        EXPECT_EQ(GetTasks(), S_OK);
        EXPECT_EQ(V_I4(count.get()), c.count);
        EXPECT_EQ(Elements(*list.get()), c.names);
    }
}

TEST_F(ControlInMemory, GetTasksFailuresAndSilentEndsOfAPass) {
    Store({L"A", L"B"});
    struct Case { const wchar_t* op; int nth; HRESULT code; HRESULT result; bool written; } cases[] = {
        {L"CoCreateInstance", 1, E_OUTOFMEMORY, E_OUTOFMEMORY, false},
        {L"SetTargetComputer", 1, HRESULT(0x80070035), HRESULT(0x80070035), false},
        {L"Enum", 1, E_ACCESSDENIED, E_ACCESSDENIED, false},
        {L"Enum", 2, E_FAIL, HRESULT(0x80044005), false},
        {L"Next", 1, E_FAIL, S_OK, true},  // ends the counting pass: N is 0
        {L"Next", 3, E_FAIL, S_OK, true},  // ends the filling pass: no names, and N is 0
    };
    ASSERT_EQ(scheduler->put_ComputerName(Bstr(L"HOST").get()), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "failing " << std::string(c.op, c.op + wcslen(c.op))
                                        << " #" << c.nth);
        service->Fail(c.op, c.code, c.nth);
        EXPECT_EQ(GetTasks(), c.result);
        const auto error = TakeErrorDescription();
        if (FAILED(c.result)) {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(*error, SystemText(c.code));
        } else {
            EXPECT_FALSE(error.has_value());
        }
        EXPECT_EQ(V_VT(count.get()), c.written ? VT_I4 : VT_I2);
        EXPECT_EQ(service->LiveReferences(), 0);
    }
}

TEST_F(ControlInMemory, AFaultInsideGetTasksIsCaughtAndReported) {
    Store({L"A", L"B"});
    // In the counting pass, and in the filling pass after the array was made.
    for (int nth : {1, 3}) {
        // With two names the first pass again uses two Next calls, so 1 faults while counting and
        // 3 while filling.
        service->Before(L"Next", nth, [] { throw std::runtime_error("fault"); });
        EXPECT_EQ(GetTasks(), HRESULT(0x80040000));  // only successful calls before the fault
        EXPECT_TRUE(TakeErrorDescription().has_value());
        // Holds for the later fault too: the array already made isn't handed out half filled.
        EXPECT_EQ(V_VT(count.get()), VT_I2);
        EXPECT_EQ(service->LiveReferences(), 0);
    }
}

TEST_F(ControlInMemory, DeleteStartAndStopDoTheirWork) {
    Store({L"A"});
    LONG ok = -1;
    EXPECT_EQ(scheduler->StopTask(Bstr(L"A").get(), &ok), S_OK);  // not running
    EXPECT_EQ(ok, 1);
    EXPECT_FALSE(service->Called(L"Terminate"));

    ok = -1;
    EXPECT_EQ(scheduler->StartTask(Bstr(L"A").get(), &ok), S_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(service->Find(L"A")->run.status, SCHED_S_TASK_RUNNING);
    ok = -1;
    EXPECT_EQ(scheduler->StopTask(Bstr(L"A").get(), &ok), S_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(service->CountOf(L"Terminate"), 1);
    EXPECT_EQ(service->Find(L"A")->run.status, SCHED_S_TASK_TERMINATED);

    ok = -1;
    EXPECT_EQ(scheduler->DeleteTask(Bstr(L"A").get(), &ok), S_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_FALSE(service->Has(L"A"));
    EXPECT_FALSE(TakeErrorDescription().has_value());

}

TEST_F(ControlInMemory, EachFailedCallOfDeleteStartAndStop) {
    using Member = HRESULT (STDMETHODCALLTYPE IJobScheduler::*)(BSTR, LONG*);
    struct Case { const char* member; Member call; const wchar_t* op; HRESULT code, result; } cases[] = {
        {"DeleteTask", &IJobScheduler::DeleteTask, L"CoCreateInstance", E_OUTOFMEMORY, E_OUTOFMEMORY},
        {"DeleteTask", &IJobScheduler::DeleteTask, L"Delete", E_ACCESSDENIED, E_ACCESSDENIED},
        {"StartTask", &IJobScheduler::StartTask, L"CoCreateInstance", E_FAIL, HRESULT(0x80044005)},
        {"StartTask", &IJobScheduler::StartTask, L"Activate", HRESULT(0x80070002), HRESULT(0x80070002)},
        {"StartTask", &IJobScheduler::StartTask, L"Run", HRESULT(0x8004130A), HRESULT(0x80040005)},
        {"StartTask", &IJobScheduler::StartTask, L"Run", E_ACCESSDENIED, HRESULT(0x80040005)},
        {"StopTask", &IJobScheduler::StopTask, L"CoCreateInstance", E_OUTOFMEMORY, E_OUTOFMEMORY},
        {"StopTask", &IJobScheduler::StopTask, L"Activate", E_ACCESSDENIED, E_ACCESSDENIED},
        {"StopTask", &IJobScheduler::StopTask, L"GetStatus", E_FAIL, HRESULT(0x80044005)},
        {"StopTask", &IJobScheduler::StopTask, L"Terminate", E_ACCESSDENIED, E_ACCESSDENIED},
        {"StopTask", &IJobScheduler::StopTask, L"Terminate", E_FAIL, HRESULT(0x80044005)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.member << " with "
                                        << std::string(c.op, c.op + wcslen(c.op)) << " failing");
        service->Put(L"A", StoredTask{});
        service->Find(L"A")->run.status = SCHED_S_TASK_RUNNING;  // so that Stop terminates
        service->Fail(c.op, c.code);
        LONG ok = -1;
        EXPECT_EQ((scheduler.Get()->*c.call)(Bstr(L"A").get(), &ok), c.result);
        EXPECT_EQ(ok, 0);
        const auto error = TakeErrorDescription();
        ASSERT_TRUE(error.has_value());
        // Run's own code is not passed on: the text is that of 0x80040005.
        EXPECT_EQ(*error, SystemText(c.result == HRESULT(0x80040005) ? c.result : c.code));
        EXPECT_EQ(service->LiveReferences(), 0);
    }
}

// The task read as running ends by itself before Terminate, which then answers "not running":
// the task is stopped, as StopTask asked.
TEST_F(ControlInMemory, StopTaskOfATaskThatEndedMeanwhileSucceeds) {
    Store({L"A"});
    service->Find(L"A")->run.status = SCHED_S_TASK_RUNNING;
    service->Fail(L"Terminate", SCHED_E_TASK_NOT_RUNNING);
    LONG ok = -1;
    EXPECT_EQ(scheduler->StopTask(Bstr(L"A").get(), &ok), S_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(service->CountOf(L"Terminate"), 1);
    EXPECT_FALSE(TakeErrorDescription().has_value());
}

TEST_F(ControlInMemory, NullOutParametersAreRefusedWithoutACall) {
    // A valid VARIANT for the other argument, so each refusal can be put down to the one null
    // pointer.
    VARIANT one;
    VariantInit(&one);
    EXPECT_EQ(scheduler->GetTasks(nullptr, &one), E_POINTER);
    EXPECT_EQ(scheduler->GetTasks(&one, nullptr), E_POINTER);
    EXPECT_EQ(scheduler->DeleteTask(Bstr(L"A").get(), nullptr), E_POINTER);
    EXPECT_EQ(scheduler->StartTask(Bstr(L"A").get(), nullptr), E_POINTER);
    EXPECT_EQ(scheduler->StopTask(Bstr(L"A").get(), nullptr), E_POINTER);
    // The log is never cleared here, so this also shows that creating the scheduler in SetUp makes
    // no call to the service.
    EXPECT_TRUE(service->Calls().empty());
}

}  // namespace
