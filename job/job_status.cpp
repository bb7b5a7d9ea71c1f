#include "job/job.h"

#include <string>

#include "job/job_tables.h"
#include "job/job_text.h"
#include "server/ansi_text.h"
#include "server/barrier.h"
#include "server/out_values.h"
#include "server/owners.h"

namespace qsm {
namespace {

// A run time from the platform as text. A success status without a time (no next run,
// never run) passes through with the record as the platform left it.
template <class Read>
HRESULT RunTime(BSTR* out, Read read) {
    if (!out) return E_POINTER;
    SYSTEMTIME time{};
    const HRESULT hr = read(&time);
    RETURN_IF_FAILED_REPORTED(hr);
    Bstr text(jobtext::RunTimeText(time));
    RETURN_IF_NULL_ALLOC_REPORTED(text);
    *out = text.release();
    return hr;
}

}  // namespace

STDMETHODIMP Job::get_NextRunTime(BSTR* bstrRetNextRunTime) {
    return Boundary<kReported.FaultReports(E_OUTOFMEMORY)>([&] {
        return RunTime(bstrRetNextRunTime, [&](SYSTEMTIME* t) { return task_->GetNextRunTime(t); });
    });
}

STDMETHODIMP Job::get_LastRunTime(BSTR* bstrRetLastRunTime) {
    return Boundary<kReported.FaultReports(E_OUTOFMEMORY)>([&] {
        return RunTime(bstrRetLastRunTime, [&](SYSTEMTIME* t) { return task_->GetMostRecentRunTime(t); });
    });
}

// The task's state by name; the result is that of the call, not the state.
STDMETHODIMP Job::get_Status(BSTR* bstrRetStatus) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!bstrRetStatus) return E_POINTER;
        HRESULT status = S_OK;
        const HRESULT hr = task_->GetStatus(&status);
        RETURN_IF_FAILED_REPORTED(hr);
        Bstr name(jobtables::StatusNameOf(DWORD(status)));
        RETURN_IF_NULL_ALLOC_REPORTED(name);
        *bstrRetStatus = name.release();
        return hr;
    });
}

STDMETHODIMP Job::get_LastResult(VARIANT* varLastResult) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!varLastResult) return E_POINTER;
        DWORD exitCode = 0;
        const HRESULT hr = task_->GetExitCode(&exitCode);
        RETURN_IF_FAILED_REPORTED(hr);
        SetInteger(varLastResult, LONG(exitCode));
        return hr;
    });
}

// The status of the last launch and the system's text for it. The platform's answer, a
// failure included, is the payload: nothing is reported.
STDMETHODIMP Job::GetLastRunStatus(VARIANT* varLastRunStatus, VARIANT* varLastRunStatusDesc) {
    return Boundary<kReported.FaultReports(E_OUTOFMEMORY)>([&]() -> HRESULT {
        if (!varLastRunStatus || !varLastRunStatusDesc) return E_POINTER;
        DWORD exitCode = 0;
        const HRESULT status = task_->GetExitCode(&exitCode);
        Bstr description(WideFromAnsi(MessageText(DWORD(status))));
        RETURN_IF_NULL_ALLOC_REPORTED(description);
        SetInteger(varLastRunStatus, status);
        SetString(varLastRunStatusDesc, description.release());
        return S_OK;
    });
}

}  // namespace qsm
