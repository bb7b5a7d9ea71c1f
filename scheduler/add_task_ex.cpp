#include "scheduler/job_scheduler.h"

#include "schedule/trigger_build.h"
#include "server/barrier.h"
#include "server/failure.h"
#include "taskservice/task_names.h"
#include "taskservice/task_service.h"

namespace qsm {
namespace ts = taskservice;
using Microsoft::WRL::ComPtr;

namespace {

// "SYSTEM", compared up to the name's first NUL as task names are.
bool IsSystemAccount(const wchar_t* user) { return ts::EqualsAsciiNoCase(user, L"SYSTEM"); }

}  // namespace

STDMETHODIMP JobScheduler::AddTaskEx(BSTR bstrTaskName, BSTR bstrApplName, BSTR bstrParameters,
                                     BSTR bstrUserName, BSTR bstrPassword, TaskRunType nRunType,
                                     BSTR bstrStartTime, BSTR bstrStartDate, BSTR bstrEndDate,
                                     TaskPeriodicity nPeriodicity) {
    Barrier step;
    return step.Run([&]() -> HRESULT {
        ComPtr<ITask> task;
        RETURN_IF_FAILED(ts::ConnectAndCreate(computer_, bstrTaskName, task, &step));

        RETURN_FAIL_IF_FAILED(step(task->SetApplicationName(bstrApplName)));
        if (bstrParameters) RETURN_FAIL_IF_FAILED(step(task->SetParameters(bstrParameters)));
        if (bstrUserName) {
            // The local system account takes an empty name and no password; otherwise the
            // password goes to the platform as given and nowhere else.
            const HRESULT account = IsSystemAccount(bstrUserName)
                                        ? task->SetAccountInformation(L"", nullptr)
                                        : task->SetAccountInformation(bstrUserName, bstrPassword);
            RETURN_FAIL_IF_FAILED(step(account));
        }

        ComPtr<ITaskTrigger> trigger;
        WORD index = 0;
        RETURN_FAIL_IF_FAILED(step(task->CreateTrigger(&index, &trigger)));
        const SYSTEMTIME now = ts::LocalNow();
        BuiltTrigger built = BuildTriggerFromRunType(nRunType, bstrStartTime, bstrStartDate,
                                                     bstrEndDate, nPeriodicity,
                                                     kMonthsJanuaryOnly, now);
        if (!built.ok()) return Fail(E_INVALIDARG);  // a rejected time or date text
        RETURN_FAIL_IF_FAILED(step(trigger->SetTrigger(&built.record)));

        const ts::SaveResults saved = ts::Save(task.Get());
        RETURN_FAIL_IF_FAILED(step(saved.reach));
        const HRESULT hr = step(saved.write);
        if (FAILED(hr)) return Fail(E_ACCESSDENIED);  // whatever the write's own code
        return hr;
    });
}

}  // namespace qsm
