#include "scheduler/job_scheduler.h"

#include <new>

#include "job/job.h"
#include "schedule/trigger_build.h"
#include "server/barrier.h"
#include "server/failure.h"
#include "server/owners.h"
#include "taskservice/task_service.h"

namespace qsm {
namespace ts = taskservice;
using Microsoft::WRL::ComPtr;

HRESULT JobScheduler::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    return Create(outer, riid, ppv);
}

STDMETHODIMP JobScheduler::get_ComputerName(BSTR* bstrRetVal) {
    if (!bstrRetVal) return E_POINTER;
    Bstr name = computer_ ? Bstr(*computer_) : Bstr(L"");
    if (!name) return E_OUTOFMEMORY;
    *bstrRetVal = name.release();
    return S_OK;
}

STDMETHODIMP JobScheduler::put_ComputerName(BSTR value) {
    try {
        if (value) computer_ = std::wstring(value);
        else computer_.reset();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;  // the earlier name stays
    }
}

HRESULT JobScheduler::NewTaskForOneCall(Barrier& step, BSTR name, ComPtr<ITask>& task) {
    ComPtr<ITaskScheduler> scheduler;
    HRESULT hr = ts::Connect(computer_, scheduler, &step);
    if (FAILED(hr)) return hr;
    hr = step(ts::NewTask(scheduler.Get(), name, task));
    return FAILED(hr) ? Fail(hr) : hr;
}

STDMETHODIMP JobScheduler::AddTask(BSTR bstrTaskName) {
    Barrier step;
    return step.Run([&]() -> HRESULT {
        ComPtr<ITask> task;
        HRESULT hr = NewTaskForOneCall(step, bstrTaskName, task);
        if (FAILED(hr)) return hr;

        ComPtr<ITaskTrigger> trigger;
        WORD index = 0;
        hr = step(task->CreateTrigger(&index, &trigger));
        if (FAILED(hr)) return Fail(hr);
        TASK_TRIGGER record = DailyFrom(ts::LocalNow());
        hr = step(trigger->SetTrigger(&record));
        if (FAILED(hr)) return Fail(hr);

        ComPtr<IPersistFile> file;
        hr = step(ts::PersistOf(task.Get(), file));
        if (FAILED(hr)) return Fail(hr);
        hr = step(ts::Save(task.Get(), file.Get()));
        if (FAILED(hr)) return Fail(hr);
        return hr;
    });
}

STDMETHODIMP JobScheduler::EditTask(BSTR bstrTaskName, IJob** ppIJob) {
    if (!ppIJob) return E_POINTER;
    Barrier step(E_FAIL);
    return step.Run([&]() -> HRESULT {
        ComPtr<ITaskScheduler> scheduler;
        HRESULT hr = ts::Connect(computer_, scheduler, &step);
        if (FAILED(hr)) return hr;
        ComPtr<ITask> task;
        hr = step(ts::OpenTask(scheduler.Get(), bstrTaskName, task));
        scheduler.Reset();
        if (FAILED(hr)) return Fail(hr);

        // The current task is shared with the Job; an earlier Job keeps its own task.
        currentTask_ = task;
        IJob* job = nullptr;
        hr = Job::New(&job, task.Get(), bstrTaskName);
        if (FAILED(hr)) return Fail(hr);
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
        ComPtr<IPersistFile> file;
        HRESULT hr = step(ts::PersistOf(currentTask_.Get(), file));
        if (FAILED(hr)) return Fail(hr);
        hr = step(ts::Save(currentTask_.Get(), file.Get()));
        if (FAILED(hr)) return Fail(hr);
        return hr;
    });
}

}  // namespace qsm
