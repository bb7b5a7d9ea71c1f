// The triggers of the Job's task, which clients call schedules and number from 1.
#include "job/job.h"

#include <oleauto.h>

#include <optional>
#include <utility>

#include "schedule/schedule.h"
#include "schedule/trigger_build.h"
#include "schedule/trigger_description.h"
#include "server/barrier.h"
#include "server/out_values.h"
#include "server/owners.h"
#include "taskservice/task_service.h"

namespace qsm {
namespace ts = taskservice;
using Microsoft::WRL::ComPtr;

namespace {

// The platform's 0-based index for a client's schedule index, when it names a trigger.
std::optional<WORD> PlatformIndex(LONG scheduleIndex, WORD count) {
    if (count < 1 || scheduleIndex < 1 || scheduleIndex > LONG(count)) return std::nullopt;
    return WORD(scheduleIndex - 1);
}

// The platform's description of a trigger; where it has none, the server's own, composed
// from the trigger's record. Null only when neither can be had.
BSTR TriggerText(ITask* task, WORD index) noexcept {
    return NullOnFault([&]() -> BSTR {
        CoTaskMem<LPWSTR> platform;
        if (SUCCEEDED(task->GetTriggerString(index, platform.put())) && platform.get() &&
            *platform.get())
            return Bstr(platform.get()).release();
        ComPtr<ITaskTrigger> trigger;
        if (FAILED(task->GetTrigger(index, &trigger))) return nullptr;
        TASK_TRIGGER record{};
        if (FAILED(trigger->GetTrigger(&record))) return nullptr;
        return Bstr(DescribeTrigger(record)).release();
    });
}

}  // namespace

STDMETHODIMP Job::get_Schedule(LONG lScheduleIndex, ISchedule** ppISchedule) {
    return Boundary<kReported.OutOfMemoryReports()>([&] { return EditSchedule(lScheduleIndex, ppISchedule); });
}

STDMETHODIMP Job::EditSchedule(LONG lScheduleIndex, ISchedule** ppISchedule) {
    return Boundary<kReported.OutOfMemoryReports()>([&]() -> HRESULT {
        if (!ppISchedule) return E_POINTER;
        *ppISchedule = nullptr;
        WORD count = 0;
        RETURN_IF_FAILED_REPORTED(task_->GetTriggerCount(&count));
        const auto index = PlatformIndex(lScheduleIndex, count);
        if (!index) return E_INVALIDARG;

        ComPtr<ITaskTrigger> trigger;
        RETURN_IF_FAILED_REPORTED(task_->GetTrigger(*index, &trigger));
        // A new object every time.
        RETURN_IF_FAILED_REPORTED(NewSchedule(*index, std::move(trigger), ppISchedule));
        return S_OK;
    });
}

HRESULT Job::NewSchedule(WORD index, ComPtr<ITaskTrigger> trigger, ISchedule** schedule) {
    if (!roster_) roster_ = std::make_shared<TriggerRoster>(task_.Get());
    return Schedule::New(schedule, HeldTrigger(roster_, index, std::move(trigger)));
}

STDMETHODIMP Job::AddSchedule(VARIANT* varScheduleIndex) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!varScheduleIndex) return E_POINTER;
        SetInteger(varScheduleIndex, 0);
        WORD index = 0;
        ComPtr<ITaskTrigger> trigger;
        RETURN_IF_FAILED_REPORTED(task_->CreateTrigger(&index, &trigger));

        TASK_TRIGGER record = DailyFrom(ts::LocalNow());
        RETURN_IF_FAILED_REPORTED(trigger->SetTrigger(&record));

        const ts::SaveResults saved = ts::Save(task_.Get());
        RETURN_IF_FAILED_REPORTED(saved.reach);
        SetInteger(varScheduleIndex, LONG(index) + 1);
        return saved.write;  // passed on as it comes
    });
}

STDMETHODIMP Job::AddScheduleEx(TaskRunType nRunType, BSTR bstrStartTime, BSTR bstrStartDate,
                                BSTR bstrEndDate, TaskPeriodicity nPeriodicity,
                                VARIANT* varScheduleIndex) {
    return Boundary<kReported.Fixed(E_INVALIDARG).CatchesNothing()>([&]() -> HRESULT {
        if (!varScheduleIndex) return E_POINTER;
        SetInteger(varScheduleIndex, 0);
        WORD index = 0;
        ComPtr<ITaskTrigger> trigger;
        RETURN_IF_FAILED_REPORTED(task_->CreateTrigger(&index, &trigger));

        // From here on a failure leaves the new trigger in memory as the platform made it.
        const BuiltTrigger built = BuildTriggerFromRunType(
            nRunType, bstrStartTime, bstrStartDate, bstrEndDate, nPeriodicity, kMonthsEveryMonth,
            ts::LocalNow());
        RETURN_HR_IF_REPORTED(E_INVALIDARG, !built.ok());  // a rejected text
        TASK_TRIGGER record = built.record;
        RETURN_IF_FAILED_REPORTED(trigger->SetTrigger(&record));

        const HRESULT hr = ts::Save(task_.Get()).Result();
        RETURN_IF_FAILED_REPORTED(hr);
        SetInteger(varScheduleIndex, LONG(index) + 1);
        return hr;
    });
}

// A trigger that is not deleted sets blnRetVal to 0; a failed save after the deletion, and a
// fault, leave it at 1.
STDMETHODIMP Job::DeleteSchedule(LONG lScheduleIndex, LONG* blnRetVal) {
    return Boundary<kReported.FaultReportsLastResult()>([&]() -> HRESULT {
        if (!blnRetVal) return E_POINTER;
        *blnRetVal = 1;
        const HRESULT deleted = DeleteTrigger(lScheduleIndex);
        if (FAILED(deleted)) *blnRetVal = 0;
        RETURN_IF_FAILED(deleted);
        // The trigger is gone from the task in memory whatever the save does.
        RETURN_HR_REPORTED(ts::Save(task_.Get()).Result());
    });
}

HRESULT Job::DeleteTrigger(LONG scheduleIndex) {
    WORD count = 0;
    RETURN_IF_FAILED_REPORTED(task_->GetTriggerCount(&count));
    const auto index = PlatformIndex(scheduleIndex, count);
    if (!index) return E_INVALIDARG;
    RETURN_IF_FAILED_REPORTED(task_->DeleteTrigger(*index));
    // The later triggers moved down one index; the Schedules follow their triggers through
    // the roster.
    if (roster_) roster_->Deleted(*index);
    return S_OK;
}

// Without the list or its elements the list holds no array; the runtime's own code for
// elements that cannot be reached is passed on.
STDMETHODIMP Job::GetSchedules(VARIANT* varNumSchedules, VARIANT* varSchedules) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!varNumSchedules || !varSchedules) return E_POINTER;
        WORD count = 0;
        const HRESULT hr = task_->GetTriggerCount(&count);
        RETURN_IF_FAILED_REPORTED(hr);
        SetInteger(varNumSchedules, count);
        if (count == 0) return hr;

        VariantList list(count);
        if (!list) return VariantList::NoneTo(varSchedules, E_OUTOFMEMORY);
        const HRESULT access = list.Access();
        if (FAILED(access)) return VariantList::NoneTo(varSchedules, access);
        for (WORD i = 0; i < count; ++i) list.Put(i, TriggerText(task_.Get(), i));
        list.HandOver(varSchedules);
        return S_OK;
    });
}

}  // namespace qsm
