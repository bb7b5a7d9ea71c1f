// The task name classes of the bad-input sweep against Wine's real Task Scheduler, through
// the registered module and late-bound as a script calls it: names with path separators,
// "..", ":", device names, the empty name and names too long for the platform's path. Every answer must be a
// clear one, nothing may be written outside the Tasks folder, and no task is left behind.
#include <windows.h>
#include <mstask.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "tests/support/com_test.h"
#include "tests/support/narrow.h"
#include "tests/support/stored_tasks.h"
#include "tests/sweep/late_bound.h"

using Microsoft::WRL::ComPtr;
using namespace sweep;

namespace {

constexpr wchar_t kPrefix[] = L"sweep_wine";
constexpr HRESULT kNameTooLong = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
constexpr HRESULT kInvalidName = HRESULT_FROM_WIN32(ERROR_INVALID_NAME);

std::wstring Upper(std::wstring s) {
    for (wchar_t& c : s) c = towupper(c);
    return s;
}

std::wstring WindowsFolder() {
    wchar_t folder[MAX_PATH];
    GetWindowsDirectoryW(folder, MAX_PATH);
    return folder;
}

// Every file on the system drive outside the Tasks folder whose name carries the prefix: where
// a task of this program would have landed had its name led out of the folder. (Other tests
// run at the same time, so job files of other names are not looked at.)
void Collect(const std::wstring& folder, const std::wstring& tasks, std::set<std::wstring>& found, int depth = 0) {
    if (depth > 12) return;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (Upper(path) == tasks) continue;
        const std::wstring upper = Upper(name);
        if (upper.find(Upper(kPrefix)) != std::wstring::npos) found.insert(path);
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            Collect(path, tasks, found, depth + 1);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

std::set<std::wstring> FilesOutsideTasks() {
    std::set<std::wstring> found;
    const std::wstring windows = WindowsFolder();
    Collect(windows.substr(0, 2), Upper(windows + L"\\Tasks"), found);
    return found;
}

// The files of the Tasks folder that carry the prefix.
std::vector<std::wstring> OwnTaskFiles() {
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((WindowsFolder() + L"\\Tasks\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        if (Upper(data.cFileName).find(Upper(kPrefix)) != std::wstring::npos) files.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return files;
}

// Device names, also behind a ':' (the platform reads a device name up to the first '.' or ':').
const std::wstring kDeviceNames[] = {L"CON", L"NUL", L"AUX", L"PRN", L"COM1", L"LPT1", L"CONIN$", L"con.job",
                                     L"CON:", L"NUL:", L"AUX:x", L"con:x", L"PRN :"};

std::vector<std::wstring> Names() {
    const std::wstring p = kPrefix;
    std::vector<std::wstring> names = {
        p + L"\\x", p + L"/x", L"..", L"..\\" + p, L"..\\..\\" + p, p + L":x", L"C:" + p, L"C:\\" + p,
        L"\\\\host\\share\\" + p,
    };
    names.insert(names.end(), std::begin(kDeviceNames), std::end(kDeviceNames));
    // The empty name would be the nameless file ".job"; COM0 and LPT0 are no devices, and the
    // platform stores tasks under them.
    names.insert(names.end(), {L"", L"COM0", L"LPT0"});
    // Long names: 238 fits the platform's path; from 239 on the job file would not fit.
    for (size_t length : {238u, 239u, 244u, 248u, 256u, 300u})
        names.push_back(p + L"_" + std::wstring(length - p.size() - 1, L'n'));
    return names;
}

// What a call on an opened Job stands under, in place of a name.
constexpr wchar_t kOpenedJob[] = L"(the opened Job)";

// The server's answer for a name before the platform sees it (0: the name goes on). A path
// separator would make the platform look outside the Tasks folder, a device name would open
// the device (the console, a serial port, the printer), and a job file path beyond MAX_PATH
// overflows the platform's buffer.
HRESULT RefusalOf(const std::wstring& name) {
    if (name == kOpenedJob) return S_OK;
    if (name.empty()) return kInvalidName;
    if (name.size() > 238) return kNameTooLong;
    if (name.find_first_of(L"\\/") != std::wstring::npos) return kInvalidName;
    for (const std::wstring& device : kDeviceNames)
        if (name == device) return kInvalidName;
    return S_OK;
}

Member Method(const std::wstring& iface, const std::wstring& name, MEMBERID id, size_t inputs, bool retval,
               INVOKEKIND kind = INVOKE_FUNC) {
    Member member{iface, name, id, kind, {}, retval};
    for (size_t i = 0; i < inputs; ++i) member.params.push_back({L"", ParamKind::Text, false});
    return member;
}

struct Tally {
    int calls = 0, clear = 0, refused = 0, stored = 0;
};

class SweepOnWine : public ComTest {
protected:
    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_JobScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(scheduler.GetAddressOf())), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                   reinterpret_cast<void**>(platform.GetAddressOf())), S_OK);
    }
    void TearDown() override {
        // Whatever a call stored under a name of this program goes, by the platform's own hand.
        for (const std::wstring& file : OwnTaskFiles()) {
            std::wstring name = file.size() > 4 ? file.substr(0, file.size() - 4) : file;
            DeleteStoredTask(platform.Get(), name.c_str());
        }
        scheduler.Reset();
        platform.Reset();
    }

