// The 32-bit and the 64-bit module registered side by side in one 64-bit prefix, as on 64-bit
// Windows: each registered by the regsvr32 of its width, each loaded by the cscript of its
// width, and each unregistered while the other goes on creating its objects, for scripts and
// for a client in a multithreaded apartment of its width.
//   side_by_side_tests MODULE32 MODULE64 TOUR_VBS CREATE_VBS MTA_CLIENT32 MTA_CLIENT64
//   (Windows paths)
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/prefix_programs.h"

namespace {

using qsm::support::DefaultValue;
using qsm::support::Start;

const std::wstring kClassKey = L"CLSID\\{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}";
const std::wstring kTypeLibKey = L"TypeLib\\{6A3E1F42-9C07-4B5D-8E21-3D47C0B9A512}";
const wchar_t* const kProgIds[] = {L"QuarnelScheduleMgr.JobScheduler", L"QuarnelScheduleMgr.JobScheduler.1"};
// The interfaces: IJobScheduler, IJob and ISchedule.
const wchar_t* const kInterfaceKeys[] = {L"Interface\\{7D5B3A21-E86C-4F07-93A4-B12C6E8D0F54}",
                                         L"Interface\\{C3E8F6A0-1D49-4A72-8B5E-04F7A2D9C136}",
                                         L"Interface\\{09F4B7D2-6A18-4E3C-A5F1-D83B2C7E4A69}"};
const std::wstring kUniversalMarshaler = L"{00020424-0000-0000-C000-000000000046}";

std::wstring g_tour, g_create;

struct Width {
    const char* name;
    const wchar_t* system;     // the folder of this width's regsvr32 and cscript
    const char* architecture;  // what its processes see as PROCESSOR_ARCHITECTURE
    REGSAM view;               // its registry view
    const wchar_t* typeLibEntry;
    std::wstring module;
    std::wstring mtaClient;  // a client of this width in a multithreaded apartment
};

Width g_widths[] = {
    {"32-bit", L"C:\\windows\\syswow64\\", "x86", KEY_WOW64_32KEY, L"win32", {}, {}},
    {"64-bit", L"C:\\windows\\system32\\", "AMD64", KEY_WOW64_64KEY, L"win64", {}, {}},
};
Width& g_32 = g_widths[0];
Width& g_64 = g_widths[1];

DWORD Regsvr32(const Width& width, const wchar_t* options) {
    return Start(std::wstring(width.system) + L"regsvr32.exe " + options + L" \"" + width.module + L"\"").exitCode;
}

void Register(const Width& width) { ASSERT_EQ(Regsvr32(width, L"/s"), 0u) << width.name << " registration"; }
void Unregister(const Width& width) { ASSERT_EQ(Regsvr32(width, L"/s /u"), 0u) << width.name << " unregistration"; }

std::string Script(const Width& width, const std::wstring& script) {
    return Start(std::wstring(width.system) + L"cscript.exe //nologo \"" + script + L"\"").output;
}

// What the probe script prints when this width's cscript creates a JobScheduler, or fails to.
std::string Created(const Width& width) { return std::string(width.architecture) + " created\n"; }

// What the client of a width in a multithreaded apartment prints when it created a JobScheduler
// through a proxy and called it.
const std::string kMtaCreated = "created 0x00000000 called 0x00000000\n";
std::string MtaClient(const Width& width) { return Start(L"\"" + width.mtaClient + L"\"").output; }
std::string NotRegistered(const Width& width) { return std::string(width.architecture) + " error 429\n"; }

std::wstring ClassModule(const Width& width) { return DefaultValue(kClassKey + L"\\InprocServer32", width.view); }
std::wstring TypeLibEntry(const Width& width) {
    return DefaultValue(kTypeLibKey + L"\\1.3\\0\\" + width.typeLibEntry);
}

// An interface's keys as the registry view of a width shows them: the proxy's class and the
// type library, or "<none>".
std::wstring InterfaceKeys(const wchar_t* key, const Width& width) {
    const std::wstring proxy = DefaultValue(std::wstring(key) + L"\\ProxyStubClsid32", width.view);
    const std::wstring library = DefaultValue(std::wstring(key) + L"\\TypeLib", width.view);
    return proxy == L"<none>" && library == L"<none>" ? L"<none>" : proxy + L" " + library;
}
const std::wstring kInterfaceRegistered = kUniversalMarshaler + L" {6A3E1F42-9C07-4B5D-8E21-3D47C0B9A512}";

class SideBySide : public testing::Test {
protected:
    void SetUp() override {
        Register(g_32);
        Register(g_64);
    }
};

TEST_F(SideBySide, EachHostLoadsTheModuleOfItsOwnWidth) {
    for (const Width& width : g_widths) {
        SCOPED_TRACE(width.name);
        EXPECT_EQ(ClassModule(width), width.module) << "the class in this width's registry view";
        EXPECT_EQ(TypeLibEntry(width), width.module) << "this width's type library entry";
        EXPECT_EQ(Script(width, g_create), Created(width));
        EXPECT_EQ(MtaClient(width), kMtaCreated);
        for (const wchar_t* key : kInterfaceKeys) EXPECT_EQ(InterfaceKeys(key, width), kInterfaceRegistered) << key;
        const std::string tour = Script(width, g_tour);
        EXPECT_NE(tour.find("Tour complete: nothing left behind."), std::string::npos) << "the tour printed:\n" << tour;
    }
    for (const wchar_t* progId : kProgIds) EXPECT_EQ(DefaultValue(progId), L"JobScheduler Class") << progId;
}

// Unregistering one width leaves the other working, in a multithreaded apartment too; the
// shared ProgID keys, the interface keys and the type library's key go with the last one.
class UnregisteringInTurn : public SideBySide, public testing::WithParamInterface<int> {};

TEST_P(UnregisteringInTurn, TheOtherWidthKeepsCreatingItsObjects) {
    const Width& first = g_widths[GetParam()];
    const Width& other = g_widths[1 - GetParam()];

    Unregister(first);
    EXPECT_EQ(Script(first, g_create), NotRegistered(first));
    EXPECT_EQ(ClassModule(first), L"<none>");
    EXPECT_EQ(TypeLibEntry(first), L"<none>") << "only the unregistered width's type library entry goes";
    EXPECT_EQ(Script(other, g_create), Created(other));
    EXPECT_EQ(ClassModule(other), other.module);
    EXPECT_EQ(TypeLibEntry(other), other.module);
    for (const wchar_t* progId : kProgIds) EXPECT_EQ(DefaultValue(progId), L"JobScheduler Class") << progId << " kept";
    for (const Width& view : g_widths)
        for (const wchar_t* key : kInterfaceKeys)
            EXPECT_EQ(InterfaceKeys(key, view), kInterfaceRegistered) << key << " kept in the " << view.name << " view";
    EXPECT_EQ(MtaClient(other), kMtaCreated) << "the remaining width's client in a multithreaded apartment";

    Unregister(other);
    EXPECT_EQ(Script(other, g_create), NotRegistered(other));
    EXPECT_EQ(ClassModule(other), L"<none>");
    for (const wchar_t* progId : kProgIds) EXPECT_EQ(DefaultValue(progId), L"<none>") << progId << " removed";
    for (const Width& view : g_widths)
        for (const wchar_t* key : kInterfaceKeys)
            EXPECT_EQ(InterfaceKeys(key, view), L"<none>") << key << " removed from the " << view.name << " view";
    EXPECT_EQ(DefaultValue(kTypeLibKey + L"\\1.3"), L"<none>") << "the type library's key is removed";
}

INSTANTIATE_TEST_SUITE_P(Widths, UnregisteringInTurn, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("ThirtyTwoBitFirst") : std::string("SixtyFourBitFirst");
                         });

}  // namespace

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 7) {
        fprintf(stderr, "usage: side_by_side_tests MODULE32 MODULE64 TOUR_VBS CREATE_VBS MTA_CLIENT32 MTA_CLIENT64\n");
        return 2;
    }
    g_32.module = argv[1];
    g_64.module = argv[2];
    g_tour = argv[3];
    g_create = argv[4];
    g_32.mtaClient = argv[5];
    g_64.mtaClient = argv[6];
    return RUN_ALL_TESTS();
}
