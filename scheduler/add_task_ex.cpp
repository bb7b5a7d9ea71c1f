#include "scheduler/job_scheduler.h"

namespace qsm {

STDMETHODIMP JobScheduler::AddTaskEx(BSTR, BSTR, BSTR, BSTR, BSTR, TaskRunType, BSTR, BSTR, BSTR,
                                     TaskPeriodicity) {
    return E_NOTIMPL;
}

}  // namespace qsm
