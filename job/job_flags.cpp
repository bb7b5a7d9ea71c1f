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
    Barrier guard(E_OUTOFMEMORY);
    return guard.Run([&]() -> HRESULT {
        DWORD word = 0;
        HRESULT hr = task_->GetFlags(&word);
        if (FAILED(hr)) return Fail(hr);
        DWORD maxRunTime = 0;
        hr = task_->GetMaxRunTime(&maxRunTime);
        if (FAILED(hr)) return Fail(hr);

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
    Barrier guard(E_OUTOFMEMORY);
    return guard.Run([&]() -> HRESULT {
        const bool keep = nFlagSetting == DONT_OVERWRITE_EXISTING;
        DWORD word = 0;
        if (keep) {
            // Without the present word, writing would silently clear the flags to be kept.
            const HRESULT hr = task_->GetFlags(&word);
            if (FAILED(hr)) return Fail(hr);
        }
        const jobtext::RequestedFlags requested = jobtext::ParseFlagText(TextOf(bstrEnableFlags));
        word |= requested.bits;

        if (requested.runTimeLimit || !keep) {
            const DWORD limit = requested.runTimeLimit ? jobtables::kDefaultRunTimeLimit
                                                       : jobtables::kNoRunTimeLimit;
            const HRESULT hr = task_->SetMaxRunTime(limit);
            if (FAILED(hr)) return Fail(hr);
        }
        const HRESULT hr = task_->SetFlags(word & 0xFFFF);
        if (FAILED(hr)) return Fail(hr);
        return hr;
    });
}

}  // namespace qsm
