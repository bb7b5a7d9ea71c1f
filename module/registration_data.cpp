#include "module/registration_data.h"

#include "server/ansi_text.h"
#include "server/owners.h"

namespace qsm {
namespace {

constexpr int kRegistryScriptId = 102;

const RegistryKey* Child(const RegistryKey& key, const wchar_t* name) {
    for (const auto& child : key.children)
        if (lstrcmpiW(child.name.c_str(), name) == 0) return &child;
    return nullptr;
}

std::wstring DefaultOf(const RegistryKey* key) { return key && key->hasDefault ? key->defaultData : L""; }

std::wstring ValueOf(const RegistryKey* key, const wchar_t* name) {
    if (key)
        for (const auto& value : key->values)
            if (lstrcmpiW(value.name.c_str(), name) == 0) return value.data;
    return L"";
}

}  // namespace

bool ReadEmbeddedScript(const wchar_t* modulePath, std::vector<RegistryKey>& keys) {
    HMODULE module = LoadLibraryExW(modulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return false;
    bool ok = false;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kRegistryScriptId), L"REGISTRY")) {
        HGLOBAL loaded = LoadResource(module, found);
        const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        if (data) ok = ParseRegistrationScript(WideFromAnsi({data, SizeofResource(module, found)}), keys);
    }
    FreeLibrary(module);
    return ok;
}

HRESULT ReadTypeLibrary(const wchar_t* modulePath, TypeLibrary& out) {
    HRESULT hr = LoadTypeLibEx(modulePath, REGKIND_NONE, &out.library);
    if (FAILED(hr)) return hr;
    ITypeLib* library = out.library.Get();
    TLIBATTR* attr = nullptr;
    if (FAILED(hr = library->GetLibAttr(&attr))) return hr;
    out.attributes = *attr;
    library->ReleaseTLibAttr(attr);

    Bstr name, doc;
    if (FAILED(hr = library->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr))) return hr;
    out.title = doc && *doc.get() ? doc.get() : name ? name.get() : L"";

    for (UINT i = 0, n = library->GetTypeInfoCount(); i < n; ++i) {
        Microsoft::WRL::ComPtr<ITypeInfo> info;
        if (FAILED(hr = library->GetTypeInfo(i, &info))) return hr;
        TYPEATTR* type = nullptr;
        if (FAILED(hr = info->GetTypeAttr(&type))) return hr;
        const GUID iid = type->guid;
        const bool marshaled = type->typekind == TKIND_DISPATCH ||
                               (type->typekind == TKIND_INTERFACE && (type->wTypeFlags & TYPEFLAG_FOLEAUTOMATION));
        info->ReleaseTypeAttr(type);
        if (!marshaled) continue;
        Bstr interfaceName;
        if (FAILED(hr = library->GetDocumentation(INT(i), interfaceName.put(), nullptr, nullptr, nullptr))) return hr;
        out.interfaces.push_back({iid, interfaceName ? interfaceName.get() : L""});
    }
    return S_OK;
}

std::vector<ScriptClass> ClassesOf(const std::vector<RegistryKey>& keys) {
    std::vector<ScriptClass> classes;
    for (const auto& top : keys) {
        if (lstrcmpiW(top.name.c_str(), L"CLSID") != 0) continue;
        for (const auto& key : top.children)
            classes.push_back({key.name, DefaultOf(&key), DefaultOf(Child(key, L"ProgID")),
                               DefaultOf(Child(key, L"VersionIndependentProgID")),
                               ValueOf(Child(key, L"InprocServer32"), L"ThreadingModel"),
                               DefaultOf(Child(key, L"TypeLib"))});
    }
    return classes;
}

std::wstring FileVersionOf(const wchar_t* modulePath) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(modulePath, &ignored);
    if (!size) return L"";
    std::vector<BYTE> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(modulePath, 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof(*fixed))
        return L"";
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
           L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

}  // namespace qsm
