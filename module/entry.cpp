// The module: its entry point, the class table and the four exported entry points.
#include <windows.h>
#include <objbase.h>

#include <new>

#include "QuarnelScheduleMgr.h"
#include "module/registration.h"
#include "scheduler/job_scheduler.h"
#include "server/activation_context.h"
#include "server/barrier.h"
#include "server/class_factory.h"
#include "server/module.h"

namespace {

using namespace qsm;

// COM for the loading thread, started when the module loads and ended after its entry point
// has detached. It is ended only when it was started here without failing (a thread already
// in another apartment keeps its own).
struct RuntimeStartup {
    HRESULT init = CoInitialize(nullptr);
    ~RuntimeStartup() {
        if (SUCCEEDED(init)) CoUninitialize();
    }
} g_runtime;

struct ClassRow {
    const CLSID* clsid;
    ClassFactory::Creator creator;
    ClassFactory* classObject;
};

// A class's creator is the frame's Create: a plain object, or an aggregated one when an outer
// object is given.
ClassRow g_classes[] = {{&CLSID_JobScheduler, &qsm::JobScheduler::Create<>, nullptr}};

void ReleaseClassObjects() {
    for (auto& row : g_classes) {
        if (row.classObject) row.classObject->Release();
        row.classObject = nullptr;
    }
}

ClassFactory* ClassObjectOf(ClassRow& row) {
    if (!row.classObject) {
        Guard guard(ClassObjectLock());
        if (!row.classObject) row.classObject = new (std::nothrow) ClassFactory(row.creator);
    }
    return row.classObject;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        SetModuleInstance(instance);
        KeepLoadingContext();
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        ReleaseClassObjects();
        RunTermFuncs();
        ReleaseLoadingContext();
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (auto& row : g_classes) {
        if (!IsEqualCLSID(*row.clsid, rclsid)) continue;
        ClassFactory* classObject = ClassObjectOf(row);
        if (!classObject) return E_OUTOFMEMORY;
        return classObject->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

// Registration reads and writes its script in memory; without memory it answers E_OUTOFMEMORY.
extern "C" HRESULT WINAPI DllRegisterServer() { return OutOfMemoryUnreported(RegisterServer); }

extern "C" HRESULT WINAPI DllUnregisterServer() { return OutOfMemoryUnreported(UnregisterServer); }
