#include "scheduler/job_scheduler.h"

#include "server/barrier.h"
#include "server/codes.h"
#include "server/out_values.h"
#include "server/owners.h"
#include "taskservice/task_service.h"

namespace qsm {
namespace ts = taskservice;
using Microsoft::WRL::ComPtr;

namespace {

// The names of the enumeration's next batches, counted; a failing Next only ends the pass.
ULONG CountNames(IEnumWorkItems* items) {
    ULONG count = 0;
    ts::NameBatch batch;
    while (SUCCEEDED(batch.Next(items, ts::kBatchSize)) && batch.Count() > 0) count += batch.Count();
    return count;
}

// Fills the `count` elements of `list` with the enumeration's names, each batch last name
// first, and counts them in `filled`. Names beyond the count (tasks added since it was taken)
// have no element and are dropped; fewer names (tasks deleted since) leave the last elements
// unfilled. A list that cannot be made, reached or filled gives its code, unreported.
HRESULT FillNames(VariantList& list, IEnumWorkItems* items, ULONG count, ULONG& filled) {
    RETURN_IF_NULL_ALLOC(list);
    RETURN_HR_IF(kArrayNotReachable, FAILED(list.Access()));
    ts::NameBatch batch;
    while (SUCCEEDED(batch.Next(items, ts::kBatchSize)) && batch.Count() > 0) {
        for (ULONG i = batch.Count(); i-- > 0 && filled < count;) {
            Bstr name(batch.Name(i));
            RETURN_HR_IF(E_OUTOFMEMORY, !name && batch.Name(i));
            list.Put(filled++, name.release());
        }
    }
    return S_OK;
}

}  // namespace

STDMETHODIMP JobScheduler::GetTasks(VARIANT* varNumTasks, VARIANT* varTasks) {
    return Boundary<kReported.Fixed(kArrayNotReachable).FaultReportsLastResult()>([&]() -> HRESULT {
        if (!varNumTasks || !varTasks) return E_POINTER;
        ComPtr<ITaskScheduler> scheduler;
        RETURN_IF_FAILED(ts::Connect(computer_, scheduler));
        ComPtr<IEnumWorkItems> items;
        RETURN_IF_FAILED_REPORTED(scheduler->Enum(&items));
        const ULONG count = CountNames(items.Get());

        items.Reset();
        const HRESULT again = scheduler->Enum(&items);
        scheduler.Reset();
        RETURN_IF_FAILED_REPORTED(again);

        // The list holds only the names filled, and its count is theirs. Without the list, its
        // elements or a list of that length, the first count stands and the list holds no array.
        VariantList list(count);
        ULONG filled = 0;
        HRESULT hr = FillNames(list, items.Get(), count, filled);
        const HRESULT givenUp = list.GiveUpElements();
        if (SUCCEEDED(hr) && filled < count && FAILED(list.Shorten(filled))) hr = kArrayNotReachable;
        SetInteger(varNumTasks, LONG(FAILED(hr) ? count : filled));
        if (FAILED(hr)) return VariantList::NoneTo(varTasks, hr);
        list.HandOver(varTasks);
        return givenUp;
    });
}

STDMETHODIMP JobScheduler::DeleteTask(BSTR bstrTaskName, LONG* blnRetVal) {
    return Boundary<kReported.OutOfMemoryReturns()>(DoneFlag{blnRetVal},
                    [&] { return ts::ConnectAndDelete(computer_, bstrTaskName); });
}

STDMETHODIMP JobScheduler::StartTask(BSTR bstrTaskName, LONG* blnRetVal) {
    return Boundary<kReported.Fixed(kRunFailed).OutOfMemoryReturns()>(DoneFlag{blnRetVal}, [&]() -> HRESULT {
        ComPtr<ITask> task;
        RETURN_IF_FAILED(ts::ConnectAndOpen(computer_, bstrTaskName, task));
        const HRESULT hr = task->Run();
        RETURN_HR_IF_REPORTED(kRunFailed, FAILED(hr));  // the service's own code is not passed on
        return hr;
    });
}

STDMETHODIMP JobScheduler::StopTask(BSTR bstrTaskName, LONG* blnRetVal) {
    return Boundary<kReported.OutOfMemoryReturns()>(DoneFlag{blnRetVal}, [&]() -> HRESULT {
        ComPtr<ITask> task;
        RETURN_IF_FAILED(ts::ConnectAndOpen(computer_, bstrTaskName, task));
        HRESULT status = S_OK;
        const HRESULT hr = task->GetStatus(&status);
        RETURN_IF_FAILED_REPORTED(hr);
        // Only a running instance is ended; any other state is already stopped.
        if (status != SCHED_S_TASK_RUNNING) return hr;
        // A task that ended by itself since its status was read is stopped, as asked.
        const HRESULT ended = task->Terminate();
        if (ended == SCHED_E_TASK_NOT_RUNNING) return S_OK;
        RETURN_HR_REPORTED(ended);
    });
}

}  // namespace qsm
