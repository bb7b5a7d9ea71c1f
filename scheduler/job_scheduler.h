// JobScheduler: the client's entry object. It holds the target computer and the current
// task; every member that needs the service connects anew.
#pragma once
#include <windows.h>
#include <mstask.h>
#include <wrl/client.h>

#include <optional>
#include <string>

#include "QuarnelScheduleMgr.h"
#include "server/com_object.h"

namespace qsm {

class JobScheduler final : public DualObject<JobScheduler, IJobScheduler, &IID_IJobScheduler> {
public:
    // Target computer and current task (job_scheduler.cpp)
    STDMETHODIMP get_ComputerName(BSTR* bstrRetVal) override;
    STDMETHODIMP put_ComputerName(BSTR value) override;
    STDMETHODIMP get_Job(BSTR bstrTaskName, IJob** ppIJob) override;
    STDMETHODIMP AddTask(BSTR bstrTaskName) override;
    STDMETHODIMP EditTask(BSTR bstrTaskName, IJob** ppIJob) override;
    STDMETHODIMP SaveTask() override;

    // One-call creation (add_task_ex.cpp)
    STDMETHODIMP AddTaskEx(BSTR bstrTaskName, BSTR bstrApplName, BSTR bstrParameters,
                           BSTR bstrUserName, BSTR bstrPassword, TaskRunType nRunType,
                           BSTR bstrStartTime, BSTR bstrStartDate, BSTR bstrEndDate,
                           TaskPeriodicity nPeriodicity) override;

    // Enumeration and control (task_control.cpp)
    STDMETHODIMP DeleteTask(BSTR bstrTaskName, LONG* blnRetVal) override;
    STDMETHODIMP GetTasks(VARIANT* varNumTasks, VARIANT* varTasks) override;
    STDMETHODIMP StartTask(BSTR bstrTaskName, LONG* blnRetVal) override;
    STDMETHODIMP StopTask(BSTR bstrTaskName, LONG* blnRetVal) override;

private:
    std::optional<std::wstring> computer_;
    Microsoft::WRL::ComPtr<ITask> currentTask_;
};

}  // namespace qsm
