// The lists of GetTasks and GetSchedules while the automation runtime cannot make the array,
// reach its elements or make it shorter: a JobScheduler over two stored tasks of two triggers each in the
// in-memory service, and the runtime calls that fail.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include "scheduler/job_scheduler.h"
#include "server/automation.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/in_memory_service.h"

// Each table below is a copy of qsm::automation::Own() with one entry replaced, so the other
// runtime calls stay as Own() gives them. SetUp installs none of them: a test picks its own.
class ListsWithoutArrays : public ComTest {
protected:
    static SAFEARRAY* WINAPI NoArray(VARTYPE, UINT, SAFEARRAYBOUND*) { return nullptr; }
    // The out pointer is left unwritten, so only the HRESULT tells the caller that there are no
    // elements.
    static HRESULT WINAPI NoElements(SAFEARRAY*, void**) { return E_UNEXPECTED; }
    static HRESULT WINAPI NotShorter(SAFEARRAY*, SAFEARRAYBOUND*) { return E_OUTOFMEMORY; }

    static inline const qsm::automation::Calls kNoArray = [] {
        qsm::automation::Calls calls = qsm::automation::Own();
        calls.createArray = NoArray;
        return calls;
    }();
    static inline const qsm::automation::Calls kNoElements = [] {
        qsm::automation::Calls calls = qsm::automation::Own();
        calls.accessData = NoElements;
        return calls;
    }();

    static inline const qsm::automation::Calls kNotShorter = [] {
        qsm::automation::Calls calls = qsm::automation::Own();
        calls.redimArray = NotShorter;
        return calls;
    }();

    // Both tasks are put in the store before the scheduler is created. The error object is cleared
    // last, so one found later was set after SetUp.
    void SetUp() override {
        qsm::support::StoredTask task;
        TASK_TRIGGER trigger{};
        trigger.cbTriggerSize = sizeof(trigger);
        trigger.wBeginYear = 2035;
        trigger.wBeginMonth = 1;
        trigger.wBeginDay = 1;
        trigger.TriggerType = TASK_TIME_TRIGGER_ONCE;
        task.triggers = {trigger, trigger};
        service->Put(L"first", task);
        service->Put(L"second", task);
        ASSERT_EQ(qsm::JobScheduler::Create(nullptr, IID_IJobScheduler,
                                            reinterpret_cast<void**>(scheduler.GetAddressOf())),
                  S_OK);
        SetErrorInfo(0, nullptr);
    }
    // The scheduler is released before the count, since references it still held on service
    // objects would show up in LiveReferences().
    void TearDown() override {
        qsm::automation::SetRuntimeCalls(nullptr);
        scheduler.Reset();
        EXPECT_EQ(service->LiveReferences(), 0);
    }

    // Declared before the scheduler, hence destroyed after it.
    qsm::support::InMemoryService service;
    Microsoft::WRL::ComPtr<IJobScheduler> scheduler;
};
