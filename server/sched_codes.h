// The Task Scheduler's own codes: each constant of the platform headers with its name and the
// text the server gives where the system's message table has none. The failure texts and a
// Job's status names both read this one table.
#pragma once
#include <windows.h>
#include <mstask.h>

namespace qsm::schedcodes {

struct SchedCode {
    HRESULT code;
    const wchar_t* name;  // the constant's name in the platform headers
    const char* text;     // one line, ending as system texts do
};

// The name is the constant itself, spelt out, so that the two cannot differ.
#define QSM_SCHED_CODE(constant, line) {constant, L"" #constant, line "\r\n"}

inline constexpr SchedCode kCodes[] = {
    QSM_SCHED_CODE(SCHED_S_TASK_READY, "The task is ready to run at its next scheduled time."),
    QSM_SCHED_CODE(SCHED_S_TASK_RUNNING, "The task is currently running."),
    QSM_SCHED_CODE(SCHED_S_TASK_DISABLED,
                   "The task will not run at the scheduled times because it has been disabled."),
    QSM_SCHED_CODE(SCHED_S_TASK_HAS_NOT_RUN, "The task has not yet run."),
    QSM_SCHED_CODE(SCHED_S_TASK_NO_MORE_RUNS, "There are no more runs scheduled for this task."),
    QSM_SCHED_CODE(SCHED_S_TASK_NOT_SCHEDULED,
                   "One or more of the properties that are needed to run this task on a schedule have not been set."),
    QSM_SCHED_CODE(SCHED_S_TASK_TERMINATED, "The last run of the task was terminated by the user."),
    QSM_SCHED_CODE(SCHED_S_TASK_NO_VALID_TRIGGERS,
                   "Either the task has no triggers or the existing triggers are disabled or not set."),
    QSM_SCHED_CODE(SCHED_S_EVENT_TRIGGER, "Event triggers do not have set run times."),
    QSM_SCHED_CODE(SCHED_E_TRIGGER_NOT_FOUND, "A task's trigger is not found."),
    QSM_SCHED_CODE(SCHED_E_TASK_NOT_READY,
                   "One or more of the properties required to run this task have not been set."),
    QSM_SCHED_CODE(SCHED_E_TASK_NOT_RUNNING, "There is no running instance of the task."),
    QSM_SCHED_CODE(SCHED_E_SERVICE_NOT_INSTALLED,
                   "The Task Scheduler service is not installed on this computer."),
    QSM_SCHED_CODE(SCHED_E_CANNOT_OPEN_TASK, "The task object could not be opened."),
    QSM_SCHED_CODE(SCHED_E_INVALID_TASK,
                   "The object is either an invalid task object or is not a task object."),
    QSM_SCHED_CODE(SCHED_E_ACCOUNT_INFORMATION_NOT_SET,
                   "No account information could be found in the Task Scheduler security database for the task "
                   "indicated."),
    QSM_SCHED_CODE(SCHED_E_ACCOUNT_NAME_NOT_FOUND, "Unable to establish existence of the account specified."),
    QSM_SCHED_CODE(SCHED_E_ACCOUNT_DBASE_CORRUPT,
                   "Corruption was detected in the Task Scheduler security database; the database has been reset."),
    QSM_SCHED_CODE(SCHED_E_NO_SECURITY_SERVICES,
                   "Task Scheduler security services are available only on Windows NT."),
    QSM_SCHED_CODE(SCHED_E_UNKNOWN_OBJECT_VERSION, "The task object version is either unsupported or invalid."),
    QSM_SCHED_CODE(SCHED_E_UNSUPPORTED_ACCOUNT_OPTION,
                   "The task's account settings and run options cannot be used together."),
    QSM_SCHED_CODE(SCHED_E_SERVICE_NOT_RUNNING, "The Task Scheduler service is not running."),
};

#undef QSM_SCHED_CODE

// The Task Scheduler's range: 0x00041300-0x000413FF and 0x80041300-0x800413FF.
constexpr bool InRange(DWORD code) { return (code & 0x7FFFFF00u) == 0x00041300u; }

// The table's entry for `code`, compared as the whole 32-bit value; null when it has none.
constexpr const SchedCode* Find(DWORD code) {
    for (const auto& entry : kCodes)
        if (DWORD(entry.code) == code) return &entry;
    return nullptr;
}

static_assert(InRange(DWORD(SCHED_S_TASK_READY)) && InRange(0x800413FFu) && !InRange(0x00041400u) &&
              !InRange(0xC0041300u) && !InRange(0x80071300u));

}  // namespace qsm::schedcodes
