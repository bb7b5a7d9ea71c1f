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

// Calls the module's own DllRegisterServer and DllUnregisterServer and compares HKEY_CLASSES_ROOT
// with what should be there. Tree flattens a key into a map for exact comparison, KeyExists tests
// single keys, and AddKey and DeleteKey plant and remove foreign entries, if needed in the
// registry view of the other width. The tests change the real registry, so the fixture registers
// the module again after each of them.
const std::wstring kClsidKey = L"CLSID\\{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}";
const std::wstring kTypeLibKey = L"TypeLib\\{6A3E1F42-9C07-4B5D-8E21-3D47C0B9A512}";
// Where the library of this width is registered under its version key.
const std::wstring kTypeLibPath = sizeof(void*) == 8 ? L"0\\win64\\@" : L"0\\win32\\@";
// The interfaces: IJobScheduler, IJob and ISchedule.
const std::wstring kInterfaceKeys[] = {L"Interface\\{7D5B3A21-E86C-4F07-93A4-B12C6E8D0F54}",
                                       L"Interface\\{C3E8F6A0-1D49-4A72-8B5E-04F7A2D9C136}",
                                       L"Interface\\{09F4B7D2-6A18-4E3C-A5F1-D83B2C7E4A69}"};

bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Every value under a key and its subkeys, as "subpath\name" -> data ("@" for the default).
void ReadTree(HKEY key, const std::wstring& prefix, std::map<std::wstring, std::wstring>& out) {
    // Enumeration runs until the call stops succeeding, which is normally when the index passes
    // the last value.
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Both lengths are read as buffer sizes and overwritten with actual lengths, so they have
        // to be set again on each pass.
        DWORD nameLength = 256, type = 0;
        BYTE data[2048];
        DWORD dataLength = sizeof(data);
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS) break;
        // The default value is enumerated with an empty name.
        const std::wstring valueName = nameLength ? std::wstring(name) : L"@";
        // A value of another type gets a marker in place of its data, so writing the right text
        // with the wrong type still fails a comparison.
        out[prefix + valueName] = type == REG_SZ ? std::wstring(reinterpret_cast<wchar_t*>(data)) : L"<not REG_SZ>";
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
        // The subkey is recorded itself, because an empty one such as Programmable has no values
        // that would show it in the map.
        out[prefix + name + L"\\"] = L"<key>";
        ReadTree(child, prefix + name + L"\\", out);
        RegCloseKey(child);
    }
}

// A missing key gives an empty map, which then differs from any non-empty expectation.
std::map<std::wstring, std::wstring> Tree(const std::wstring& path) {
    std::map<std::wstring, std::wstring> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    ReadTree(key, L"", out);
    RegCloseKey(key);
    return out;
}

// RegCreateKeyExW also creates missing parents, so one call can plant a nested path. The view flag
// picks the 32-bit or 64-bit registry view; 0 means the one native to this process.
void AddKey(const std::wstring& path, REGSAM view = 0) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void DeleteKey(const std::wstring& path, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
    // With a null subkey this empties the key but leaves the key itself, which is why
    // RegDeleteKeyExW follows. That call takes the view as a separate argument.
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
    RegDeleteKeyExW(HKEY_CLASSES_ROOT, path.c_str(), view, 0);
}

// Resolves the entry points from the path registered at construction, so the module has to be
// registered before a test starts. The loaded module stays usable while its entries are gone,
// which lets TearDown restore them.
class RegistrationTest : public ComTest {
protected:
    void SetUp() override { ASSERT_TRUE(dll.registerServer && dll.unregisterServer); }
    void TearDown() override { EXPECT_EQ(dll.registerServer(), S_OK) << "left registered for the others"; }
    ModuleUnderTest dll;
};

// The maps are compared whole, so an extra value or key fails the test just as a missing one does.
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
    // The +1 keeps the trailing backslash, so "C:\\srv\\x.dll" gives "C:\\srv\\".
    const std::wstring folder = dll.path.substr(0, dll.path.find_last_of(L'\\') + 1);
    // The index operator inserts an empty string for an absent entry, so a missing one shows up as
    // a mismatch.
    EXPECT_EQ(typelib[kTypeLibPath], dll.path);
    EXPECT_EQ(typelib[L"HELPDIR\\@"], folder);
}

