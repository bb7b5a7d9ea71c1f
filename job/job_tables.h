// The names a Job shows for a task's status, read from the Task Scheduler's code table, and
// for the task's flags, whose table is the one place their names live and is read in both
// directions.
#pragma once
#include <windows.h>
#include <mstask.h>

#include "server/sched_codes.h"

namespace qsm::jobtables {

inline constexpr const wchar_t* kUnknownStatus = L"Unknown Status";

// A Job names the statuses of the Task Scheduler's table from its first code through
// SCHED_E_UNKNOWN_OBJECT_VERSION; any other value, the table's later codes included, is
// "Unknown Status".
inline constexpr HRESULT kLastStatusNamed = SCHED_E_UNKNOWN_OBJECT_VERSION;

constexpr const wchar_t* StatusNameOf(DWORD code) {
    for (const auto& entry : schedcodes::kCodes) {
        if (DWORD(entry.code) == code) return entry.name;
        if (entry.code == kLastStatusNamed) break;
    }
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

}  // namespace qsm::jobtables
