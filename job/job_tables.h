// The names a Job shows for the Task Scheduler's status codes and for the task's flags.
// Each table is the one place its names live; both directions read from it.
#pragma once
#include <windows.h>
#include <mstask.h>

#include <iterator>
#include <string_view>

namespace qsm::jobtables {

struct StatusName {
    DWORD code;  // compared as the whole 32-bit value
    const wchar_t* name;
};

inline constexpr StatusName kStatusNames[] = {
    {0x00041300, L"SCHED_S_TASK_READY"},
    {0x00041301, L"SCHED_S_TASK_RUNNING"},
    {0x00041302, L"SCHED_S_TASK_DISABLED"},
    {0x00041303, L"SCHED_S_TASK_HAS_NOT_RUN"},
    {0x00041304, L"SCHED_S_TASK_NO_MORE_RUNS"},
    {0x00041305, L"SCHED_S_TASK_NOT_SCHEDULED"},
    {0x00041306, L"SCHED_S_TASK_TERMINATED"},
    {0x00041307, L"SCHED_S_TASK_NO_VALID_TRIGGERS"},
    {0x00041308, L"SCHED_S_EVENT_TRIGGER"},
    {0x80041309, L"SCHED_E_TRIGGER_NOT_FOUND"},
    {0x8004130A, L"SCHED_E_TASK_NOT_READY"},
    {0x8004130B, L"SCHED_E_TASK_NOT_RUNNING"},
    {0x8004130C, L"SCHED_E_SERVICE_NOT_INSTALLED"},
    {0x8004130D, L"SCHED_E_CANNOT_OPEN_TASK"},
    {0x8004130E, L"SCHED_E_INVALID_TASK"},
    {0x8004130F, L"SCHED_E_ACCOUNT_INFORMATION_NOT_SET"},
    {0x80041310, L"SCHED_E_ACCOUNT_NAME_NOT_FOUND"},
    {0x80041311, L"SCHED_E_ACCOUNT_DBASE_CORRUPT"},
    {0x80041312, L"SCHED_E_NO_SECURITY_SERVICES"},
    {0x80041313, L"SCHED_E_UNKNOWN_OBJECT_VERSION"},
};

inline constexpr const wchar_t* kUnknownStatus = L"Unknown Status";

constexpr const wchar_t* StatusNameOf(DWORD code) {
    for (const auto& entry : kStatusNames)
        if (entry.code == code) return entry.name;
    return kUnknownStatus;
}

// One flag name. A bit of 0 marks the name that stands for the maximum run time.
struct FlagName {
    const wchar_t* name;
    DWORD bit;
};

// In the order in which the lists show them.
inline constexpr FlagName kFlagNames[] = {
    {L"DISABLE_JOB", TASK_FLAG_DISABLED},
    {L"DELETE_JOB_WHEN_DONE", TASK_FLAG_DELETE_WHEN_DONE},
    {L"RUN_ONLY_IF_LOGGED_ON", TASK_FLAG_RUN_ONLY_IF_LOGGED_ON},
    {L"STOP_JOB_AT_MAX_TIME", 0},
    {L"START_ONLY_IF_IDLE", TASK_FLAG_START_ONLY_IF_IDLE},
    {L"STOP_ON_IDLE_END", TASK_FLAG_KILL_ON_IDLE_END},
    {L"DONT_START_IF_ON_BATTERY", TASK_FLAG_DONT_START_IF_ON_BATTERIES},
    {L"STOP_IF_BATTERYMODE_STARTS", TASK_FLAG_KILL_IF_GOING_ON_BATTERIES},
    {L"WAKE_COMPUTER_TO_RUN", TASK_FLAG_SYSTEM_REQUIRED},
};

constexpr bool IsRunTimeLimitName(const FlagName& entry) { return entry.bit == 0; }

// The maximum run time that the limit name sets (72 hours), and the one that means no limit.
inline constexpr DWORD kDefaultRunTimeLimit = 259200000;
inline constexpr DWORD kNoRunTimeLimit = 0xFFFFFFFF;

static_assert(std::size(kFlagNames) == 9);
static_assert(IsRunTimeLimitName(kFlagNames[3]));
static_assert(std::wstring_view(StatusNameOf(0x00041303)) == L"SCHED_S_TASK_HAS_NOT_RUN");

}  // namespace qsm::jobtables
