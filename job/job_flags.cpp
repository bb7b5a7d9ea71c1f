#include "job/job.h"

#include "job/job_tables.h"
#include "job/job_text.h"
#include "server/barrier.h"
#include "server/out_values.h"
#include "server/owners.h"

namespace qsm {

STDMETHODIMP Job::GetFlags(VARIANT* varEnabledFlags, VARIANT* varDisabledFlags) {
    return Boundary<kReported.FaultReports(E_OUTOFMEMORY)>([&]() -> HRESULT {
        if (!varEnabledFlags || !varDisabledFlags) return E_POINTER;
        DWORD word = 0;
        RETURN_IF_FAILED_REPORTED(task_->GetFlags(&word));
        DWORD maxRunTime = 0;
        const HRESULT hr = task_->GetMaxRunTime(&maxRunTime);
        RETURN_IF_FAILED_REPORTED(hr);

        const jobtext::FlagLists lists = jobtext::FormatFlagLists(word, maxRunTime);
        Bstr enabled(lists.enabled), disabled(lists.disabled);
        RETURN_IF_NULL_ALLOC_REPORTED(enabled && disabled);
        SetString(varEnabledFlags, enabled.release());
        SetString(varDisabledFlags, disabled.release());
        return hr;
    });
}

// Turns the named flags on, on top of the present word or in place of it. The run time
// limit name stands for the default limit; overwriting without it removes the limit.
STDMETHODIMP Job::SetFlags(BSTR bstrEnableFlags, TaskFlagSetting nFlagSetting) {
    return Boundary<kReported.FaultReports(E_OUTOFMEMORY)>([&]() -> HRESULT {
        const bool keep = nFlagSetting == DONT_OVERWRITE_EXISTING;
        DWORD word = 0;
        // Without the present word, writing would silently clear the flags to be kept.
        if (keep) RETURN_IF_FAILED_REPORTED(task_->GetFlags(&word));
        const jobtext::RequestedFlags requested = jobtext::ParseFlagText(TextOf(bstrEnableFlags));
        word |= requested.bits;

        if (requested.runTimeLimit || !keep) {
            const DWORD limit = requested.runTimeLimit ? jobtables::kDefaultRunTimeLimit
                                                       : jobtables::kNoRunTimeLimit;
            RETURN_IF_FAILED_REPORTED(task_->SetMaxRunTime(limit));
        }
        RETURN_HR_REPORTED(task_->SetFlags(word & 0xFFFF));
    });
}

}  // namespace qsm
