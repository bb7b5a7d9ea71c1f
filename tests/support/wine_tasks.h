// A task of each test in Wine's real Task Scheduler, named after the test, written and read
// back through the platform itself, and a JobScheduler from the registered module to work on
// it: for the Schedule's and the Job's schedules' tests against Wine.
#pragma once
#include <windows.h>
#include <mstask.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/narrow.h"

namespace schedtest {

using Microsoft::WRL::ComPtr;

// A valid record far in the future, so that the service never runs it.
TASK_TRIGGER Record(TASK_TRIGGER_TYPE type, WORD hour = 10, WORD minute = 30);

// The record with what the platform does not keep or does not give back cleared: the union
// bytes of other kinds, the random delay and the reserved fields.
TASK_TRIGGER Normalized(const TASK_TRIGGER& record);
std::string Show(const TASK_TRIGGER& record);
bool Same(const TASK_TRIGGER& a, const TASK_TRIGGER& b);

// The text of the calling thread's error object, taking it; nullptr-like "(none)" without one.
std::wstring TakeError();

class WineTasks : public ComTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the task with exactly these triggers through the platform and saves it.
    void Store(const std::vector<TASK_TRIGGER>& triggers);
    // The triggers in the stored file, read through a fresh Activate.
    std::vector<TASK_TRIGGER> Stored();
    // Stores the task and opens it through the JobScheduler.
    ComPtr<IJob> Open(const std::vector<TASK_TRIGGER>& triggers);
    ComPtr<ISchedule> ScheduleOf(IJob* job, LONG index);
    // The in-memory trigger count, through GetSchedules.
    LONG Count(IJob* job);

    std::wstring name;
    ComPtr<IJobScheduler> scheduler;
    ComPtr<ITaskScheduler> platform;
};

}  // namespace schedtest