TEST_F(RegistrationTest, UnregistrationRemovesForeignSubkeysButKeepsClsid) {
    ASSERT_EQ(dll.registerServer(), S_OK);
    // Two levels deep, so unregistration passes only if it deletes recursively.
    AddKey(L"QuarnelScheduleMgr.JobScheduler.1\\Extra\\Deeper");
    AddKey(L"QuarnelScheduleMgr.JobScheduler\\Extra");
    AddKey(kClsidKey + L"\\Implemented Categories\\{00000000-0000-0000-0000-000000000001}");

    EXPECT_EQ(dll.unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(L"QuarnelScheduleMgr.JobScheduler.1"));
    EXPECT_FALSE(KeyExists(L"QuarnelScheduleMgr.JobScheduler"));
    EXPECT_FALSE(KeyExists(kClsidKey));
    // The CLSID key is shared by the system's COM classes; just this class's subkey may go.
    EXPECT_TRUE(KeyExists(L"CLSID"));
    EXPECT_FALSE(KeyExists(kTypeLibKey + L"\\1.3")) << "the type library is unregistered too";
    for (const std::wstring& key : kInterfaceKeys) EXPECT_FALSE(KeyExists(key)) << "with the last width";
    Microsoft::WRL::ComPtr<ITypeLib> library;
    // Asks the OLE loader as well, which must no longer find version 1.3 of the library.
    EXPECT_EQ(LoadRegTypeLib(LIBID_QUARNELSCHEDULEMGR, 1, 3, 0, &library), TYPE_E_LIBNOTREGISTERED);

    // A second unregistration has nothing left to remove and must still succeed.
    EXPECT_EQ(dll.unregisterServer(), S_OK) << "nothing registered";
}

// While the other width's class is registered (here written into the other registry view by
// hand), unregistration removes only this width's type library entry: the interface keys,
// which the other width's proxies need, and the shared ProgIDs stay, and the version key stays
// while the other width's entry is in it. Unregistering the last width then removes them all.
TEST_F(RegistrationTest, WhileTheOtherWidthIsRegisteredOnlyThisWidthsLibraryEntryGoes) {
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    // A 32-bit process not under WOW64 runs on 32-bit Windows, where there is no second view to
    // plant a class in.
    if (sizeof(void*) == 4 && !wow64) GTEST_SKIP() << "a 32-bit system has one registry view";
    const REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    // Cuts the trailing "\\@", so "0\\win64\\@" becomes "0\\win64", the key instead of its default
    // value.
    const std::wstring ownEntry = kTypeLibKey + L"\\1.3\\" + kTypeLibPath.substr(0, kTypeLibPath.size() - 2);
    const std::wstring otherEntry = kTypeLibKey + L"\\1.3\\0\\" + (sizeof(void*) == 8 ? L"win32" : L"win64");
    // Two rounds: with the other width's library entry present, the version key must survive;
    // without it, the version key must go although the other class is still registered.
    for (bool otherEntryThere : {true, false}) {
        SCOPED_TRACE(otherEntryThere ? "the other width's library entry there" : "no library entry of the other width");
        ASSERT_EQ(dll.registerServer(), S_OK);
        // Creating InprocServer32 also creates the class key above it in the other view, standing
        // in for a registered module of that width.
        AddKey(kClsidKey + L"\\InprocServer32", otherView);
        if (otherEntryThere) AddKey(otherEntry);

        EXPECT_EQ(dll.unregisterServer(), S_OK);
        EXPECT_FALSE(KeyExists(kClsidKey)) << "this view's class";
        EXPECT_TRUE(KeyExists(L"QuarnelScheduleMgr.JobScheduler.1")) << "the shared ProgID";
        EXPECT_FALSE(KeyExists(ownEntry));
        EXPECT_EQ(KeyExists(otherEntry), otherEntryThere);
        EXPECT_EQ(KeyExists(kTypeLibKey + L"\\1.3"), otherEntryThere) << "the version key";
        for (const std::wstring& key : kInterfaceKeys) EXPECT_TRUE(KeyExists(key)) << key << " kept";

        // Takes away the planted entries so that this width becomes the last one. In the second
        // round the library entry does not exist, and DeleteKey then simply returns.
        DeleteKey(kClsidKey, otherView);
        DeleteKey(otherEntry);
        // The unregistration above already removed this width's entries, so they are written again
        // before the last-width case is tried.
        ASSERT_EQ(dll.registerServer(), S_OK);
        EXPECT_EQ(dll.unregisterServer(), S_OK) << "now the last width";
        EXPECT_FALSE(KeyExists(kTypeLibKey + L"\\1.3"));
        EXPECT_FALSE(KeyExists(L"QuarnelScheduleMgr.JobScheduler.1"));
        for (const std::wstring& key : kInterfaceKeys) EXPECT_FALSE(KeyExists(key)) << key << " removed";
    }
}

// Plants one foreign key under the class and one under the ProgID, then registers over both to
// show that the clearing stops at the class subtree.
TEST_F(RegistrationTest, RegisteringAgainFirstClearsTheClassSubtree) {
    ASSERT_EQ(dll.registerServer(), S_OK);
    AddKey(kClsidKey + L"\\Foreign");
    AddKey(L"QuarnelScheduleMgr.JobScheduler\\Kept");
    ASSERT_EQ(dll.registerServer(), S_OK);
    EXPECT_FALSE(KeyExists(kClsidKey + L"\\Foreign"));
    EXPECT_TRUE(KeyExists(kClsidKey + L"\\InprocServer32"));
    EXPECT_TRUE(KeyExists(L"QuarnelScheduleMgr.JobScheduler\\Kept")) << "only the class subtree is cleared";
    // Registration leaves this key alone, so the test has to remove it itself.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, L"QuarnelScheduleMgr.JobScheduler\\Kept");
}

}  // namespace
