// The zip installed as a user installs it, in a fresh 64-bit prefix laid out by prepare_zip.sh:
// install.cmd through the 64-bit cmd registers both widths from the unpacked folder, the tour
// runs through both cscripts and the C++ client of each width in both apartment kinds,
// uninstall.cmd leaves none of the server's keys in either registry view; and install.cmd on a
// broken copy names the step that failed and exits non-zero.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/prefix_programs.h"

namespace {

using qsm::support::DefaultValue;
using qsm::support::KeyExists;
using qsm::support::ProgramResult;
using qsm::support::Start;

const std::wstring kRelease = L"C:\\Program Files (x86)\\QuarnelScheduleMgr\\";
const std::wstring kMissingX64 = L"C:\\broken\\missing-x64\\";
const std::wstring kDamagedX86 = L"C:\\broken\\damaged-x86\\";
const std::wstring kKit = L"C:\\kit\\scheduler_tour";
const std::wstring kSysWow64 = L"C:\\windows\\syswow64\\";
const std::wstring kSystem32 = L"C:\\windows\\system32\\";

const std::wstring kClassKey = L"CLSID\\{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}";
const std::wstring kTypeLibKey = L"TypeLib\\{6A3E1F42-9C07-4B5D-8E21-3D47C0B9A512}";

// Every key the server's registration may write: its three classes, its three interfaces, its
// type library and its ProgIDs.
const wchar_t* const kServerKeys[] = {
    L"CLSID\\{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}",     L"CLSID\\{2F9D6E14-0B73-4C8A-9D45-7A1E62C83F90}",
    L"CLSID\\{E41A8C57-3D26-4B9F-B07E-5C2F91D4A863}",     L"Interface\\{7D5B3A21-E86C-4F07-93A4-B12C6E8D0F54}",
    L"Interface\\{C3E8F6A0-1D49-4A72-8B5E-04F7A2D9C136}", L"Interface\\{09F4B7D2-6A18-4E3C-A5F1-D83B2C7E4A69}",
    L"TypeLib\\{6A3E1F42-9C07-4B5D-8E21-3D47C0B9A512}",   L"QuarnelScheduleMgr.JobScheduler",
    L"QuarnelScheduleMgr.JobScheduler.1",
};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The server's keys present in either view, one line each: empty when nothing is registered.
std::string ServerKeysLeft() {
    std::string left;
    for (const wchar_t* key : kServerKeys)
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            if (KeyExists(key, view))
                left += Narrow(key) + (view == KEY_WOW64_32KEY ? " (32-bit view)\n" : " (64-bit view)\n");
    return left;
}

// A script of the folder, through the 64-bit cmd as an administrator's prompt starts it.
ProgramResult Cmd(const std::wstring& folder, const wchar_t* script) {
    return Start(kSystem32 + L"cmd.exe /c \"\"" + folder + script + L"\"\"");
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ReleaseZip, InstallServesBothWidthsAndUninstallLeavesNothing) {
    ASSERT_EQ(ServerKeysLeft(), "") << "the prefix is fresh";

    const ProgramResult install = Cmd(kRelease, L"install.cmd");
    ASSERT_EQ(install.exitCode, 0u) << install.output;
    EXPECT_TRUE(Contains(install.output, "Step 1 of 2: registering x86\\QuarnelScheduleMgr.dll for 32-bit programs\n"
                                         "Step 1 of 2 done.\n"
                                         "Step 2 of 2: registering x64\\QuarnelScheduleMgr.dll for 64-bit programs\n"
                                         "Step 2 of 2 done.\n"))
        << install.output;
    EXPECT_EQ(DefaultValue(kClassKey + L"\\InprocServer32", KEY_WOW64_32KEY), kRelease + L"x86\\QuarnelScheduleMgr.dll");
    EXPECT_EQ(DefaultValue(kClassKey + L"\\InprocServer32", KEY_WOW64_64KEY), kRelease + L"x64\\QuarnelScheduleMgr.dll");
    EXPECT_EQ(DefaultValue(kTypeLibKey + L"\\1.3\\0\\win32"), kRelease + L"x86\\QuarnelScheduleMgr.dll");
    EXPECT_EQ(DefaultValue(kTypeLibKey + L"\\1.3\\0\\win64"), kRelease + L"x64\\QuarnelScheduleMgr.dll");

    for (const std::wstring& host : {kSysWow64, kSystem32}) {
        const ProgramResult tour = Start(host + L"cscript.exe //nologo \"" + kRelease + L"examples\\tour.vbs\"");
        EXPECT_TRUE(Contains(tour.output, "Tour complete: nothing left behind.")) << Narrow(host) << ":\n" << tour.output;
    }

    // The client of each width, in a single-threaded apartment and in a multithreaded one,
    // where its calls go through a proxy made from the registered interfaces. Wine's proxy
    // brings the failure code back but not the error object.
    const struct {
        const wchar_t* apartment;
        const char* failure;
    } apartments[] = {
        {L"", "EditTask of a missing task: 0x80070002 from QuarnelScheduleMgr.JobScheduler.1: File not found.\n"},
        {L" mta", "EditTask of a missing task: 0x80070002, without an error object\n"},
    };
    for (const wchar_t* width : {L"32", L"64"}) {
        for (const auto& [apartment, failure] : apartments) {
            const ProgramResult client = Start(kKit + width + L".exe" + apartment);
            SCOPED_TRACE(Narrow(std::wstring(L"scheduler_tour") + width + apartment) + ":\n" + client.output);
            EXPECT_EQ(client.exitCode, 0u);
            EXPECT_TRUE(Contains(client.output, "NextRunTime: 6/15/2035 10:30\n"));
            EXPECT_TRUE(Contains(client.output, failure));
            EXPECT_TRUE(Contains(client.output, "DeleteTask: 1 (1 means deleted)\n"));
        }
    }

    const ProgramResult uninstall = Cmd(kRelease, L"uninstall.cmd");
    EXPECT_EQ(uninstall.exitCode, 0u) << uninstall.output;
    EXPECT_EQ(ServerKeysLeft(), "") << uninstall.output;
}

// A broken copy: install.cmd stops at the step that fails, names it and exits with 1. What an
// earlier step registered stays, for uninstall.cmd to remove.
struct Broken {
    const char* name;
    const std::wstring* folder;
    std::string said;          // what install.cmd says about the failed step
    bool x86Registered;        // whether step 1 registered the 32-bit module before
};

void PrintTo(const Broken& broken, std::ostream* out) { *out << broken.name; }

class BrokenCopy : public testing::TestWithParam<Broken> {
protected:
    void TearDown() override {
        if (GetParam().x86Registered)
            Start(kSysWow64 + L"regsvr32.exe /s /u \"" + *GetParam().folder + L"x86\\QuarnelScheduleMgr.dll\"");
        EXPECT_EQ(ServerKeysLeft(), "") << "after removing what the broken install registered";
    }
};

TEST_P(BrokenCopy, InstallNamesTheFailedStepAndExitsNonZero) {
    const Broken& broken = GetParam();
    const ProgramResult install = Cmd(*broken.folder, L"install.cmd");
    EXPECT_EQ(install.exitCode, 1u) << install.output;
    EXPECT_TRUE(Contains(install.output, broken.said)) << "expected:\n" << broken.said << "\ngot:\n" << install.output;
    EXPECT_FALSE(Contains(install.output, "QuarnelScheduleMgr is installed")) << install.output;
    EXPECT_EQ(KeyExists(kClassKey + L"\\InprocServer32", KEY_WOW64_32KEY), broken.x86Registered);
    EXPECT_FALSE(KeyExists(kClassKey + L"\\InprocServer32", KEY_WOW64_64KEY)) << "no 64-bit module registered";
}

INSTANTIATE_TEST_SUITE_P(
    Copies, BrokenCopy,
    testing::Values(
        Broken{"MissingX64", &kMissingX64,
               "install.cmd: step 2 of 2 failed: \"" + Narrow(kMissingX64) + "x64\\QuarnelScheduleMgr.dll\" is missing.\n",
               true},
        Broken{"DamagedX86", &kDamagedX86,
               "install.cmd: step 1 of 2 failed: \"C:\\windows\\SysWOW64\\regsvr32.exe\" /s \"" + Narrow(kDamagedX86) +
                   "x86\\QuarnelScheduleMgr.dll\" exited with 3: the module cannot be loaded",
               false}),
    [](const testing::TestParamInfo<Broken>& info) { return std::string(info.param.name); });

}  // namespace

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
