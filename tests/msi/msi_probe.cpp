// msi_probe: what the installer package tests look at inside a prefix.
//   msi_probe dump FILE          the server's keys and values in both registry views, sorted
//   msi_probe products UPGRADE   one line per installed product of the upgrade code, with its version
#include <windows.h>
#include <msi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"

namespace {

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Lower(std::wstring text) {
    CharLowerBuffW(text.data(), DWORD(text.size()));
    return text;
}

// The value's data as text: strings as they are, everything else in hexadecimal bytes.
std::wstring Data(DWORD type, const std::vector<BYTE>& data, DWORD size) {
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return L"\"" + text + L"\"";
    }
    std::wstring hex;
    wchar_t byte[4];
    for (DWORD i = 0; i < size; ++i) {
        swprintf(byte, 4, L"%02x", data[i]);
        hex += byte;
    }
    return hex;
}

std::wstring Guid(const GUID& guid) {
    wchar_t text[39] = {};
    StringFromGUID2(guid, text, 39);
    return text;
}

// Key paths in lower case (the registry ignores the case of key names), values with their names.
void Walk(HKEY key, const std::wstring& path, std::vector<std::wstring>& lines) {
    lines.push_back(Lower(path));
    DWORD subkeys = 0, values = 0, maxKey = 0, maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxKey, nullptr, &values, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::vector<wchar_t> name(std::max(maxKey, maxName) + 2);
    std::vector<BYTE> data(maxData + 2);
    for (DWORD i = 0; i < values; ++i) {
        DWORD nameSize = DWORD(name.size()), dataSize = DWORD(data.size()), type = 0;
        if (RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS)
            continue;
        const std::wstring valueName = nameSize ? std::wstring(name.data(), nameSize) : L"@";
        lines.push_back(Lower(path) + L" | " + valueName + L" = " + std::to_wstring(type) + L":" +
                        Data(type, data, dataSize));
    }
    for (DWORD i = 0; i < subkeys; ++i) {
        DWORD nameSize = DWORD(name.size());
        if (RegEnumKeyExW(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
        const std::wstring child(name.data(), nameSize);
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, child.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        Walk(sub, path + L"\\" + child, lines);
        RegCloseKey(sub);
    }
}

// The server's keys, named from the contract rather than from what writes them: every key at
// the top whose name starts with the product's name (the ProgIDs), the classes, the type
// library and the interfaces.
std::vector<std::wstring> ServerKeys(HKEY root) {
    std::vector<std::wstring> keys;
    wchar_t name[256];
    for (DWORD i = 0, size = 256; RegEnumKeyExW(root, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, size = 256)
        if (_wcsnicmp(name, L"QuarnelScheduleMgr", 18) == 0) keys.push_back(name);
    for (const GUID* clsid : {&CLSID_JobScheduler, &CLSID_Job, &CLSID_Schedule}) keys.push_back(L"CLSID\\" + Guid(*clsid));
    keys.push_back(L"TypeLib\\" + Guid(LIBID_QUARNELSCHEDULEMGR));
    for (const GUID* iid : {&IID_IJobScheduler, &IID_IJob, &IID_ISchedule}) keys.push_back(L"Interface\\" + Guid(*iid));
    return keys;
}

int Dump(const wchar_t* file) {
    std::vector<std::wstring> lines;
    for (const auto& [view, name] : {std::pair{REGSAM(KEY_WOW64_64KEY), L"64"}, std::pair{REGSAM(KEY_WOW64_32KEY), L"32"}}) {
        HKEY root = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ | view, &root) != ERROR_SUCCESS) return 1;
        for (const auto& path : ServerKeys(root)) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) continue;
            Walk(key, std::wstring(name) + L"\\" + path, lines);
            RegCloseKey(key);
        }
        RegCloseKey(root);
    }
    std::sort(lines.begin(), lines.end());
    FILE* out = _wfopen(file, L"wb");
    if (!out) return 1;
    for (const auto& line : lines) fprintf(out, "%s\n", Utf8(line).c_str());
    fclose(out);
    return 0;
}

int Products(const wchar_t* upgradeCode) {
    wchar_t product[39];
    for (DWORD i = 0; MsiEnumRelatedProductsW(upgradeCode, 0, i, product) == ERROR_SUCCESS; ++i) {
        wchar_t version[64] = {};
        DWORD size = 64;
        MsiGetProductInfoW(product, INSTALLPROPERTY_VERSIONSTRING, version, &size);
        printf("%s %s\n", Utf8(product).c_str(), Utf8(version).c_str());
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"dump" && argc == 3) return Dump(argv[2]);
    if (command == L"products" && argc == 3) return Products(argv[2]);
    fputs("usage: msi_probe dump FILE | products UPGRADE_CODE\n", stderr);
    return 2;
}
