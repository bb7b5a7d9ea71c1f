// Self-registration: the HKEY_CLASSES_ROOT entries, the type library, and what unregistration
// removes. Runs alone (it unregisters the module for a moment) and leaves it registered.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <map>
#include <string>

#include "tests/module/module_under_test.h"
#include "tests/support/com_test.h"

namespace {

const std::wstring kClsidKey = L"CLSID\\{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}";
const std::wstring kTypeLibKey = L"TypeLib\\{6A3E1F42-9C07-4B5D-8E21-3D47C0B9A512}";
// Where the library of this width is registered under its version key.
const std::wstring kTypeLibPath = sizeof(void*) == 8 ? L"0\\win64\\@" : L"0\\win32\\@";

bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Every value under a key and its subkeys, as "subpath\name" -> data ("@" for the default).
void ReadTree(HKEY key, const std::wstring& prefix, std::map<std::wstring, std::wstring>& out) {
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256, type = 0;
        BYTE data[2048];
        DWORD dataLength = sizeof(data);
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS) break;
        const std::wstring valueName = nameLength ? std::wstring(name) : L"@";
        out[prefix + valueName] = type == REG_SZ ? std::wstring(reinterpret_cast<wchar_t*>(data)) : L"<not REG_SZ>";
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
        out[prefix + name + L"\\"] = L"<key>";
        ReadTree(child, prefix + name + L"\\", out);
        RegCloseKey(child);
    }
}

std::map<std::wstring, std::wstring> Tree(const std::wstring& path) {
    std::map<std::wstring, std::wstring> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    ReadTree(key, L"", out);
    RegCloseKey(key);
    return out;
}

void AddKey(const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class RegistrationTest : public ComTest {
protected:
    void SetUp() override { ASSERT_TRUE(dll.registerServer && dll.unregisterServer); }
    void TearDown() override { EXPECT_EQ(dll.registerServer(), S_OK) << "left registered for the others"; }
    ModuleUnderTest dll;
};

TEST_F(RegistrationTest, WritesExactlyTheEntries) {
    ASSERT_EQ(dll.registerServer(), S_OK);
    const std::map<std::wstring, std::wstring> clsid = {
        {L"@", L"JobScheduler Class"},
        {L"InprocServer32\\", L"<key>"},
        {L"InprocServer32\\@", dll.path},
        {L"InprocServer32\\ThreadingModel", L"Apartment"},
        {L"ProgID\\", L"<key>"},
        {L"ProgID\\@", L"QuarnelScheduleMgr.JobScheduler.1"},
        {L"Programmable\\", L"<key>"},
        {L"TypeLib\\", L"<key>"},
        {L"TypeLib\\@", L"{6A3E1F42-9C07-4B5D-8E21-3D47C0B9A512}"},
        {L"VersionIndependentProgID\\", L"<key>"},
        {L"VersionIndependentProgID\\@", L"QuarnelScheduleMgr.JobScheduler"},
    };
    EXPECT_EQ(Tree(kClsidKey), clsid);
    const std::map<std::wstring, std::wstring> versioned = {
        {L"@", L"JobScheduler Class"},
        {L"CLSID\\", L"<key>"},
        {L"CLSID\\@", L"{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}"},
    };
    EXPECT_EQ(Tree(L"QuarnelScheduleMgr.JobScheduler.1"), versioned);
    const std::map<std::wstring, std::wstring> independent = {
        {L"@", L"JobScheduler Class"},
        {L"CLSID\\", L"<key>"},
        {L"CLSID\\@", L"{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}"},
        {L"CurVer\\", L"<key>"},
        {L"CurVer\\@", L"QuarnelScheduleMgr.JobScheduler.1"},
    };
    EXPECT_EQ(Tree(L"QuarnelScheduleMgr.JobScheduler"), independent);

    // The type library is registered from the module, with the module's folder for help.
    auto typelib = Tree(kTypeLibKey + L"\\1.3");
    const std::wstring folder = dll.path.substr(0, dll.path.find_last_of(L'\\') + 1);
    EXPECT_EQ(typelib[kTypeLibPath], dll.path);
    EXPECT_EQ(typelib[L"HELPDIR\\@"], folder);
}

TEST_F(RegistrationTest, UnregistrationRemovesForeignSubkeysButKeepsClsid) {
    ASSERT_EQ(dll.registerServer(), S_OK);
    AddKey(L"QuarnelScheduleMgr.JobScheduler.1\\Extra\\Deeper");
    AddKey(L"QuarnelScheduleMgr.JobScheduler\\Extra");
    AddKey(kClsidKey + L"\\Implemented Categories\\{00000000-0000-0000-0000-000000000001}");

    EXPECT_EQ(dll.unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(L"QuarnelScheduleMgr.JobScheduler.1"));
    EXPECT_FALSE(KeyExists(L"QuarnelScheduleMgr.JobScheduler"));
    EXPECT_FALSE(KeyExists(kClsidKey));
    EXPECT_TRUE(KeyExists(L"CLSID"));
    EXPECT_FALSE(KeyExists(kTypeLibKey + L"\\1.3")) << "the type library is unregistered too";
    Microsoft::WRL::ComPtr<ITypeLib> library;
    EXPECT_EQ(LoadRegTypeLib(LIBID_QUARNELSCHEDULEMGR, 1, 3, 0, &library), TYPE_E_LIBNOTREGISTERED);

    EXPECT_EQ(dll.unregisterServer(), S_OK) << "nothing registered";
}

TEST_F(RegistrationTest, RegisteringAgainFirstClearsTheClassSubtree) {
    ASSERT_EQ(dll.registerServer(), S_OK);
    AddKey(kClsidKey + L"\\Foreign");
    AddKey(L"QuarnelScheduleMgr.JobScheduler\\Kept");
    ASSERT_EQ(dll.registerServer(), S_OK);
    EXPECT_FALSE(KeyExists(kClsidKey + L"\\Foreign"));
    EXPECT_TRUE(KeyExists(kClsidKey + L"\\InprocServer32"));
    EXPECT_TRUE(KeyExists(L"QuarnelScheduleMgr.JobScheduler\\Kept")) << "only the class subtree is cleared";
    RegDeleteKeyW(HKEY_CLASSES_ROOT, L"QuarnelScheduleMgr.JobScheduler\\Kept");
}

}  // namespace
