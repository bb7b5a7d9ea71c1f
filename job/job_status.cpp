#include "job/job.h"

namespace qsm {

STDMETHODIMP Job::get_NextRunTime(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP Job::get_LastRunTime(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP Job::get_Status(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP Job::get_LastResult(VARIANT*) { return E_NOTIMPL; }
STDMETHODIMP Job::GetLastRunStatus(VARIANT*, VARIANT*) { return E_NOTIMPL; }

}  // namespace qsm