    // One late-bound call; the answer must be clear. Gives the member's own code, S_OK for a
    // success, or the dispatch layer's refusal.
    HRESULT Invoke(IDispatch* object, const Member& member, Call& call, const std::wstring& name) {
        const HRESULT hr = call.Invoke(object, member);
        if (getenv("SWEEP_LOG"))
            printf("%s(%s) -> 0x%08lX 0x%08lX\n", Narrow(member.Label()).c_str(), Narrow(name).c_str(), ULONG(hr),
                   ULONG(call.exception.scode));
        ++tally.calls;
        EXPECT_TRUE(IsClearDispatchAnswer(hr))
            << Narrow(member.Label()) << "(" << Narrow(name) << ") answered 0x" << std::hex << ULONG(hr);
        if (IsClearDispatchAnswer(hr)) ++tally.clear;
        const HRESULT refusal = RefusalOf(name);
        if (hr == DISP_E_EXCEPTION) {
            EXPECT_TRUE(FAILED(call.exception.scode));
            if (refusal != S_OK) {
                EXPECT_EQ(ULONG(call.exception.scode), ULONG(refusal)) << Narrow(member.Label());
                ++tally.refused;
            }
            return call.exception.scode;
        }
        if (refusal != S_OK) ADD_FAILURE() << Narrow(member.Label()) << " let the name reach the platform";
        return hr;
    }

    HRESULT ByName(const Member& member, const std::wstring& name, VARIANT* result = nullptr) {
        Call call;
        call.Add(Text(name));
        const HRESULT hr = Invoke(scheduler.Get(), member, call, name);
        if (result) {
            *result = call.result;
            VariantInit(&call.result);
        }
        return hr;
    }

    ComPtr<IDispatch> scheduler;
    ComPtr<ITaskScheduler> platform;
    Tally tally;
};

