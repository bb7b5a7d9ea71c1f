// Self-registration: the registration script and the type library of the module.
#pragma once
#include <windows.h>

#include <string>

namespace qsm {

// The module's full file path as the loader reports it.
std::wstring ModulePath();

// Where the type library is loaded from when the module itself does not yield it: the path
// with everything from its last dot replaced by ".tlb" (appended when there is no dot).
std::wstring TypeLibFallbackPath(const std::wstring& modulePath);

// The module's directory with its trailing separator.
std::wstring ModuleDirectory(const std::wstring& modulePath);

HRESULT RegisterServer();
HRESULT UnregisterServer();

}  // namespace qsm
