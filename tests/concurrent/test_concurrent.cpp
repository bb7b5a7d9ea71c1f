// Many clients at once on one store: client processes of both widths, in single-threaded
// apartments and in the multithreaded one, create, edit, save, list, read and delete tasks of
// a few shared names at the same time, in the 64-bit prefix where both modules are registered
// side by side. Nobody may crash or hang, every failure must be one the reference documents
// for its member, every list element must be a task name, every text read back and every
// stored text must be one some client wrote, and nothing may be left afterwards.
//   concurrent_tests MODULE32 MODULE64 CLIENT32 CLIENT64   (Windows paths)
#include <windows.h>
#include <mstask.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/concurrent/shared_names.h"
#include "tests/support/narrow.h"
#include "tests/support/prefix_programs.h"
#include "tests/support/stored_tasks.h"

using Microsoft::WRL::ComPtr;
using qsm::support::ProgramResult;
using qsm::support::Start;

namespace {

std::wstring g_module32, g_module64, g_client32, g_client64;

// Each client's bounds: it stops at whichever comes first.
constexpr int kSeconds = 20;
constexpr long kCallsPerThread = 3000;
// Fewer calls than this in all, or fewer successful lists, deletes, creations or saves, and
// the run proved nothing.
constexpr long kFewestCalls = 1000;
constexpr long kFewestSuccesses = 20;

// The failures docs/reference.md documents for each member the clients call (the connection
// failures for every member that connects). A Job's gets and puts work on the task in memory
// and document none that can happen here.
const std::vector<HRESULT> kConnection = {HRESULT(0x80070035), HRESULT(0x8004092F), HRESULT(0x80041315)};
const std::map<std::string, std::vector<HRESULT>> kDocumented = {
    {"AddTask", {HRESULT(0x80070050), HRESULT(0x8007007B), HRESULT(0x800700CE)}},
    {"AddTaskEx", {HRESULT(0x80070050), HRESULT(0x8007007B), HRESULT(0x800700CE), HRESULT(0x80070057),
                   HRESULT(0x80070005)}},
    {"EditTask", {HRESULT(0x80070002), HRESULT(0x8007007B), HRESULT(0x800700CE)}},
    {"Job", {HRESULT(0x80070002), HRESULT(0x8007007B), HRESULT(0x800700CE)}},
    {"DeleteTask", {HRESULT(0x80070002), HRESULT(0x8007007B), HRESULT(0x800700CE)}},
    {"GetTasks", {}},
    {"SaveTask", {}},
    {"get_ApplicationName", {}}, {"get_Parameters", {}}, {"get_Comment", {}},
    {"put_ApplicationName", {}}, {"put_Parameters", {}}, {"put_Comment", {}},
};
// Members that connect to the Task Scheduler (SaveTask and a Job's members do not).
const std::set<std::string> kConnecting = {"AddTask", "AddTaskEx", "EditTask", "Job", "DeleteTask", "GetTasks"};

bool Documented(const std::string& member, HRESULT code) {
    const auto found = kDocumented.find(member);
    if (found == kDocumented.end()) return false;
    for (HRESULT c : found->second)
        if (c == code) return true;
    if (kConnecting.count(member))
        for (HRESULT c : kConnection)
            if (c == code) return true;
    return false;
}

struct Client {
    const char* label;
    const std::wstring* program;
    const char* apartment;
    int threads;
    ProgramResult result;
};

// What all clients printed together.
struct Report {
    std::map<std::string, long> calls, successes;
    std::map<std::pair<std::string, std::string>, long> failures;  // member, code
    std::set<std::string> written, read;
    std::vector<std::string> errors;
};

void Parse(const std::string& output, Report& report) {
    std::istringstream lines(output);
    std::map<std::string, long> failed;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 2 || line[1] != ' ') continue;
        const std::string rest = line.substr(2);
        std::istringstream fields(rest);
        std::string member, code;
        long n = 0;
        switch (line[0]) {
        case 'C': fields >> member >> n; report.calls[member] += n; report.successes[member] += n; break;
        case 'F': fields >> member >> code >> n; report.failures[{member, code}] += n; report.successes[member] -= n; break;
        case 'W': report.written.insert(rest); break;
        case 'R': report.read.insert(rest); break;
        case 'E': report.errors.push_back(rest); break;
        }
    }
}

std::string TextOf(ITask* task, HRESULT (STDMETHODCALLTYPE ITask::*read)(LPWSTR*)) {
    LPWSTR text = nullptr;
    if (FAILED((task->*read)(&text))) return "<unreadable>";
    const std::string narrow = Narrow(text ? text : L"");
    CoTaskMemFree(text);
    return narrow;
}

