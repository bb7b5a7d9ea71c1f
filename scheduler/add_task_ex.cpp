#include "scheduler/job_scheduler.h"

#include "schedule/trigger_build.h"
#include "server/barrier.h"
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
    return Boundary<kReported.Fixed(E_INVALIDARG, E_ACCESSDENIED).FaultReportsLastResult()>([&]() -> HRESULT {
        ComPtr<ITask> task;
        RETURN_IF_FAILED(ts::ConnectAndCreate(computer_, bstrTaskName, task));

        RETURN_IF_FAILED_REPORTED(task->SetApplicationName(bstrApplName));
        if (bstrParameters) RETURN_IF_FAILED_REPORTED(task->SetParameters(bstrParameters));
        if (bstrUserName) {
            // The local system account takes an empty name and no password; otherwise the
            // password goes to the platform as given and nowhere else.
            RETURN_IF_FAILED_REPORTED(IsSystemAccount(bstrUserName)
                                          ? task->SetAccountInformation(L"", nullptr)
                                          : task->SetAccountInformation(bstrUserName, bstrPassword));
        }

        ComPtr<ITaskTrigger> trigger;
        WORD index = 0;
        RETURN_IF_FAILED_REPORTED(task->CreateTrigger(&index, &trigger));
        const SYSTEMTIME now = ts::LocalNow();
        BuiltTrigger built = BuildTriggerFromRunType(nRunType, bstrStartTime, bstrStartDate,
                                                     bstrEndDate, nPeriodicity,
                                                     kMonthsJanuaryOnly, now);
        RETURN_HR_IF_REPORTED(E_INVALIDARG, !built.ok());  // a rejected time or date text
        RETURN_IF_FAILED_REPORTED(trigger->SetTrigger(&built.record));

        const ts::SaveResults saved = ts::Save(task.Get());
        RETURN_IF_FAILED_REPORTED(saved.reach);
        RETURN_HR_IF_REPORTED(E_ACCESSDENIED, FAILED(saved.write));  // whatever the write's own code
        return saved.write;
    });
}

}  // namespace qsm
