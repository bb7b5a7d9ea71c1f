#include "scheduler/job_scheduler.h"

#include "job/job.h"
#include "schedule/trigger_build.h"
#include "server/barrier.h"
#include "server/failure.h"
#include "server/owners.h"
#include "taskservice/task_service.h"

namespace qsm {
namespace ts = taskservice;
using Microsoft::WRL::ComPtr;

STDMETHODIMP JobScheduler::get_ComputerName(BSTR* bstrRetVal) {
    if (!bstrRetVal) return E_POINTER;
    Bstr name = computer_ ? Bstr(*computer_) : Bstr(L"");
    if (!name) return E_OUTOFMEMORY;
    *bstrRetVal = name.release();
    return S_OK;
}

// Without memory for the new name, the earlier name stays.
STDMETHODIMP JobScheduler::put_ComputerName(BSTR value) {
    return OutOfMemoryUnreported([&] {
        if (value) computer_ = std::wstring(value);
        else computer_.reset();
        return S_OK;
    });
}

STDMETHODIMP JobScheduler::AddTask(BSTR bstrTaskName) {
    Barrier step;
    return step.Run([&]() -> HRESULT {
        ComPtr<ITask> task;
        RETURN_IF_FAILED(ts::ConnectAndCreate(computer_, bstrTaskName, task, &step));

        ComPtr<ITaskTrigger> trigger;
        WORD index = 0;
        RETURN_FAIL_IF_FAILED(step(task->CreateTrigger(&index, &trigger)));
        TASK_TRIGGER record = DailyFrom(ts::LocalNow());
        RETURN_FAIL_IF_FAILED(step(trigger->SetTrigger(&record)));

        const HRESULT hr = step(ts::Save(task.Get()).Result());
        RETURN_FAIL_IF_FAILED(hr);
        return hr;
    });
}

STDMETHODIMP JobScheduler::EditTask(BSTR bstrTaskName, IJob** ppIJob) {
    if (!ppIJob) return E_POINTER;
    Barrier step(E_FAIL);
    return step.Run([&]() -> HRESULT {
        ComPtr<ITask> task;
        RETURN_IF_FAILED(ts::ConnectAndOpen(computer_, bstrTaskName, task, &step));

        // The current task is shared with the Job; an earlier Job keeps its own task.
        currentTask_ = task;
        IJob* job = nullptr;
        RETURN_FAIL_IF_FAILED(Job::New(&job, task.Get(), bstrTaskName));
        *ppIJob = job;
        return S_OK;
    });
}

STDMETHODIMP JobScheduler::get_Job(BSTR bstrTaskName, IJob** ppIJob) {
    return EditTask(bstrTaskName, ppIJob);
}

STDMETHODIMP JobScheduler::SaveTask() {
    Barrier step;
    return step.Run([&]() -> HRESULT {
        if (!currentTask_) return S_OK;
        const HRESULT hr = step(ts::Save(currentTask_.Get()).Result());
        RETURN_FAIL_IF_FAILED(hr);
        return hr;
    });
}

}  // namespace qsm
