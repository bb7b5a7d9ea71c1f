#include "job/job.h"

#include "job/job_text.h"
#include "server/barrier.h"
#include "server/out_values.h"
#include "server/owners.h"

namespace qsm {
namespace {

// A text property's get: the platform's text copied into a new string for the caller.
template <class Read>
HRESULT GetText(BSTR* out, Read read) {
    if (!out) return E_POINTER;
    CoTaskMem<LPWSTR> text;
    const HRESULT hr = read(text.put());
    RETURN_IF_FAILED_REPORTED(hr);
    Bstr copy(text.get() ? text.get() : L"");
    RETURN_IF_NULL_ALLOC_REPORTED(copy);
    *out = copy.release();
    return hr;
}

// A text property's put: no string changes nothing; any other value goes to the platform.
template <class Write>
HRESULT PutText(BSTR value, Write write) {
    if (!value) return S_OK;
    RETURN_HR_REPORTED(write(value));
}

}  // namespace

// The text properties that are the platform's text as it stands, one row each: the get copies
// the platform's text out, the put hands the platform any string given.
#define QSM_TEXT_PROPERTY(Property, Read, Write)                                              \
    STDMETHODIMP Job::get_##Property(BSTR* text) {                                            \
        return Boundary<kReported.CatchesNothing()>(                                          \
            [&] { return GetText(text, [&](LPWSTR* t) { return task_->Read(t); }); });         \
    }                                                                                         \
    STDMETHODIMP Job::put_##Property(BSTR value) {                                            \
        return Boundary<kReported.CatchesNothing()>(                                          \
            [&] { return PutText(value, [&](BSTR v) { return task_->Write(v); }); });          \
    }

QSM_TEXT_PROPERTY(ApplicationName, GetApplicationName, SetApplicationName)
QSM_TEXT_PROPERTY(Parameters, GetParameters, SetParameters)
QSM_TEXT_PROPERTY(Comment, GetComment, SetComment)
QSM_TEXT_PROPERTY(Creator, GetCreator, SetCreator)

#undef QSM_TEXT_PROPERTY

STDMETHODIMP Job::get_Account(BSTR* bstrRetAccount) {
    return Boundary<kReported.CatchesNothing()>([&] {
        return GetText(bstrRetAccount, [&](LPWSTR* t) { return task_->GetAccountInformation(t); });
    });
}

// Setting the account clears the password; Password is set after Account.
STDMETHODIMP Job::put_Account(BSTR value) {
    return Boundary<kReported.CatchesNothing()>([&] {
        return PutText(value, [&](BSTR v) { return task_->SetAccountInformation(v, L""); });
    });
}

// The password goes straight to the platform with the account already set; no copy is kept.
STDMETHODIMP Job::put_Password(BSTR value) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!value) return S_OK;
        CoTaskMem<LPWSTR> account;
        RETURN_IF_FAILED_REPORTED(task_->GetAccountInformation(account.put()));
        RETURN_HR_REPORTED(task_->SetAccountInformation(account.get() ? account.get() : L"", value));
    });
}

// Answers S_OK, not the platform's success status.
STDMETHODIMP Job::get_WorkingFolder(BSTR* bstrRetFolderPath) {
    return Boundary<kReported.CatchesNothing()>([&] {
        const HRESULT hr =
            GetText(bstrRetFolderPath, [&](LPWSTR* t) { return task_->GetWorkingDirectory(t); });
        return SUCCEEDED(hr) ? S_OK : hr;
    });
}

STDMETHODIMP Job::put_WorkingFolder(BSTR value) {
    return Boundary<kReported.CatchesNothing()>([&] {
        return PutText(value, [&](BSTR v) { return task_->SetWorkingDirectory(v); });
    });
}

STDMETHODIMP Job::GetMaxRunTime(VARIANT* varMaxRunHours, VARIANT* varMaxRunMinutes) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!varMaxRunHours || !varMaxRunMinutes) return E_POINTER;
        SetInteger(varMaxRunHours, 0);
        SetInteger(varMaxRunMinutes, 0);
        DWORD limit = 0;
        const HRESULT hr = task_->GetMaxRunTime(&limit);
        RETURN_IF_FAILED_REPORTED(hr);
        const jobtext::HoursMinutes parts = jobtext::SplitMaxRunTime(limit);
        SetInteger(varMaxRunHours, parts.hours);
        SetInteger(varMaxRunMinutes, parts.minutes);
        return hr;
    });
}

STDMETHODIMP Job::SetMaxRunTime(LONG lMaxRunHours, LONG lMaxRunMinutes) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (lMaxRunHours <= 0 && lMaxRunMinutes <= 0) return S_OK;
        RETURN_HR_REPORTED(task_->SetMaxRunTime(jobtext::MaxRunTimeOf(lMaxRunHours, lMaxRunMinutes)));
    });
}

// Turns on "start only if idle" and sets the idle wait. A failed read of the flag word is
// returned as it came, unreported; a later failure leaves the flag set in memory.
STDMETHODIMP Job::SetTaskIdleTime(LONG lIdleWait, LONG lMaxWait) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (lIdleWait < 1 && lMaxWait < 1) return S_OK;
        DWORD flags = 0;
        RETURN_IF_FAILED(task_->GetFlags(&flags));
        RETURN_IF_FAILED_REPORTED(task_->SetFlags(flags | TASK_FLAG_START_ONLY_IF_IDLE));
        RETURN_HR_REPORTED(task_->SetIdleWait(jobtext::Low16(lIdleWait), jobtext::Low16(lMaxWait)));
    });
}

STDMETHODIMP Job::GetTaskIdleTime(VARIANT* varIdleWait, VARIANT* varMaxWait) {
    return Boundary<kReported.CatchesNothing()>([&]() -> HRESULT {
        if (!varIdleWait || !varMaxWait) return E_POINTER;
        SetInteger(varIdleWait, 0);
        SetInteger(varMaxWait, 0);
        WORD idle = 0, deadline = 0;
        const HRESULT hr = task_->GetIdleWait(&idle, &deadline);
        RETURN_IF_FAILED_REPORTED(hr);
        SetInteger(varIdleWait, idle);
        SetInteger(varMaxWait, deadline);
        return hr;
    });
}

}  // namespace qsm