TEST_F(SweepOnWine, TaskNamesThatLeaveTheFolderNameADeviceOrOverflowThePath) {
    const Member addTask = Method(L"IJobScheduler", L"AddTask", 3, 1, false);
    const Member editTask = Method(L"IJobScheduler", L"EditTask", 5, 1, true);
    const Member jobGet = Method(L"IJobScheduler", L"Job", 2, 1, true, INVOKE_PROPERTYGET);
    const Member deleteTask = Method(L"IJobScheduler", L"DeleteTask", 6, 1, true);
    const Member startTask = Method(L"IJobScheduler", L"StartTask", 8, 1, true);
    const Member stopTask = Method(L"IJobScheduler", L"StopTask", 9, 1, true);
    Member addTaskEx = Method(L"IJobScheduler", L"AddTaskEx", 4, 0, false);
    Member permissions = Method(L"IJob", L"GetPermissions", 20, 0, true);
    permissions.params.push_back({L"varNumPermissions", ParamKind::Out, false});

    const std::set<std::wstring> before = FilesOutsideTasks();
    for (const std::wstring& name : Names()) {
        SCOPED_TRACE(Narrow(name));
        const HRESULT added = ByName(addTask, name);
        const bool stored = SUCCEEDED(added);
        tally.stored += stored;
        for (const Member* open : {&editTask, &jobGet}) {
            VARIANT job;
            VariantInit(&job);
            const HRESULT hr = ByName(*open, name, &job);
            EXPECT_EQ(SUCCEEDED(hr), stored) << Narrow(open->Label()) << " 0x" << std::hex << ULONG(hr);
            if (SUCCEEDED(hr) && V_VT(&job) == VT_DISPATCH) {
                // A stored task whose file name is not a plain name in the Tasks folder has
                // its permissions refused rather than read.
                Call call;
                call.AddReference(Number(-1));
                const HRESULT read = Invoke(V_DISPATCH(&job), permissions, call, kOpenedJob);
                EXPECT_TRUE(SUCCEEDED(read) || read == E_INVALIDARG || HRESULT_FACILITY(read) == 4)
                    << "permissions 0x" << std::hex << ULONG(read);
            }
            VariantClear(&job);
        }
        ByName(startTask, name);
        ByName(stopTask, name);
        const HRESULT deleted = ByName(deleteTask, name);
        if (stored) {
            EXPECT_EQ(ULONG(deleted), ULONG(S_OK)) << "the stored task could not be deleted";
        }

        // The one-call creation, once more with the name, then removed again.
        Call call;
        for (VARIANT v : {Text(name), Text(L"C:\\windows\\system32\\winver.exe"), Omitted(), OfType(VT_EMPTY),
                          OfType(VT_EMPTY), Number(RUN_ONCE), Text(L"10:00"), Text(L"1/1/2035"), Omitted(),
                          Omitted()})
            call.Add(v);
        if (SUCCEEDED(Invoke(scheduler.Get(), addTaskEx, call, name))) {
            EXPECT_EQ(ULONG(ByName(deleteTask, name)), ULONG(S_OK));
        }
    }
    const std::set<std::wstring> after = FilesOutsideTasks();
    for (const std::wstring& file : after)
        EXPECT_TRUE(before.count(file)) << "written outside the Tasks folder: " << Narrow(file);
    EXPECT_TRUE(OwnTaskFiles().empty()) << "a task was left behind: " << Narrow(OwnTaskFiles().front());
    printf("bad-input sweep (Wine's Task Scheduler): %d late-bound calls over %zu names, %d clear answers;"
           " %d names stored and deleted again; %d calls refused the name before the platform saw it\n",
           tally.calls, Names().size(), tally.clear, tally.stored, tally.refused);
}

// COM9 as a device of this program's own: a pipe it listens on, so that an open of the
// device by the platform shows as a client connecting to the pipe.
class WatchedDevice {
public:
    static constexpr wchar_t kName[] = L"COM9";
    static constexpr wchar_t kTarget[] = L"\\Device\\NamedPipe\\qsm_sweep_watched_com9";

    WatchedDevice()
        : pipe_(CreateNamedPipeW(L"\\\\.\\pipe\\qsm_sweep_watched_com9", PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr)),
          defined_(DefineDosDeviceW(DDD_RAW_TARGET_PATH, kName, kTarget)) {
        listening_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        Listen();
    }
    ~WatchedDevice() {
        if (defined_)
            DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, kName, kTarget);
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
        if (listening_.hEvent) CloseHandle(listening_.hEvent);
    }
    WatchedDevice(const WatchedDevice&) = delete;
    WatchedDevice& operator=(const WatchedDevice&) = delete;

    bool Ready() const { return pipe_ != INVALID_HANDLE_VALUE && defined_ && listening_.hEvent; }

    // Whether the device was opened since the last question; it is watched again after one.
    bool Opened() {
        if (WaitForSingleObject(listening_.hEvent, 0) != WAIT_OBJECT_0) return false;
        DisconnectNamedPipe(pipe_);
        Listen();
        return true;
    }

private:
    void Listen() {
        ResetEvent(listening_.hEvent);
        if (!ConnectNamedPipe(pipe_, &listening_) && GetLastError() == ERROR_PIPE_CONNECTED) SetEvent(listening_.hEvent);
    }

    HANDLE pipe_;
    BOOL defined_;
    OVERLAPPED listening_{};
};

