#include "module/registration.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <vector>

#include "QuarnelScheduleMgr.h"
#include "module/registrar.h"
#include "server/module.h"

namespace qsm {
namespace {

using Microsoft::WRL::ComPtr;
constexpr int kRegistryScriptId = 102;

// The REGISTRY resource as text (the script is stored as ANSI).
bool LoadScript(std::wstring& script) {
    HMODULE module = ModuleInstance();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kRegistryScriptId), L"REGISTRY");
    if (!found) return false;
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!data) return false;
    const int n = MultiByteToWideChar(CP_ACP, 0, data, int(size), nullptr, 0);
    script.assign(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, data, int(size), script.data(), n);
    return true;
}

HRESULT LoadScriptKeys(std::vector<RegistryKey>& keys) {
    std::wstring script;
    if (!LoadScript(script)) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    if (!ParseRegistrationScript(script, keys)) return E_UNEXPECTED;
    SubstituteModulePath(keys, ModulePath());
    return S_OK;
}

// The library from the module file, else from the ".tlb" beside it; `path` is where it came from.
HRESULT LoadOwnTypeLib(ComPtr<ITypeLib>& library, std::wstring& path) {
    path = ModulePath();
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (SUCCEEDED(hr)) return hr;
    path = TypeLibFallbackPath(path);
    return LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
}

using UnRegisterTypeLibFunc = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

void UnregisterOwnTypeLib() {
    ComPtr<ITypeLib> library;
    std::wstring path;
    if (FAILED(LoadOwnTypeLib(library, path))) return;
    TLIBATTR* attr = nullptr;
    if (FAILED(library->GetLibAttr(&attr))) return;
    const TLIBATTR copy = *attr;
    library->ReleaseTLibAttr(attr);
    HMODULE oleaut = GetModuleHandleW(L"oleaut32.dll");
    auto unregister = oleaut ? reinterpret_cast<UnRegisterTypeLibFunc>(
                                   reinterpret_cast<void*>(GetProcAddress(oleaut, "UnRegisterTypeLib")))
                             : nullptr;
    if (unregister) unregister(copy.guid, 1, 3, 0, SYS_WIN32);
}

}  // namespace

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(ModuleInstance(), path.data(), DWORD(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring TypeLibFallbackPath(const std::wstring& modulePath) {
    const size_t dot = modulePath.find_last_of(L'.');
    return (dot == std::wstring::npos ? modulePath : modulePath.substr(0, dot)) + L".tlb";
}

std::wstring ModuleDirectory(const std::wstring& modulePath) {
    const size_t slash = modulePath.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : modulePath.substr(0, slash + 1);
}

HRESULT RegisterServer() {
    std::vector<RegistryKey> keys;
    HRESULT hr = LoadScriptKeys(keys);
    if (FAILED(hr)) return hr;
    hr = ApplyRegister(HKEY_CLASSES_ROOT, keys);
    if (FAILED(hr)) {
        ApplyUnregister(HKEY_CLASSES_ROOT, keys);
        return hr;
    }
    ComPtr<ITypeLib> library;
    std::wstring path;
    hr = LoadOwnTypeLib(library, path);
    if (FAILED(hr)) return hr;
    std::wstring helpDir = ModuleDirectory(ModulePath());
    return RegisterTypeLib(library.Get(), path.data(), helpDir.data());
}

HRESULT UnregisterServer() {
    std::vector<RegistryKey> keys;
    if (SUCCEEDED(LoadScriptKeys(keys))) ApplyUnregister(HKEY_CLASSES_ROOT, keys);
    UnregisterOwnTypeLib();
    return S_OK;
}

}  // namespace qsm
