/*
 * Keeps a target computer and a current task between calls, and creates, opens and saves tasks
 * through the taskservice steps. AddTask finishes in one call and leaves the current task alone.
 * EditTask, also reached through get_Job, opens a task, makes it current and builds a Job on the
 * same ITask, which SaveTask later saves.
 */
#include "scheduler/job_scheduler.h"

#include "job/job.h"
#include "schedule/trigger_build.h"
#include "server/barrier.h"
#include "server/owners.h"
#include "taskservice/task_service.h"

namespace qsm {
namespace ts = taskservice;
using Microsoft::WRL::ComPtr;

STDMETHODIMP JobScheduler::get_ComputerName(BSTR* bstrRetVal) {
    return Boundary<kQuiet.CatchesNothing()>([&]() -> HRESULT {
        if (!bstrRetVal) return E_POINTER;
        // With no computer set the client gets an empty string, not a null BSTR.
        Bstr name = computer_ ? Bstr(*computer_) : Bstr(L"");
        RETURN_IF_NULL_ALLOC(name);
        *bstrRetVal = name.release();
        return S_OK;
    });
}

// Without memory for the new name, the earlier name stays.
STDMETHODIMP JobScheduler::put_ComputerName(BSTR value) {
    return Boundary<kQuiet.OutOfMemoryReturns()>([&] {
        if (value) computer_ = std::wstring(value);
        else computer_.reset();
        return S_OK;
    });
}

STDMETHODIMP JobScheduler::AddTask(BSTR bstrTaskName) {
    return Boundary<kReported.FaultReportsLastResult()>([&]() -> HRESULT {
        ComPtr<ITask> task;
        RETURN_IF_FAILED(ts::ConnectAndCreate(computer_, bstrTaskName, task));

        ComPtr<ITaskTrigger> trigger;
        WORD index = 0;
        RETURN_IF_FAILED_REPORTED(task->CreateTrigger(&index, &trigger));
        TASK_TRIGGER record = DailyFrom(ts::LocalNow());
        RETURN_IF_FAILED_REPORTED(trigger->SetTrigger(&record));
        RETURN_HR_REPORTED(ts::Save(task.Get()).Result());
    });
}

STDMETHODIMP JobScheduler::EditTask(BSTR bstrTaskName, IJob** ppIJob) {
    return Boundary<kReported.FaultReportsLastResult(E_FAIL)>([&]() -> HRESULT {
        if (!ppIJob) return E_POINTER;
        ComPtr<ITask> task;
        RETURN_IF_FAILED(ts::ConnectAndOpen(computer_, bstrTaskName, task));

        // The current task is shared with the Job; an earlier Job keeps its own task.
        currentTask_ = task;
        IJob* job = nullptr;
        // The task is already current here, so if the Job cannot be made, SaveTask still acts on
        // the new task and *ppIJob stays unwritten.
        RETURN_IF_FAILED_REPORTED(Job::New(&job, task.Get(), bstrTaskName));
        *ppIJob = job;
        return S_OK;
    });
}

STDMETHODIMP JobScheduler::get_Job(BSTR bstrTaskName, IJob** ppIJob) {
    // EditTask runs in its own boundary with its own record, so its failure code passes through
    // here without a second report.
    return Boundary<kReported.FaultReportsLastResult(E_FAIL)>([&] { return EditTask(bstrTaskName, ppIJob); });
}

STDMETHODIMP JobScheduler::SaveTask() {
    return Boundary<kReported.FaultReportsLastResult()>([&]() -> HRESULT {
        // Before a task has been opened this succeeds and saves nothing.
        if (!currentTask_) return S_OK;
        RETURN_HR_REPORTED(ts::Save(currentTask_.Get()).Result());
    });
}

}  // namespace qsm
