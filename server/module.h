// Module-wide state: the instance, the lock count, the locks and the clean-up list.
#pragma once
#include <windows.h>

namespace qsm {

// The module handle recorded at load (null in programs that link the server statically).
HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

// The module lock count decides whether the module may be unloaded.
void LockModule();
void UnlockModule();
LONG ModuleLockCount();

// A critical section that is entered for the life of the guard.
class Lock {
public:
    Lock() { InitializeCriticalSection(&cs_); }
    ~Lock() { DeleteCriticalSection(&cs_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void Enter() { EnterCriticalSection(&cs_); }
    void Leave() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};

class Guard {
public:
    explicit Guard(Lock& lock) : lock_(lock) { lock_.Enter(); }
    ~Guard() { lock_.Leave(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    Lock& lock_;
};

// Guards the creation of class objects.
Lock& ClassObjectLock();
// Guards the type-description cache and the clean-up list.
Lock& TypeInfoLock();

// Adds a clean-up step to run at module termination, last added first. The caller holds
// TypeInfoLock().
void AddTermFunc(void (*func)(void*), void* data);
// Runs and empties the clean-up list.
void RunTermFuncs();

}  // namespace qsm
