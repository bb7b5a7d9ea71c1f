#include "job/job.h"

namespace qsm {

STDMETHODIMP Job::get_Account(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP Job::put_Account(BSTR) { return E_NOTIMPL; }
STDMETHODIMP Job::put_Password(BSTR) { return E_NOTIMPL; }
STDMETHODIMP Job::get_ApplicationName(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP Job::put_ApplicationName(BSTR) { return E_NOTIMPL; }
STDMETHODIMP Job::get_Parameters(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP Job::put_Parameters(BSTR) { return E_NOTIMPL; }
STDMETHODIMP Job::get_WorkingFolder(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP Job::put_WorkingFolder(BSTR) { return E_NOTIMPL; }
STDMETHODIMP Job::get_Comment(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP Job::put_Comment(BSTR) { return E_NOTIMPL; }
STDMETHODIMP Job::get_Creator(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP Job::put_Creator(BSTR) { return E_NOTIMPL; }
STDMETHODIMP Job::GetMaxRunTime(VARIANT*, VARIANT*) { return E_NOTIMPL; }
STDMETHODIMP Job::SetMaxRunTime(LONG, LONG) { return E_NOTIMPL; }
STDMETHODIMP Job::SetTaskIdleTime(LONG, LONG) { return E_NOTIMPL; }
STDMETHODIMP Job::GetTaskIdleTime(VARIANT*, VARIANT*) { return E_NOTIMPL; }

}  // namespace qsm
