// Removing a test's own tasks from Wine's real store: the scheduler's service reads job files
// right after they are written, so a delete may meet a sharing violation and is tried again.
#pragma once
#include <windows.h>
#include <mstask.h>

inline HRESULT DeleteStoredTask(ITaskScheduler* scheduler, const wchar_t* name) {
    HRESULT hr = scheduler->Delete(name);
    for (int i = 0; i < 20 && hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION); ++i) {
        Sleep(100);
        hr = scheduler->Delete(name);
    }
    return hr;
}
