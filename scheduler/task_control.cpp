#include "scheduler/job_scheduler.h"

namespace qsm {

STDMETHODIMP JobScheduler::DeleteTask(BSTR, LONG*) { return E_NOTIMPL; }
STDMETHODIMP JobScheduler::GetTasks(VARIANT*, VARIANT*) { return E_NOTIMPL; }
STDMETHODIMP JobScheduler::StartTask(BSTR, LONG*) { return E_NOTIMPL; }
STDMETHODIMP JobScheduler::StopTask(BSTR, LONG*) { return E_NOTIMPL; }

}  // namespace qsm
