#include "module/registration.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <cwchar>
#include <utility>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "module/registrar.h"
#include "server/ansi_text.h"
#include "server/failure.h"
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
    script = WideFromAnsi(std::string_view(data, size));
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

// The name of a library's entry under its locale, as the platform registers it.
const wchar_t* TargetName(SYSKIND kind) {
    switch (kind) {
    case SYS_WIN16: return L"win16";
    case SYS_MAC: return L"mac";
    case SYS_WIN64: return L"win64";
    default: return L"win32";
    }
}

// Removes only this width's entry of the library,
// TypeLib\{LIBID}\<major>.<minor>\<locale>\<win32|win64>, then each key above it that is left
// with nothing else in it: the locale, the version (FLAGS and HELPDIR aside) and the library.
void RemoveOwnTypeLibEntry(const TLIBATTR& library) {
    wchar_t guid[39] = {}, entry[96];
    StringFromGUID2(library.guid, guid, 39);
    swprintf(entry, 96, L"TypeLib\\%ls\\%x.%x\\%lx\\%ls", guid, library.wMajorVerNum, library.wMinorVerNum,
             library.lcid, TargetName(library.syskind));
    std::wstring key = entry;
    DeleteKeyHoldingOnly(HKEY_CLASSES_ROOT, key);
    key.resize(key.rfind(L'\\'));
    DeleteKeyHoldingOnly(HKEY_CLASSES_ROOT, key);
    key.resize(key.rfind(L'\\'));
    DeleteKeyHoldingOnly(HKEY_CLASSES_ROOT, key, {L"FLAGS", L"HELPDIR"});
    key.resize(key.rfind(L'\\'));
    DeleteKeyHoldingOnly(HKEY_CLASSES_ROOT, key);
}

// Removes this width's entry of the library. While the other width's module is registered,
// only that entry goes: the platform's UnRegisterTypeLib would also remove the interface keys,
// which a 64-bit system may keep once for both views, and the other width's proxies need them.
// With the last width, the platform removes the library's entry and its interface keys.
void UnregisterOwnTypeLib(bool otherWidthRegistered) {
    ComPtr<ITypeLib> library;
    std::wstring path;
    if (FAILED(LoadOwnTypeLib(library, path))) return;
    TLIBATTR* attr = nullptr;
    if (FAILED(library->GetLibAttr(&attr))) return;
    const TLIBATTR copy = *attr;
    library->ReleaseTLibAttr(attr);
    if (otherWidthRegistered)
        RemoveOwnTypeLibEntry(copy);
    else
        UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
}

// On 64-bit Windows the class keys under HKCR\CLSID exist once in each registry view, the
// 32-bit and the 64-bit one, while the other keys of the script (the ProgIDs) are one key for
// both. On 32-bit Windows the flag is ignored and the own view is read, which is why the own
// class keys go first.
#ifdef _WIN64
constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
#else
constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
#endif

bool IsClassKey(const RegistryKey& key) { return lstrcmpiW(key.name.c_str(), L"CLSID") == 0; }

// Whether the other width's module is still registered for the class.
bool OtherViewRegistersClass() {
    wchar_t clsid[39] = {};
    StringFromGUID2(CLSID_JobScheduler, clsid, 39);
    return KeyExistsInView(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32", kOtherView);
}

// The class keys of this view first; the shared keys only when no view registers the class
// any more.
void UnregisterKeys(std::vector<RegistryKey> keys) {
    std::vector<RegistryKey> classKeys, sharedKeys;
    for (auto& key : keys) (IsClassKey(key) ? classKeys : sharedKeys).push_back(std::move(key));
    ApplyUnregister(HKEY_CLASSES_ROOT, classKeys);
    if (!OtherViewRegistersClass()) ApplyUnregister(HKEY_CLASSES_ROOT, sharedKeys);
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
    RETURN_IF_FAILED(LoadScriptKeys(keys));
    const HRESULT applied = ApplyRegister(HKEY_CLASSES_ROOT, keys);
    if (FAILED(applied)) {
        UnregisterKeys(std::move(keys));  // what was written goes again
        return applied;
    }
    ComPtr<ITypeLib> library;
    std::wstring path;
    RETURN_IF_FAILED(LoadOwnTypeLib(library, path));
    std::wstring helpDir = ModuleDirectory(ModulePath());
    return RegisterTypeLib(library.Get(), path.data(), helpDir.data());
}

HRESULT UnregisterServer() {
    std::vector<RegistryKey> keys;
    if (SUCCEEDED(LoadScriptKeys(keys))) UnregisterKeys(std::move(keys));
    UnregisterOwnTypeLib(OtherViewRegistersClass());
    return S_OK;
}

}  // namespace qsm
