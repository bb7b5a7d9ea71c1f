#include "job/job.h"

#include "job/job_tables.h"
#include "job/job_text.h"
#include "server/barrier.h"
#include "server/failure.h"
#include "server/out_values.h"
#include "server/owners.h"

namespace qsm {

STDMETHODIMP Job::GetFlags(VARIANT* varEnabledFlags, VARIANT* varDisabledFlags) {
    if (!varEnabledFlags || !varDisabledFlags) return E_POINTER;
    Barrier step(E_OUTOFMEMORY);
    return step.Run([&]() -> HRESULT {
        DWORD word = 0;
        RETURN_FAIL_IF_FAILED(task_->GetFlags(&word));
        DWORD maxRunTime = 0;
        const HRESULT hr = task_->GetMaxRunTime(&maxRunTime);
        RETURN_FAIL_IF_FAILED(hr);

        const jobtext::FlagLists lists = jobtext::FormatFlagLists(word, maxRunTime);
        Bstr enabled(lists.enabled), disabled(lists.disabled);
        if (!enabled || !disabled) return Fail(E_OUTOFMEMORY);
        SetString(varEnabledFlags, enabled.release());
        SetString(varDisabledFlags, disabled.release());
        return hr;
    });
}

// Turns the named flags on, on top of the present word or in place of it. The run time
// limit name stands for the default limit; overwriting without it removes the limit.
STDMETHODIMP Job::SetFlags(BSTR bstrEnableFlags, TaskFlagSetting nFlagSetting) {
    Barrier step(E_OUTOFMEMORY);
    return step.Run([&]() -> HRESULT {
        const bool keep = nFlagSetting == DONT_OVERWRITE_EXISTING;
        DWORD word = 0;
        // Without the present word, writing would silently clear the flags to be kept.
        if (keep) RETURN_FAIL_IF_FAILED(task_->GetFlags(&word));
        const jobtext::RequestedFlags requested = jobtext::ParseFlagText(TextOf(bstrEnableFlags));
        word |= requested.bits;

        if (requested.runTimeLimit || !keep) {
            const DWORD limit = requested.runTimeLimit ? jobtables::kDefaultRunTimeLimit
                                                       : jobtables::kNoRunTimeLimit;
            RETURN_FAIL_IF_FAILED(task_->SetMaxRunTime(limit));
        }
        const HRESULT hr = task_->SetFlags(word & 0xFFFF);
        RETURN_FAIL_IF_FAILED(hr);
        return hr;
    });
}

}  // namespace qsm
