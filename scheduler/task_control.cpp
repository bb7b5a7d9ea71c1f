#include "scheduler/job_scheduler.h"

#include "server/barrier.h"
#include "server/codes.h"
#include "server/failure.h"
#include "server/out_values.h"
#include "server/owners.h"
#include "taskservice/task_service.h"

namespace qsm {
namespace ts = taskservice;
using Microsoft::WRL::ComPtr;

namespace {

// blnRetVal reads 1 from the start and 0 once the member has failed. These members have no
// fault barrier; running out of memory still ends them with E_OUTOFMEMORY, unreported.
template <class Body>
HRESULT WithRetVal(LONG* blnRetVal, Body body) {
    if (!blnRetVal) return E_POINTER;
    *blnRetVal = 1;
    const HRESULT hr = OutOfMemoryUnreported(body);
    if (FAILED(hr)) *blnRetVal = 0;
    return hr;
}

}  // namespace

STDMETHODIMP JobScheduler::GetTasks(VARIANT* varNumTasks, VARIANT* varTasks) {
    if (!varNumTasks || !varTasks) return E_POINTER;
    Barrier step;
    return step.Run([&]() -> HRESULT {
        ComPtr<ITaskScheduler> scheduler;
        RETURN_IF_FAILED(ts::Connect(computer_, scheduler, &step));
        ComPtr<IEnumWorkItems> items;
        RETURN_FAIL_IF_FAILED(step(scheduler->Enum(&items)));

        // Counting pass; a failing Next only ends the pass.
        ULONG count = 0;
        ts::NameBatch batch;
        while (SUCCEEDED(step(batch.Next(items.Get(), ts::kBatchSize))) && batch.Count() > 0)
            count += batch.Count();
        batch.Reset();

        items.Reset();
        const HRESULT hr = step(scheduler->Enum(&items));
        scheduler.Reset();
        RETURN_FAIL_IF_FAILED(hr);

        // Without the list or its elements, the count stands and the list holds no array.
        const auto withoutList = [&](HRESULT code) {
            SetInteger(varNumTasks, LONG(count));
            SetArray(varTasks, nullptr);
            return code;
        };
        VariantList list(count);
        if (!list) return withoutList(E_OUTOFMEMORY);
        if (FAILED(list.Access())) return withoutList(kArrayNotReachable);

        // Filling pass: each batch last name first. Names beyond the first count (tasks
        // added between the passes) have no element and are dropped.
        ULONG next = 0;
        while (SUCCEEDED(step(batch.Next(items.Get(), ts::kBatchSize))) && batch.Count() > 0) {
            for (ULONG i = batch.Count(); i-- > 0 && next < count;) {
                Bstr name(batch.Name(i));
                if (!name && batch.Name(i)) return withoutList(E_OUTOFMEMORY);
                list.Put(next++, name.release());
            }
        }
        SetInteger(varNumTasks, LONG(count));
        return list.HandOver(varTasks);
    });
}

STDMETHODIMP JobScheduler::DeleteTask(BSTR bstrTaskName, LONG* blnRetVal) {
    return WithRetVal(blnRetVal, [&] { return ts::ConnectAndDelete(computer_, bstrTaskName); });
}

STDMETHODIMP JobScheduler::StartTask(BSTR bstrTaskName, LONG* blnRetVal) {
    return WithRetVal(blnRetVal, [&]() -> HRESULT {
        ComPtr<ITask> task;
        RETURN_IF_FAILED(ts::ConnectAndOpen(computer_, bstrTaskName, task));
        const HRESULT hr = task->Run();
        if (FAILED(hr)) return Fail(kRunFailed);  // the service's own code is not passed on
        return hr;
    });
}

STDMETHODIMP JobScheduler::StopTask(BSTR bstrTaskName, LONG* blnRetVal) {
    return WithRetVal(blnRetVal, [&]() -> HRESULT {
        ComPtr<ITask> task;
        RETURN_IF_FAILED(ts::ConnectAndOpen(computer_, bstrTaskName, task));
        HRESULT status = S_OK;
        HRESULT hr = task->GetStatus(&status);
        RETURN_FAIL_IF_FAILED(hr);
        // Only a running instance is ended; any other state is already stopped.
        if (status != SCHED_S_TASK_RUNNING) return hr;
        hr = task->Terminate();
        RETURN_FAIL_IF_FAILED(hr);
        return hr;
    });
}

}  // namespace qsm
