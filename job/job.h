// Job: one open task. Its members are split by subject over job_*.cpp.
#pragma once
#include <windows.h>
#include <mstask.h>
#include <wrl/client.h>

#include <memory>
#include <string>

#include "QuarnelScheduleMgr.h"
#include "schedule/trigger_roster.h"
#include "server/com_object.h"

namespace qsm {

class Job final : public DualObject<Job, IJob, &IID_IJob> {
public:
    // Bound to a task opened by a JobScheduler (shared with it) and to the task name exactly
    // as the client gave it, up to its first NUL.
    Job(ITask* task, const wchar_t* taskName);

    // Schedules (job_schedules.cpp)
    STDMETHODIMP get_Schedule(LONG lScheduleIndex, ISchedule** ppISchedule) override;
    STDMETHODIMP AddSchedule(VARIANT* varScheduleIndex) override;
    STDMETHODIMP AddScheduleEx(TaskRunType nRunType, BSTR bstrStartTime, BSTR bstrStartDate,
                               BSTR bstrEndDate, TaskPeriodicity nPeriodicity,
                               VARIANT* varScheduleIndex) override;
    STDMETHODIMP EditSchedule(LONG lScheduleIndex, ISchedule** ppISchedule) override;
    STDMETHODIMP DeleteSchedule(LONG lScheduleIndex, LONG* blnRetVal) override;
    STDMETHODIMP GetSchedules(VARIANT* varNumSchedules, VARIANT* varSchedules) override;

    // Properties (job_properties.cpp)
    STDMETHODIMP get_Account(BSTR* bstrRetAccount) override;
    STDMETHODIMP put_Account(BSTR value) override;
    STDMETHODIMP put_Password(BSTR value) override;
    STDMETHODIMP get_ApplicationName(BSTR* bstrRetApplName) override;
    STDMETHODIMP put_ApplicationName(BSTR value) override;
    STDMETHODIMP get_Parameters(BSTR* bstrRetParameters) override;
    STDMETHODIMP put_Parameters(BSTR value) override;
    STDMETHODIMP get_WorkingFolder(BSTR* bstrRetFolderPath) override;
    STDMETHODIMP put_WorkingFolder(BSTR value) override;
    STDMETHODIMP get_Comment(BSTR* bstrRetComment) override;
    STDMETHODIMP put_Comment(BSTR value) override;
    STDMETHODIMP get_Creator(BSTR* bstrRetCreator) override;
    STDMETHODIMP put_Creator(BSTR value) override;
    STDMETHODIMP GetMaxRunTime(VARIANT* varMaxRunHours, VARIANT* varMaxRunMinutes) override;
    STDMETHODIMP SetMaxRunTime(LONG lMaxRunHours, LONG lMaxRunMinutes) override;
    STDMETHODIMP SetTaskIdleTime(LONG lIdleWait, LONG lMaxWait) override;
    STDMETHODIMP GetTaskIdleTime(VARIANT* varIdleWait, VARIANT* varMaxWait) override;

    // Run status and results (job_status.cpp)
    STDMETHODIMP get_NextRunTime(BSTR* bstrRetNextRunTime) override;
    STDMETHODIMP get_LastRunTime(BSTR* bstrRetLastRunTime) override;
    STDMETHODIMP get_Status(BSTR* bstrRetStatus) override;
    STDMETHODIMP get_LastResult(VARIANT* varLastResult) override;
    STDMETHODIMP GetLastRunStatus(VARIANT* varLastRunStatus, VARIANT* varLastRunStatusDesc) override;

    // Flags (job_flags.cpp)
    STDMETHODIMP SetFlags(BSTR bstrEnableFlags, TaskFlagSetting nFlagSetting) override;
    STDMETHODIMP GetFlags(VARIANT* varEnabledFlags, VARIANT* varDisabledFlags) override;

    // Permissions of the job file (job_permissions.cpp)
    STDMETHODIMP GetPermissions(VARIANT* varNumPermissions, VARIANT* varPermissions) override;

private:
    // A new Schedule for the trigger now at `index`, whose platform object is `trigger`. It
    // keeps to that trigger through the deletions made through this Job. Reports nothing;
    // throws std::bad_alloc.
    HRESULT NewSchedule(WORD index, Microsoft::WRL::ComPtr<ITaskTrigger> trigger,
                        ISchedule** schedule);
    // Deletes the trigger of a client's schedule index from the task in memory; the Schedules
    // of later triggers follow them. A failed count or deletion is reported; an index that
    // names no trigger gives E_INVALIDARG.
    HRESULT DeleteTrigger(LONG scheduleIndex);

    Microsoft::WRL::ComPtr<ITask> task_;
    std::wstring taskName_;
    // The task's triggers that Schedules stand for, shared with those Schedules; made with
    // the first Schedule and kept up to date by DeleteSchedule.
    std::shared_ptr<TriggerRoster> roster_;
};

}  // namespace qsm
