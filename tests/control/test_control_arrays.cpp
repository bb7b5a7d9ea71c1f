// The lists of GetTasks and GetSchedules when the automation runtime cannot make the array or
// reach its elements: the count is written, the list holds no array, nothing is reported.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include "scheduler/job_scheduler.h"
#include "server/automation.h"
#include "server/owners.h"
#include "tests/support/in_memory_service.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::support::InMemoryService;
using qsm::support::StoredTask;

namespace {

// Fails the way SafeArrayCreate does: the null pointer is the whole error signal, so the caller
// has to supply the code, here E_OUTOFMEMORY.
SAFEARRAY* WINAPI NoArray(VARTYPE, UINT, SAFEARRAYBOUND*) { return nullptr; }
// The out pointer stays unwritten, so the caller must check the result before it uses the
// elements.
HRESULT WINAPI NoElements(SAFEARRAY*, void**) { return E_UNEXPECTED; }

const qsm::automation::Calls kNoArray = [] {
    qsm::automation::Calls calls = qsm::automation::Own();
    calls.createArray = NoArray;
    return calls;
}();
// Array creation stays as Own gives it, so an array exists by the time its elements are refused,
// and the list must still end up without it.
const qsm::automation::Calls kNoElements = [] {
    qsm::automation::Calls calls = qsm::automation::Own();
    calls.accessData = NoElements;
    return calls;
}();

class ListsWithoutArrays : public testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        StoredTask task;
        TASK_TRIGGER trigger{};
        trigger.cbTriggerSize = sizeof(trigger);
        trigger.wBeginYear = 2035;
        trigger.wBeginMonth = 1;
        trigger.wBeginDay = 1;
        trigger.TriggerType = TASK_TIME_TRIGGER_ONCE;
        // Two equal triggers in each of two tasks make both expected counts 2; equal triggers are
        // counted separately.
        task.triggers = {trigger, trigger};
        service->Put(L"first", task);
        service->Put(L"second", task);
        ASSERT_EQ(qsm::JobScheduler::Create(nullptr, IID_IJobScheduler,
                                            reinterpret_cast<void**>(scheduler.GetAddressOf())),
                  S_OK);
        SetErrorInfo(0, nullptr);
    }
    // The test bodies leave their last table installed, so it is replaced first. The scheduler
    // goes before the references are counted, and COM is closed last.
    void TearDown() override {
        qsm::automation::SetRuntimeCalls(nullptr);
        scheduler.Reset();
        EXPECT_EQ(service->LiveReferences(), 0);
        CoUninitialize();
    }
    // GetErrorInfo hands over the thread's error object and clears it, so one case's report cannot
    // show up again in the next.
    static bool Reported() {
        ComPtr<IErrorInfo> info;
        return GetErrorInfo(0, &info) == S_OK;
    }

    InMemoryService service;
    ComPtr<IJobScheduler> scheduler;
};

TEST_F(ListsWithoutArrays, GetTasks) {
    const std::pair<const qsm::automation::Calls*, HRESULT> cases[] = {
        {&kNoArray, E_OUTOFMEMORY}, {&kNoElements, HRESULT(0x80040204)}};
    for (const auto& [calls, expected] : cases) {
        qsm::automation::SetRuntimeCalls(calls);
        qsm::Variant count, list;
        EXPECT_EQ(scheduler->GetTasks(count.get(), list.get()), expected);
        EXPECT_EQ(V_VT(count.get()), VT_I4);
        EXPECT_EQ(V_I4(count.get()), 2) << "the first pass's count";
        EXPECT_EQ(V_VT(list.get()), VT_ARRAY | VT_VARIANT);
        EXPECT_EQ(V_ARRAY(list.get()), nullptr);
        EXPECT_FALSE(Reported());
    }
}

TEST_F(ListsWithoutArrays, GetSchedules) {
    ComPtr<IJob> job;
    // The job is opened before a failing table goes in, so the fault meets GetSchedules alone.
    ASSERT_EQ(scheduler->EditTask(Bstr(L"first").get(), &job), S_OK);
    // Refused elements come back here as E_UNEXPECTED, unchanged, whereas GetTasks turns the same
    // refusal into 0x80040204.
    const std::pair<const qsm::automation::Calls*, HRESULT> cases[] = {
        {&kNoArray, E_OUTOFMEMORY}, {&kNoElements, E_UNEXPECTED}};
    for (const auto& [calls, expected] : cases) {
        qsm::automation::SetRuntimeCalls(calls);
        qsm::Variant count, list;
        EXPECT_EQ(job->GetSchedules(count.get(), list.get()), expected);
        EXPECT_EQ(V_I4(count.get()), 2);
        EXPECT_EQ(V_VT(list.get()), VT_ARRAY | VT_VARIANT);
        EXPECT_EQ(V_ARRAY(list.get()), nullptr);
        EXPECT_FALSE(Reported());
    }
}

}  // namespace
