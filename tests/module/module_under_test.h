// The registered module, loaded by the path its registration names, with its entry points.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <string>

#include "QuarnelScheduleMgr.h"

// Finds the module through the default value of its InprocServer32 key, loads it and resolves its
// four entry points, so tests call the same binary COM would load. When the load fails, the handle
// and the four pointers stay null, and the fixtures holding this object assert on the pointers
// before using them. Copying is deleted because two owners would free one handle twice.
struct ModuleUnderTest {
    using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    using PlainFunc = HRESULT(WINAPI*)();

    ModuleUnderTest() {
        wchar_t path[MAX_PATH] = {};
        // RegQueryValueW takes the buffer size in bytes, not in characters.
        LONG size = sizeof(path);
        RegQueryValueW(HKEY_CLASSES_ROOT, L"CLSID\\{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}\\InprocServer32",
                       path, &size);
        this->path = path;
        module = LoadLibraryW(path);
        if (!module) return;
        getClassObject = GetClassObjectFunc(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        canUnloadNow = PlainFunc(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        registerServer = PlainFunc(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
        unregisterServer = PlainFunc(reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
    }
    ~ModuleUnderTest() {
        if (module) FreeLibrary(module);
    }
    ModuleUnderTest(const ModuleUnderTest&) = delete;
    ModuleUnderTest& operator=(const ModuleUnderTest&) = delete;

    std::wstring path;
    HMODULE module = nullptr;
    GetClassObjectFunc getClassObject = nullptr;
    PlainFunc canUnloadNow = nullptr;
    PlainFunc registerServer = nullptr;
    PlainFunc unregisterServer = nullptr;
};