// Every member that takes a task name refuses a device name behind a ':' before the platform
// sees it: the device is never opened (the platform would open it, and DeleteTask for deletion)
// and the caller gets ERROR_INVALID_NAME with its error object.
TEST_F(SweepOnWine, DeviceNamesBehindAColonOpenNoDevice) {
    WatchedDevice device;
    ASSERT_TRUE(device.Ready()) << "COM9 could not be defined as a watched pipe";
    // The watch itself: the platform's path of such a job file reaches the device.
    HANDLE opened = CreateFileW((WindowsFolder() + L"\\Tasks\\COM9:.job").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(opened, INVALID_HANDLE_VALUE) << "the watched device cannot be opened: " << GetLastError();
    CloseHandle(opened);
    ASSERT_TRUE(device.Opened()) << "an open of the watched device goes unseen";

    const Member byName[] = {Method(L"IJobScheduler", L"AddTask", 3, 1, false),
                             Method(L"IJobScheduler", L"EditTask", 5, 1, true),
                             Method(L"IJobScheduler", L"Job", 2, 1, true, INVOKE_PROPERTYGET),
                             Method(L"IJobScheduler", L"StartTask", 8, 1, true),
                             Method(L"IJobScheduler", L"StopTask", 9, 1, true),
                             Method(L"IJobScheduler", L"DeleteTask", 6, 1, true)};
    const Member addTaskEx = Method(L"IJobScheduler", L"AddTaskEx", 4, 0, false);
    for (const wchar_t* name : {L"COM9:", L"com9:x", L"COM9 :", L"COM9::$DATA", L"COM9:.job"}) {
        SCOPED_TRACE(Narrow(name));
        auto expectRefused = [&](const Member& member, Call& call) {
            EXPECT_EQ(ULONG(call.Invoke(scheduler.Get(), member)), ULONG(DISP_E_EXCEPTION)) << Narrow(member.Label());
            EXPECT_EQ(ULONG(call.exception.scode), ULONG(kInvalidName)) << Narrow(member.Label());
            EXPECT_NE(call.exception.bstrDescription, nullptr) << Narrow(member.Label()) << " has no error object";
            EXPECT_FALSE(device.Opened()) << Narrow(member.Label()) << " opened the device";
            ++tally.refused;
        };
        for (const Member& member : byName) {
            Call call;
            call.Add(Text(name));
            expectRefused(member, call);
        }
        Call call;
        for (VARIANT v : {Text(name), Text(L"C:\\windows\\system32\\winver.exe"), Omitted(), OfType(VT_EMPTY),
                          OfType(VT_EMPTY), Number(RUN_ONCE), Text(L"10:00"), Text(L"1/1/2035"), Omitted(), Omitted()})
            call.Add(v);
        expectRefused(addTaskEx, call);
    }
    printf("bad-input sweep (Wine's Task Scheduler): %d calls with the name of a watched device behind a ':'\n",
           tally.refused);
}

// JScript calls a property with an argument as a method alone (`s.Job(name)`,
// `job.Schedule(n)`): it gets what the property get answers, the member's own failure with its
// error object included.
TEST_F(SweepOnWine, PropertiesWithAnArgumentCalledAsAMethodAlone) {
    const std::wstring stored = std::wstring(kPrefix) + L"_method_alone";
    const Member addTask = Method(L"IJobScheduler", L"AddTask", 3, 1, false);
    const Member deleteTask = Method(L"IJobScheduler", L"DeleteTask", 6, 1, true);
    const Member jobGet = Method(L"IJobScheduler", L"Job", 2, 1, true, INVOKE_PROPERTYGET);
    Member scheduleGet = Method(L"IJob", L"Schedule", 1, 0, true, INVOKE_PROPERTYGET);
    scheduleGet.params.push_back({L"lScheduleIndex", ParamKind::Number, false});
    ASSERT_EQ(ULONG(ByName(addTask, stored)), ULONG(S_OK));

    struct Case { const wchar_t* name; HRESULT scode; } names[] = {
        {stored.c_str(), S_OK},
        {L"sweep_wine_no_such_task", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {L"CON", kInvalidName},
    };
    ComPtr<IDispatch> job;
    for (const Case& c : names) {
        SCOPED_TRACE(Narrow(c.name));
        Call call;
        call.methodAlone = true;
        call.Add(Text(c.name));
        const HRESULT hr = call.Invoke(scheduler.Get(), jobGet);
        ++tally.calls;
        if (c.scode == S_OK) {
            EXPECT_EQ(ULONG(hr), ULONG(S_OK));
            EXPECT_EQ(V_VT(&call.result), VT_DISPATCH);
            if (V_VT(&call.result) == VT_DISPATCH) job = V_DISPATCH(&call.result);
            continue;
        }
        EXPECT_EQ(ULONG(hr), ULONG(DISP_E_EXCEPTION));
        EXPECT_EQ(ULONG(call.exception.scode), ULONG(c.scode));
        EXPECT_NE(call.exception.bstrDescription, nullptr) << "no error object";
    }
    ASSERT_TRUE(job) << "Job(name) as a method gave no Job";

    // The task's one schedule, and numbers out of range (refused without an error object).
    struct Index { LONG index; HRESULT scode; } indexes[] = {{1, S_OK}, {2, E_INVALIDARG}, {0, E_INVALIDARG}};
    for (const Index& c : indexes) {
        SCOPED_TRACE(c.index);
        Call call;
        call.methodAlone = true;
        call.Add(Number(c.index));
        const HRESULT hr = call.Invoke(job.Get(), scheduleGet);
        ++tally.calls;
        if (c.scode == S_OK) {
            EXPECT_EQ(ULONG(hr), ULONG(S_OK));
            EXPECT_EQ(V_VT(&call.result), VT_DISPATCH);
        } else {
            EXPECT_EQ(ULONG(hr), ULONG(DISP_E_EXCEPTION));
            EXPECT_EQ(ULONG(call.exception.scode), ULONG(c.scode));
        }
    }
    job.Reset();
    EXPECT_EQ(ULONG(ByName(deleteTask, stored)), ULONG(S_OK));
    printf("bad-input sweep (Wine's Task Scheduler): %d calls of a property with an argument as a method alone\n",
           tally.calls);
}

// A script's name variable that was never set arrives as Empty, and a C++ caller's as a null
// string: each is refused as the empty name, with its error object, by every member that takes
// a task name, the one-call creation included; JScript's method call of Job too.
TEST_F(SweepOnWine, AnAbsentTaskNameIsRefusedAsTheEmptyOne) {
    const Member members[] = {Method(L"IJobScheduler", L"AddTask", 3, 1, false),
                              Method(L"IJobScheduler", L"EditTask", 5, 1, true),
                              Method(L"IJobScheduler", L"Job", 2, 1, true, INVOKE_PROPERTYGET),
                              Method(L"IJobScheduler", L"StartTask", 8, 1, true),
                              Method(L"IJobScheduler", L"StopTask", 9, 1, true),
                              Method(L"IJobScheduler", L"DeleteTask", 6, 1, true)};
    const Member addTaskEx = Method(L"IJobScheduler", L"AddTaskEx", 4, 0, false);
    const std::pair<const char*, VARIANT (*)()> absent[] = {{"null string", NullText},
                                                           {"Empty", [] { return OfType(VT_EMPTY); }}};
    for (const auto& [label, make] : absent) {
        SCOPED_TRACE(label);
        for (bool methodAlone : {false, true}) {
            for (const Member& member : members) {
                Call call;
                call.methodAlone = methodAlone;
                call.Add(make());
                EXPECT_EQ(ULONG(Invoke(scheduler.Get(), member, call, L"")), ULONG(kInvalidName))
                    << Narrow(member.Label()) << (methodAlone ? " as a method" : "");
                EXPECT_NE(call.exception.bstrDescription, nullptr) << Narrow(member.Label()) << " has no error object";
            }
        }
        Call call;
        for (VARIANT v : {make(), Text(L"C:\\windows\\system32\\winver.exe"), Omitted(), OfType(VT_EMPTY),
                          OfType(VT_EMPTY), Number(RUN_ONCE), Text(L"10:00"), Text(L"1/1/2035"), Omitted(), Omitted()})
            call.Add(v);
        EXPECT_EQ(ULONG(Invoke(scheduler.Get(), addTaskEx, call, L"")), ULONG(kInvalidName));
    }
    printf("bad-input sweep (Wine's Task Scheduler): %d late-bound calls with an absent task name\n", tally.calls);
}

}  // namespace
