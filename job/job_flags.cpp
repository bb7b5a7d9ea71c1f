#include "job/job.h"

namespace qsm {

STDMETHODIMP Job::SetFlags(BSTR, TaskFlagSetting) { return E_NOTIMPL; }
STDMETHODIMP Job::GetFlags(VARIANT*, VARIANT*) { return E_NOTIMPL; }

}  // namespace qsm
