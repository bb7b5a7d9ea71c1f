/*
 * Constructs a Job from its task, storing a null name as empty.
 */
#include "job/job.h"

namespace qsm {

Job::Job(ITask* task, const wchar_t* taskName) : task_(task), taskName_(taskName ? taskName : L"") {}

}  // namespace qsm
