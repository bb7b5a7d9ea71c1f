// The zip installed as a user installs it, in a fresh 64-bit prefix laid out by prepare_zip.sh:
// before anything is registered every example fails loudly; install.cmd through either prompt
// width registers both widths from the unpacked folder, the tour runs through both cscripts and
// the C++ client of each width in both apartment kinds, uninstall.cmd leaves none of the
// server's keys in either registry view; the scripts refuse a registration that is not theirs;
// on a broken copy they name the step that failed and exit non-zero; and against a stand-in
// Windows folder they show which regsvr32 they run from each prompt and when they warn.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/narrow.h"
#include "tests/support/prefix_programs.h"

namespace {

using qsm::support::DefaultValue;
using qsm::support::KeyExists;
using qsm::support::ProgramResult;
using qsm::support::Start;

const std::wstring kRelease = L"C:\\Program Files (x86)\\QuarnelScheduleMgr\\";
const std::wstring kMissingX64 = L"C:\\broken\\missing-x64\\";
const std::wstring kDamagedX86 = L"C:\\broken\\damaged-x86\\";
const std::wstring kOther = L"C:\\other\\QuarnelScheduleMgr\\";
const std::wstring kKit = L"C:\\kit\\scheduler_tour";
const std::wstring kPackage = L"C:\\packages\\QuarnelScheduleMgr-x64.msi";
const std::wstring kStandIn = L"C:\\standin\\";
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

// The server's keys present in either view, one line each: empty when nothing is registered.
std::string ServerKeysLeft() {
    std::string left;
    for (const wchar_t* key : kServerKeys)
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            if (KeyExists(key, view))
                left += Narrow(key) + (view == KEY_WOW64_32KEY ? " (32-bit view)\n" : " (64-bit view)\n");
    return left;
}

// A script of the folder, through the cmd of a prompt's width (System32's: 64-bit; SysWOW64's:
// 32-bit), as an administrator's prompt starts it.
ProgramResult Cmd(const std::wstring& folder, const wchar_t* script, const std::wstring& prompt = kSystem32) {
    return Start(prompt + L"cmd.exe /c \"\"" + folder + script + L"\"\"");
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Where each width's class is registered from, and its type library: what a refusing script
// must leave as it found it.
std::wstring Registration() {
    std::wstring where;
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) where += DefaultValue(kClassKey + L"\\InprocServer32", view) + L"\n";
    for (const wchar_t* width : {L"win32", L"win64"}) where += DefaultValue(kTypeLibKey + L"\\1.3\\0\\" + width) + L"\n";
    return where;
}

// The files of a folder that match a pattern, by name.
std::vector<std::wstring> Files(const std::wstring& folder, const wchar_t* pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Before anything is registered, every example of the zip stops at its first step, names it with
// the code and its text, prints no verdict and exits with 1: a host that stops on an unhandled
// error would otherwise exit 0 having printed nothing useful.
TEST(ReleaseZip, EveryExampleFailsLoudlyWithoutARegistration) {
    ASSERT_EQ(ServerKeysLeft(), "") << "the prefix is fresh";
    struct Run {
        std::wstring command;  // a script's after the host's folder, or a client's whole
        std::string failure;   // the line the failure must print
        bool script;           // a script runs through both hosts; a client is of one width
    };
    std::vector<Run> runs;
    const std::wstring examples = kRelease + L"examples\\";
    for (const auto& [pattern, failure] : {std::pair{L"*.vbs", "FAILED: CreateObject(\"QuarnelScheduleMgr.JobScheduler\")"},
                                           std::pair{L"*.js", "FAILED: new ActiveXObject(\"QuarnelScheduleMgr.JobScheduler\")"}}) {
        const std::vector<std::wstring> scripts = Files(examples, pattern);
        ASSERT_FALSE(scripts.empty()) << "no example " << Narrow(pattern) << " in the zip";
        for (const std::wstring& script : scripts)
            runs.push_back({L"cscript.exe //nologo \"" + examples + script + L"\"", std::string(failure) + ": error 0x800A01AD", true});
    }
    for (const wchar_t* width : {L"32", L"64"})
        runs.push_back({kKit + width + L".exe", "FAILED: CoCreateInstance: error 0x80040154", false});
    for (const Run& run : runs) {
        for (const std::wstring& host : {kSysWow64, kSystem32}) {
            const std::wstring line = run.script ? host + run.command : run.command;
            const ProgramResult result = Start(line);
            SCOPED_TRACE(Narrow(line, 200) + ":\n" + result.output);
            EXPECT_EQ(result.exitCode, 1u);
            EXPECT_TRUE(Contains(result.output, run.failure)) << "expected: " << run.failure;
            EXPECT_FALSE(Contains(result.output, "PASS") || Contains(result.output, "complete")) << "a verdict";
            if (!run.script) break;
        }
    }
}

TEST(ReleaseZip, InstallServesBothWidthsAndUninstallLeavesNothing) {
    ASSERT_EQ(ServerKeysLeft(), "") << "the prefix is fresh";

    // From a 32-bit prompt first (its 64-bit regsvr32 is Sysnative's); then again from a 64-bit
    // prompt, which re-registers the same folder.
    const ProgramResult first = Cmd(kRelease, L"install.cmd", kSysWow64);
    ASSERT_EQ(first.exitCode, 0u) << first.output;
    EXPECT_EQ(DefaultValue(kClassKey + L"\\InprocServer32", KEY_WOW64_64KEY), kRelease + L"x64\\QuarnelScheduleMgr.dll")
        << first.output;
    const ProgramResult install = Cmd(kRelease, L"install.cmd");
    ASSERT_EQ(install.exitCode, 0u) << install.output;
    EXPECT_TRUE(Contains(install.output, "Step 1 of 2: registering x86\\QuarnelScheduleMgr.dll for 32-bit programs\n"
                                         "Step 1 of 2 done.\n"
                                         "Step 2 of 2: registering x64\\QuarnelScheduleMgr.dll for 64-bit programs\n"
                                         "Step 2 of 2 done.\n"))
        << install.output;
    const std::string tour = Narrow(kRelease) + "examples\\tour.vbs\"\n";
    EXPECT_TRUE(Contains(install.output, "  \"C:\\windows\\System32\\cscript.exe\" \"" + tour +
                                         "  \"C:\\windows\\SysWOW64\\cscript.exe\" \"" + tour))
        << "the closing hint names both hosts:\n" << install.output;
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

    // A step that fails midway: the tour's task name is taken by a folder in the Tasks folder.
    const std::wstring obstacle = L"C:\\windows\\Tasks\\QuarnelTour.job";
    ASSERT_TRUE(CreateDirectoryW(obstacle.c_str(), nullptr));
    const ProgramResult blocked = Start(kSystem32 + L"cscript.exe //nologo \"" + kRelease + L"examples\\tour.vbs\"");
    RemoveDirectoryW(obstacle.c_str());
    EXPECT_EQ(blocked.exitCode, 1u) << blocked.output;
    EXPECT_TRUE(Contains(blocked.output, "FAILED: AddTask: error 0x")) << blocked.output;
    EXPECT_FALSE(Contains(blocked.output, "Tour complete")) << blocked.output;

    // Another folder's scripts leave this folder's registration alone, from either prompt.
    const std::wstring registered = Registration();
    for (const std::wstring& prompt : {kSystem32, kSysWow64}) {
        for (const wchar_t* script : {L"install.cmd", L"uninstall.cmd"}) {
            const ProgramResult refused = Cmd(kOther, script, prompt);
            SCOPED_TRACE(Narrow(prompt + script) + ":\n" + refused.output);
            EXPECT_EQ(refused.exitCode, 1u);
            EXPECT_TRUE(Contains(refused.output, "QuarnelScheduleMgr is registered for 32-bit programs from another folder: " +
                                                     Narrow(kRelease) + "x86\\QuarnelScheduleMgr.dll.\n"));
            EXPECT_TRUE(Contains(refused.output, "run " + Narrow(kRelease) + "uninstall.cmd"));
            EXPECT_TRUE(Contains(refused.output, "Nothing was changed.\n"));
            EXPECT_EQ(Registration(), registered);
        }
    }

    const ProgramResult uninstall = Cmd(kRelease, L"uninstall.cmd");
    EXPECT_EQ(uninstall.exitCode, 0u) << uninstall.output;
    EXPECT_EQ(ServerKeysLeft(), "") << uninstall.output;
}

// A registration that is not the folder's own: install.cmd and uninstall.cmd name it, say how
// to switch, change nothing and exit with 1, from either prompt width.
struct Foreign {
    const char* name;
    std::wstring make, remove;  // the command lines that make the registration and remove it
    std::string said;           // what the scripts say it is
    std::string installRemedy, uninstallRemedy;  // how they say to switch
};

void PrintTo(const Foreign& foreign, std::ostream* out) { *out << foreign.name; }

class ForeignRegistration : public testing::TestWithParam<Foreign> {
protected:
    void SetUp() override {
        ASSERT_EQ(ServerKeysLeft(), "") << "nothing registered before";
        const ProgramResult made = Start(GetParam().make);
        ASSERT_EQ(made.exitCode, 0u) << Narrow(GetParam().make) << ":\n" << made.output;
    }
    void TearDown() override {
        Start(GetParam().remove);
        EXPECT_EQ(ServerKeysLeft(), "") << "after removing the other registration";
    }
};

TEST_P(ForeignRegistration, TheScriptsRefuseAndChangeNothing) {
    const std::wstring registered = Registration();
    ASSERT_NE(registered.find(L"QuarnelScheduleMgr.dll"), std::wstring::npos) << Narrow(registered);
    for (const std::wstring& prompt : {kSystem32, kSysWow64}) {
        for (const wchar_t* script : {L"install.cmd", L"uninstall.cmd"}) {
            const ProgramResult refused = Cmd(kRelease, script, prompt);
            SCOPED_TRACE(Narrow(prompt + script) + ":\n" + refused.output);
            EXPECT_EQ(refused.exitCode, 1u);
            const std::string said = Narrow(script) + ": " + GetParam().said;
            const std::string remedy = script == std::wstring(L"install.cmd") ? GetParam().installRemedy : GetParam().uninstallRemedy;
            EXPECT_TRUE(Contains(refused.output, said + remedy)) << "expected:\n" << said << remedy;
            EXPECT_TRUE(Contains(refused.output, "Nothing was changed.\n"));
            EXPECT_FALSE(Contains(refused.output, "Step 1")) << "a step ran";
            EXPECT_EQ(Registration(), registered);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registrations, ForeignRegistration,
    testing::Values(
        Foreign{"WindowsInstallerPackage", kSystem32 + L"msiexec.exe /i " + kPackage + L" /qn",
                kSystem32 + L"msiexec.exe /x " + kPackage + L" /qn",
                "QuarnelScheduleMgr " QSM_VERSION " is installed by its Windows Installer package (Settings, Apps lists it as "
                "\"QuarnelScheduleMgr\").\n",
                "To use this folder instead, remove that package in Settings, Apps first, then run install.cmd again.\n",
                "Remove it in Settings, Apps: uninstall.cmd removes only what the install.cmd of its own folder registered.\n"},
        Foreign{"OtherFolder32Bit", kSysWow64 + L"regsvr32.exe /s " + kOther + L"x86\\QuarnelScheduleMgr.dll",
                kSysWow64 + L"regsvr32.exe /s /u " + kOther + L"x86\\QuarnelScheduleMgr.dll",
                "QuarnelScheduleMgr is registered for 32-bit programs from another folder: " + Narrow(kOther) +
                    "x86\\QuarnelScheduleMgr.dll.\n",
                "To use this folder instead, run " + Narrow(kOther) + "uninstall.cmd first, then install.cmd again.\n",
                "To remove it, run " + Narrow(kOther) + "uninstall.cmd: uninstall.cmd removes only what the install.cmd of "
                "its own folder registered.\n"},
        Foreign{"OtherFolder64Bit", kSystem32 + L"regsvr32.exe /s " + kOther + L"x64\\QuarnelScheduleMgr.dll",
                kSystem32 + L"regsvr32.exe /s /u " + kOther + L"x64\\QuarnelScheduleMgr.dll",
                "QuarnelScheduleMgr is registered for 64-bit programs from another folder: " + Narrow(kOther) +
                    "x64\\QuarnelScheduleMgr.dll.\n",
                "To use this folder instead, run " + Narrow(kOther) + "uninstall.cmd first, then install.cmd again.\n",
                "To remove it, run " + Narrow(kOther) + "uninstall.cmd: uninstall.cmd removes only what the install.cmd of "
                "its own folder registered.\n"}),
    [](const testing::TestParamInfo<Foreign>& info) { return std::string(info.param.name); });

// A broken copy: install.cmd stops at the step that fails, names it and exits with 1; what an
// earlier step registered stays. uninstall.cmd then tries every step, names the one that fails
// and exits with 1, having removed what it could.
struct Broken {
    const char* name;
    const std::wstring* folder;
    std::string installSaid;    // what install.cmd says about its failed step
    bool x86Registered;         // whether install.cmd's step 1 registered the 32-bit module
    std::string uninstallSaid;  // what uninstall.cmd says about its steps
};

void PrintTo(const Broken& broken, std::ostream* out) { *out << broken.name; }

class BrokenCopy : public testing::TestWithParam<Broken> {
protected:
    void TearDown() override {
        Start(kSysWow64 + L"regsvr32.exe /s /u \"" + *GetParam().folder + L"x86\\QuarnelScheduleMgr.dll\"");
        EXPECT_EQ(ServerKeysLeft(), "") << "after removing what the broken install registered";
    }
};

TEST_P(BrokenCopy, TheScriptsNameTheFailedStepAndExitNonZero) {
    const Broken& broken = GetParam();
    const ProgramResult install = Cmd(*broken.folder, L"install.cmd");
    EXPECT_EQ(install.exitCode, 1u) << install.output;
    EXPECT_TRUE(Contains(install.output, broken.installSaid)) << "expected:\n" << broken.installSaid << "\ngot:\n" << install.output;
    EXPECT_FALSE(Contains(install.output, "QuarnelScheduleMgr is installed")) << install.output;
    EXPECT_EQ(KeyExists(kClassKey + L"\\InprocServer32", KEY_WOW64_32KEY), broken.x86Registered);
    EXPECT_FALSE(KeyExists(kClassKey + L"\\InprocServer32", KEY_WOW64_64KEY)) << "no 64-bit module registered";

    const ProgramResult uninstall = Cmd(*broken.folder, L"uninstall.cmd");
    EXPECT_EQ(uninstall.exitCode, 1u) << uninstall.output;
    EXPECT_TRUE(Contains(uninstall.output, broken.uninstallSaid))
        << "expected:\n" << broken.uninstallSaid << "\ngot:\n" << uninstall.output;
    EXPECT_TRUE(Contains(uninstall.output, "uninstall.cmd: QuarnelScheduleMgr is not completely removed")) << uninstall.output;
    EXPECT_EQ(ServerKeysLeft(), "") << "the steps that could run removed everything:\n" << uninstall.output;
}

INSTANTIATE_TEST_SUITE_P(
    Copies, BrokenCopy,
    testing::Values(
        Broken{"MissingX64", &kMissingX64,
               "install.cmd: step 2 of 2 failed: \"" + Narrow(kMissingX64) + "x64\\QuarnelScheduleMgr.dll\" is missing.\n",
               true,
               "uninstall.cmd: step 1 of 2 failed: \"" + Narrow(kMissingX64) + "x64\\QuarnelScheduleMgr.dll\" is missing.\n"
               "Step 2 of 2: unregistering x86\\QuarnelScheduleMgr.dll for 32-bit programs\nStep 2 of 2 done.\n"},
        Broken{"DamagedX86", &kDamagedX86,
               "install.cmd: step 1 of 2 failed: \"C:\\windows\\SysWOW64\\regsvr32.exe\" /s \"" + Narrow(kDamagedX86) +
                   "x86\\QuarnelScheduleMgr.dll\" exited with 3: the module cannot be loaded",
               false,
               "Step 1 of 2 done.\nStep 2 of 2: unregistering x86\\QuarnelScheduleMgr.dll for 32-bit programs\n"
               "uninstall.cmd: step 2 of 2 failed: \"C:\\windows\\SysWOW64\\regsvr32.exe\" /s /u \"" + Narrow(kDamagedX86) +
                   "x86\\QuarnelScheduleMgr.dll\" exited with 3: the module cannot be loaded"}),
    [](const testing::TestParamInfo<Broken>& info) { return std::string(info.param.name); });

// The scripts against a stand-in Windows folder (C:\standin as SystemRoot, through as.cmd),
// whose regsvr32, net and reg only say how they were started: which regsvr32 each prompt makes
// them run (Wine's real Sysnative cannot tell, since its 32-bit regsvr32 hands a 64-bit module
// on to the 64-bit one), and that the "not elevated" warning shows in a plain prompt only.
struct Prompt {
    const char* name;
    std::wstring cmd;           // the prompt's cmd.exe
    const wchar_t* windows;     // as.cmd's WINDOWS: "32-bit" for 32-bit Windows
    std::vector<std::string> install, uninstall;  // what each script runs and says, in order
};

void PrintTo(const Prompt& prompt, std::ostream* out) { *out << prompt.name; }

class StandInWindows : public testing::TestWithParam<Prompt> {
protected:
    ProgramResult Run(const wchar_t* elevated, const wchar_t* script) {
        return Start(GetParam().cmd + L" /c C:\\standin\\as.cmd " + elevated + L" " + GetParam().windows + L" \"" + kRelease +
                     script + L"\"");
    }
};

// The lines in their order, each found after the one before.
void ExpectInOrder(const std::string& output, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = output.find(line, at);
        ASSERT_NE(found, std::string::npos) << "expected, after what came before:\n" << line << "\ngot:\n" << output;
        at = found + line.size();
    }
}

TEST_P(StandInWindows, TheScriptsRunThePromptsRegsvr32AndWarnOnlyWhenNotElevated) {
    const std::string warning = "this prompt is not elevated";
    for (const wchar_t* elevated : {L"yes", L"no"}) {
        const ProgramResult install = Run(elevated, L"install.cmd");
        SCOPED_TRACE(std::string("install.cmd, elevated: ") + Narrow(elevated) + "\n" + install.output);
        EXPECT_EQ(install.exitCode, 0u);
        ExpectInOrder(install.output, GetParam().install);
        EXPECT_EQ(Contains(install.output, "install.cmd: " + warning), elevated == std::wstring(L"no"));
    }
    const ProgramResult uninstall = Run(L"no", L"uninstall.cmd");
    SCOPED_TRACE("uninstall.cmd, not elevated:\n" + uninstall.output);
    EXPECT_EQ(uninstall.exitCode, 0u);
    ExpectInOrder(uninstall.output, GetParam().uninstall);
    EXPECT_TRUE(Contains(uninstall.output, "uninstall.cmd: " + warning));
    EXPECT_EQ(ServerKeysLeft(), "") << "the stand-ins registered nothing";
}

// What a script runs for a module: "ran: " and the stand-in's command line.
std::string Ran(const char* program, const char* options, const char* folder) {
    return std::string("ran: \"C:\\standin\\") + program + "\" " + options + " \"" + Narrow(kRelease) + folder +
           "\\QuarnelScheduleMgr.dll\"\n";
}
std::string Hint(const char* folder) {
    return std::string("  \"C:\\standin\\") + folder + "\\cscript.exe\" \"" + Narrow(kRelease) + "examples\\tour.vbs\"\n";
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, StandInWindows,
    testing::Values(
        Prompt{"SixtyFourBitPrompt", kSystem32 + L"cmd.exe", L"64-bit",
               {Ran("SysWOW64\\regsvr32.exe", "/s", "x86"), Ran("System32\\regsvr32.exe", "/s", "x64"), Hint("System32"),
                Hint("SysWOW64")},
               {Ran("System32\\regsvr32.exe", "/s /u", "x64"), Ran("SysWOW64\\regsvr32.exe", "/s /u", "x86")}},
        Prompt{"ThirtyTwoBitPromptOn64BitWindows", kSysWow64 + L"cmd.exe", L"64-bit",
               {Ran("SysWOW64\\regsvr32.exe", "/s", "x86"), Ran("Sysnative\\regsvr32.exe", "/s", "x64"), Hint("Sysnative"),
                Hint("SysWOW64")},
               {Ran("Sysnative\\regsvr32.exe", "/s /u", "x64"), Ran("SysWOW64\\regsvr32.exe", "/s /u", "x86")}},
        Prompt{"ThirtyTwoBitWindows", kSysWow64 + L"cmd.exe", L"32-bit",
               {"Step 1 of 1: registering", Ran("System32\\regsvr32.exe", "/s", "x86"), Hint("System32")},
               {"Step 1 of 1: unregistering", Ran("System32\\regsvr32.exe", "/s /u", "x86")}}),
    [](const testing::TestParamInfo<Prompt>& info) { return std::string(info.param.name); });

}  // namespace

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
