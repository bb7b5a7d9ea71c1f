/*
 * Keeps the module's state in file-level variables; LoadCached adds ReleaseCached to the clean-up
 * list while holding TypeInfoLock, and RunTermFuncs drains that list under the same lock.
 */
#include "server/module.h"

#include <utility>
#include <vector>

namespace qsm {
namespace {

HINSTANCE g_instance = nullptr;
volatile LONG g_lockCount = 0;
std::vector<std::pair<void (*)(void*), void*>> g_termFuncs;

}  // namespace

HINSTANCE ModuleInstance() { return g_instance; }
void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }

void LockModule() { InterlockedIncrement(&g_lockCount); }
void UnlockModule() { InterlockedDecrement(&g_lockCount); }
LONG ModuleLockCount() { return g_lockCount; }

Lock& ClassObjectLock() {
    // Constructed on the first call, so use does not depend on start-up order.
    static Lock lock;
    return lock;
}

Lock& TypeInfoLock() {
    static Lock lock;
    return lock;
}

void AddTermFunc(void (*func)(void*), void* data) { g_termFuncs.emplace_back(func, data); }

void RunTermFuncs() {
    Guard guard(TypeInfoLock());
    while (!g_termFuncs.empty()) {
        auto [func, data] = g_termFuncs.back();
        // Removed before it runs, so a step that adds another leaves the list consistent, and the
        // loop runs the new one next.
        g_termFuncs.pop_back();
        func(data);
    }
}

}  // namespace qsm
