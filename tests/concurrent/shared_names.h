// The task names that the clients of the many-clients test share, and the one place that
// says which of the Tasks folder's files are theirs.
#pragma once
#include <string>

inline constexpr wchar_t kSharedPrefix[] = L"qsm_concurrent_";
inline constexpr int kSharedNameCount = 6;
inline const std::wstring kSharedNames[kSharedNameCount] = {
    L"qsm_concurrent_0", L"qsm_concurrent_1", L"qsm_concurrent_2",
    L"qsm_concurrent_3", L"qsm_concurrent_4", L"qsm_concurrent_5"};

// True for the job file of a shared name, as GetTasks lists it.
inline bool IsSharedJobFile(const std::wstring& file) {
    for (const std::wstring& name : kSharedNames)
        if (file == name + L".job") return true;
    return false;
}
