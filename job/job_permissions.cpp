#include "job/job.h"

namespace qsm {

STDMETHODIMP Job::GetPermissions(VARIANT*, VARIANT*) { return E_NOTIMPL; }

}  // namespace qsm
