#include "job/job.h"

namespace qsm {

STDMETHODIMP Job::get_Schedule(LONG, ISchedule**) { return E_NOTIMPL; }
STDMETHODIMP Job::AddSchedule(VARIANT*) { return E_NOTIMPL; }
STDMETHODIMP Job::AddScheduleEx(TaskRunType, BSTR, BSTR, BSTR, TaskPeriodicity, VARIANT*) { return E_NOTIMPL; }
STDMETHODIMP Job::EditSchedule(LONG, ISchedule**) { return E_NOTIMPL; }
STDMETHODIMP Job::DeleteSchedule(LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP Job::GetSchedules(VARIANT*, VARIANT*) { return E_NOTIMPL; }

}  // namespace qsm