class ManyClients : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Start(L"C:\\windows\\syswow64\\regsvr32.exe /s \"" + g_module32 + L"\"").exitCode, 0u);
        ASSERT_EQ(Start(L"C:\\windows\\system32\\regsvr32.exe /s \"" + g_module64 + L"\"").exitCode, 0u);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                   reinterpret_cast<void**>(platform.GetAddressOf())), S_OK);
        RemoveShared();  // what an interrupted run left
    }
    void TearDown() override {
        RemoveShared();
        platform.Reset();
        CoUninitialize();
    }

    void RemoveShared() {
        for (const std::wstring& name : kSharedNames) DeleteStoredTask(platform.Get(), name.c_str());
    }

    // The shared names the store holds, with their stored texts.
    std::map<std::wstring, std::vector<std::string>> Stored() {
        std::map<std::wstring, std::vector<std::string>> stored;
        for (const std::wstring& name : kSharedNames) {
            ComPtr<ITask> task;
            if (FAILED(platform->Activate(name.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(task.GetAddressOf()))))
                continue;
            stored[name] = {TextOf(task.Get(), &ITask::GetApplicationName), TextOf(task.Get(), &ITask::GetParameters),
                            TextOf(task.Get(), &ITask::GetComment)};
        }
        return stored;
    }

    ComPtr<ITaskScheduler> platform;
};

TEST_F(ManyClients, OfBothWidthsOnSharedNamesKeepTheStoreWhole) {
    Client clients[] = {{"32-bit, 2 single-threaded apartments", &g_client32, "sta", 2, {}},
                        {"32-bit, 3 threads in the multithreaded apartment", &g_client32, "mta", 3, {}},
                        {"64-bit, 2 single-threaded apartments", &g_client64, "sta", 2, {}},
                        {"64-bit, 3 threads in the multithreaded apartment", &g_client64, "mta", 3, {}}};
    const DWORD began = GetTickCount();
    std::vector<std::thread> running;
    for (size_t i = 0; i < std::size(clients); ++i) {
        running.emplace_back([&client = clients[i], i] {
            client.result = Start(L"\"" + *client.program + L"\" " + std::to_wstring(i) + L" " +
                                  std::wstring(client.apartment, client.apartment + 3) + L" " +
                                  std::to_wstring(client.threads) + L" " + std::to_wstring(kSeconds) + L" " +
                                  std::to_wstring(kCallsPerThread));
        });
    }
    for (auto& t : running) t.join();
    const DWORD took = GetTickCount() - began;

    Report report;
    int threads = 0;
    for (const Client& client : clients) {
        SCOPED_TRACE(client.label);
        threads += client.threads;
        const std::string& out = client.result.output;
        // A crash ends the process with its exception code, a hang is ended by Start after two
        // minutes; either leaves no closing line.
        EXPECT_EQ(client.result.exitCode, 0u) << "the client crashed or hung; it printed:\n" << out.substr(0, 2000);
        EXPECT_TRUE(out.size() >= 4 && out.compare(out.size() - 4, 4, "END\n") == 0)
            << "the client did not finish; it printed:\n" << out.substr(0, 2000);
        Parse(out, report);
    }
    for (const std::string& error : report.errors) ADD_FAILURE() << error;

    long calls = 0;
    for (const auto& [member, n] : report.calls) calls += n;
    for (const auto& [key, n] : report.failures) {
        const HRESULT code = HRESULT(std::stoul(key.second, nullptr, 16));
        EXPECT_TRUE(Documented(key.first, code)) << key.first << " failed " << n << " times with " << key.second
                                                 << ", which its entry in the reference does not name";
    }
    EXPECT_GE(calls, kFewestCalls) << "too few calls to prove anything";
    for (const char* member : {"GetTasks", "DeleteTask", "AddTaskEx", "SaveTask", "EditTask"})
        EXPECT_GE(report.successes[member], kFewestSuccesses) << member << " succeeded too rarely";

    // Every text read back, and every text stored at the end, is one a client wrote; a task
    // made by AddTask, or by AddTaskEx for its comment, holds the empty text.
    std::set<std::string> known = report.written;
    known.insert("");
    for (const std::string& text : report.read) EXPECT_TRUE(known.count(text)) << "read back, never written: " << text;
    const auto stored = Stored();
    for (const auto& [name, texts] : stored)
        for (const std::string& text : texts)
            EXPECT_TRUE(known.count(text)) << Narrow(name) << " holds a text never written: " << text;

    RemoveShared();
    EXPECT_TRUE(Stored().empty()) << "a shared task could not be removed";

    std::printf("many clients: %zu processes, %d threads, %ld calls in %lu ms over %d names; %zu texts written, "
                "%zu read back; %zu tasks stored at the end\n",
                std::size(clients), threads, calls, static_cast<unsigned long>(took), kSharedNameCount,
                report.written.size(), report.read.size(), stored.size());
    for (const auto& [member, n] : report.calls)
        std::printf("  %-20s %6ld calls, %6ld succeeded\n", member.c_str(), n, report.successes[member]);
    for (const auto& [key, n] : report.failures)
        std::printf("  failed: %-20s %s x %ld\n", key.first.c_str(), key.second.c_str(), n);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: concurrent_tests MODULE32 MODULE64 CLIENT32 CLIENT64\n");
        return 2;
    }
    g_module32 = argv[1];
    g_module64 = argv[2];
    g_client32 = argv[3];
    g_client64 = argv[4];
    return RUN_ALL_TESTS();
}
