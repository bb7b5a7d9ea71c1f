// The fault matrix: every member of IJobScheduler, IJob and ISchedule runs once with every
// platform call succeeding while the in-memory service records the calls it makes; then it
// runs again once per recorded call, with that one call failing. What the member owes for
// each failed call comes from one table keyed by member and operation, so a call that a
// member starts to make without a row fails here, and so does a row that no call reaches.
// The job file's security calls and the automation runtime's list and error-object calls are
// routed through the same record and failure plan. Every reported failure is run once more
// with the error object's creation failing too: the member's result stays, and no error
// object is left behind. Each member's contract is read as the member states it at its
// boundary: the table's fixed codes must be ones the member names, and a fault inside each of
// its service calls must give what the contract says a fault gives.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstdio>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "job/job_file.h"
#include "scheduler/job_scheduler.h"
#include "server/automation.h"
#include "server/barrier.h"
#include "server/codes.h"
#include "server/failure.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/contract_members.h"
#include "tests/support/in_memory_service.h"
#include "tests/support/error_object.h"
#include "tests/support/narrow.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::Variant;
using qsm::kArrayNotReachable;
using qsm::kRunFailed;
using qsm::support::FaultSite;
using qsm::support::InMemoryService;
using qsm::support::ServiceState;
using qsm::support::StoredTask;

namespace {

constexpr wchar_t kTask[] = L"fault_matrix_task";
constexpr wchar_t kRunning[] = L"fault_matrix_running";
constexpr wchar_t kNewTask[] = L"fault_matrix_new";
constexpr wchar_t kComputer[] = L"fault-matrix-host";
constexpr LONG kUntouchedLong = -7;
constexpr SHORT kUntouchedVariant = 77;  // VT_I2 value the outs carry before the call

// The text a failure of `code` carries: the server's text for it, never empty for a code of
// the Task Scheduler's range.
void ExpectTextOf(const std::wstring& description, DWORD code) {
    EXPECT_EQ(description, SystemText(code));
    if ((code & 0x7FFFFF00u) == 0x00041300u) {
        EXPECT_FALSE(description.empty()) << "no text for the Task Scheduler's 0x" << std::hex << code;
    }
}

// A string argument made by the test itself, past the routed allocation, so that the record
// holds only the member's own strings.
class Arg {
public:
    explicit Arg(const wchar_t* text) : s_(SysAllocString(text)) {}
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg() { SysFreeString(s_); }
    BSTR get() const { return s_; }

private:
    BSTR s_;
};

// ---------------------------------------------------------------------------------------
// The contract a member states at its boundary, read as the member runs: the first boundary
// of a call is the member's own (a member that hands over to another states its contract too).

std::optional<qsm::Contract> g_contract;

void ReadContract(const qsm::Contract& contract) {
    if (!g_contract) g_contract = contract;
}

// ---------------------------------------------------------------------------------------
// The job file's security calls, answered through the in-memory service's record and plan.

ServiceState* g_state = nullptr;

// Routes the calls to one service for the life of a run.
class Routing {
public:
    explicit Routing(ServiceState& state) { g_state = &state; }
    Routing(const Routing&) = delete;
    Routing& operator=(const Routing&) = delete;
    ~Routing() { g_state = nullptr; }
};
constexpr wchar_t kWindowsDirectoryOp[] = L"GetWindowsDirectoryA";
constexpr wchar_t kSecurityInfoOp[] = L"GetNamedSecurityInfoW";
constexpr wchar_t kGetAceOp[] = L"GetAce";
constexpr wchar_t kLookupOp[] = L"LookupAccountSidW";
constexpr ULONG kAclEntries = 2;

bool IsSecurityOp(const std::wstring& op) {
    return op == kWindowsDirectoryOp || op == kSecurityInfoOp || op == kGetAceOp || op == kLookupOp;
}

UINT WINAPI RoutedWindowsDirectory(LPSTR buffer, UINT size) {
    if (auto fail = g_state->Enter(kWindowsDirectoryOp)) {
        SetLastError(DWORD(*fail));
        return 0;
    }
    static constexpr char kFolder[] = "C:\\windows";
    if (size < sizeof(kFolder)) return sizeof(kFolder);
    memcpy(buffer, kFolder, sizeof(kFolder));
    return sizeof(kFolder) - 1;
}

// A list of two entries: everyone may read and execute, the system account has full control.
DWORD WINAPI RoutedSecurityInfo(LPCWSTR path, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL* dacl,
                                PACL*, PSECURITY_DESCRIPTOR* descriptor) {
    if (auto fail = g_state->Enter(kSecurityInfoOp, path ? path : L"(null)")) return DWORD(*fail);
    BYTE everyone[SECURITY_MAX_SID_SIZE], system[SECURITY_MAX_SID_SIZE];
    DWORD everyoneSize = sizeof(everyone), systemSize = sizeof(system);
    if (!CreateWellKnownSid(WinWorldSid, nullptr, everyone, &everyoneSize) ||
        !CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize))
        return ERROR_INVALID_SID;
    const DWORD size = sizeof(ACL) + kAclEntries * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE);
    auto* acl = static_cast<PACL>(LocalAlloc(LPTR, size));
    if (!acl) return ERROR_NOT_ENOUGH_MEMORY;
    InitializeAcl(acl, size, ACL_REVISION);
    AddAccessAllowedAce(acl, ACL_REVISION, 0x001200A9, everyone);
    AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, system);
    *descriptor = acl;
    *dacl = acl;
    return ERROR_SUCCESS;
}

BOOL WINAPI RoutedGetAce(PACL acl, DWORD index, LPVOID* ace) {
    if (auto fail = g_state->Enter(kGetAceOp)) {
        SetLastError(DWORD(*fail));
        return FALSE;
    }
    return GetAce(acl, index, ace);
}

BOOL WINAPI RoutedLookup(LPCWSTR system, PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain,
                         LPDWORD domainSize, PSID_NAME_USE use) {
    if (auto fail = g_state->Enter(kLookupOp)) {
        SetLastError(DWORD(*fail));
        return FALSE;
    }
    return LookupAccountSidW(system, sid, name, nameSize, domain, domainSize, use);
}

constexpr qsm::jobfile::SecurityCalls kRoutedSecurity = {RoutedWindowsDirectory, RoutedSecurityInfo,
                                                         RoutedGetAce, RoutedLookup};

// ---------------------------------------------------------------------------------------
// The COM runtime's calls, answered the same way. A string or list that cannot be made is
// a null pointer, whatever code the plan names. Strings are recorded only while a service is
// installed: the test's own strings outside a run are not the member's.

constexpr wchar_t kCreateArrayOp[] = L"SafeArrayCreate";
constexpr wchar_t kAccessDataOp[] = L"SafeArrayAccessData";
constexpr wchar_t kCreateErrorInfoOp[] = L"CreateErrorInfo";

constexpr wchar_t kAllocStringOp[] = L"SysAllocStringLen";
constexpr wchar_t kProgIdOp[] = L"ProgIDFromCLSID";

BSTR WINAPI RoutedAllocString(const OLECHAR* text, UINT length) {
    if (g_state && g_state->Enter(kAllocStringOp)) return nullptr;
    return SysAllocStringLen(text, length);
}

SAFEARRAY* WINAPI RoutedCreateArray(VARTYPE type, UINT dimensions, SAFEARRAYBOUND* bounds) {
    if (g_state->Enter(kCreateArrayOp)) return nullptr;
    return SafeArrayCreate(type, dimensions, bounds);
}

HRESULT WINAPI RoutedAccessData(SAFEARRAY* array, void** data) {
    if (auto fail = g_state->Enter(kAccessDataOp)) return *fail;
    return SafeArrayAccessData(array, data);
}

// The security sites are failed with plain error numbers; here they stand for a failure.
HRESULT WINAPI RoutedCreateErrorInfo(ICreateErrorInfo** info) {
    if (auto fail = g_state->Enter(kCreateErrorInfoOp)) return FAILED(*fail) ? *fail : HRESULT_FROM_WIN32(*fail);
    return CreateErrorInfo(info);
}

HRESULT WINAPI RoutedProgId(REFCLSID clsid, LPOLESTR* progId) {
    if (auto fail = g_state->Enter(kProgIdOp)) return FAILED(*fail) ? *fail : HRESULT_FROM_WIN32(*fail);
    return ProgIDFromCLSID(clsid, progId);
}

// The calls of the COM runtime and the security calls, which the routed functions answer, as
// against the calls of the task service itself.
bool IsRoutedOp(const std::wstring& op) {
    return IsSecurityOp(op) || op == kCreateArrayOp || op == kAccessDataOp || op == kCreateErrorInfoOp ||
           op == kAllocStringOp || op == kProgIdOp;
}

constexpr qsm::automation::Calls kRoutedAutomation = {RoutedAllocString, RoutedCreateArray, RoutedAccessData,
                                                      RoutedCreateErrorInfo, RoutedProgId};

// ---------------------------------------------------------------------------------------
// The store, and what a run may leave in it.

std::wstring Snapshot(const ServiceState& state) {
    std::wstring text;
    for (const std::wstring& name : state.Names()) {
        const StoredTask& t = *state.Find(name);
        text += name + L"|" + t.application + L"|" + t.parameters + L"|" + t.workingDirectory + L"|" +
                t.comment + L"|" + t.creator + L"|" + (t.hasAccount ? t.account : L"<none>") + L"|" +
                std::to_wstring(t.flags) + L"|" + std::to_wstring(t.maxRunTime) + L"|" +
                std::to_wstring(t.idleWait) + L"/" + std::to_wstring(t.idleDeadline) + L"|" +
                std::to_wstring(t.run.status) + L"/" + std::to_wstring(t.run.exitCode) + L"|";
        for (const TASK_TRIGGER& trigger : t.triggers) {
            const auto* bytes = reinterpret_cast<const BYTE*>(&trigger);
            for (size_t i = 0; i < sizeof(trigger); ++i) text += std::to_wstring(bytes[i]) + L",";
            text += L";";
        }
        text += L"\n";
    }
    return text;
}

void Arrange(ServiceState& state) {
    StoredTask task;
    task.application = L"C:\\tools\\report.exe";
    task.parameters = L"--all";
    task.comment = L"stored";
    task.hasAccount = true;
    task.account = L"fault_matrix_user";
    task.flags = 0x0201;
    task.triggers.push_back(qsm::support::DailyTrigger(2035, 6, 15, 10, 5));
    task.triggers.push_back(qsm::support::DailyTrigger(2035, 7, 1, 22, 45, 3));
    task.run.status = SCHED_S_TASK_READY;
    task.run.exitCode = 3;
    task.run.lastRun = SYSTEMTIME{2031, 3, 4, 13, 8, 0, 0, 0};
    state.Put(kTask, task);

    StoredTask running = task;
    running.run.status = SCHED_S_TASK_RUNNING;
    state.Put(kRunning, running);
}

// ---------------------------------------------------------------------------------------
// Members, their calls and their outs.

// What a member hands back; every out starts with a value the member must not leave there
// by accident.
struct Outs {
    Variant v[3];
    LONG flag = kUntouchedLong;
    Bstr text;
    ComPtr<IJob> job;
    ComPtr<ISchedule> schedule;
    TaskRunType runType = TaskRunType(kUntouchedLong);
    Outs() {
        for (auto& x : v) {
            V_VT(x.get()) = VT_I2;
            V_I2(x.get()) = kUntouchedVariant;
        }
    }
};

struct Objects {
    ComPtr<IJobScheduler> scheduler;
    ComPtr<IJob> job;
    ComPtr<ISchedule> schedule;
};

enum class Level { Scheduler, Job, Schedule };

using OutCheck = std::function<void(Outs&, const FaultSite&, HRESULT code)>;

struct Scenario {
    std::wstring label;   // the table's key: the member, and what it is given where it matters
    std::wstring member;  // as the type library names it: "IJob.Comment get", "IJob.AddSchedule"
    Level level;
    std::function<HRESULT(Objects&, Outs&)> act;
    OutCheck failedOuts;                       // the outs after a reported failure
    std::function<void(Objects&)> prepare{};   // runs before the record starts
};

bool Untouched(const Variant& v) { return V_VT(v.get()) == VT_I2 && V_I2(v.get()) == kUntouchedVariant; }

bool IsI4(const Variant& v, LONG value) { return V_VT(v.get()) == VT_I4 && V_I4(v.get()) == value; }

OutCheck NoOuts() { return [](Outs&, const FaultSite&, HRESULT) {}; }
OutCheck VariantsUntouched(int count) {
    return [count](Outs& o, const FaultSite&, HRESULT) {
        for (int i = 0; i < count; ++i) EXPECT_TRUE(Untouched(o.v[i])) << "out " << i << " was written";
    };
}
OutCheck VariantsZero(int count) {
    return [count](Outs& o, const FaultSite&, HRESULT) {
        for (int i = 0; i < count; ++i) EXPECT_TRUE(IsI4(o.v[i], 0)) << "out " << i << " is not VT_I4 0";
    };
}
OutCheck FlagIs(LONG value) {
    return [value](Outs& o, const FaultSite&, HRESULT) { EXPECT_EQ(o.flag, value); };
}
OutCheck NoText() {
    return [](Outs& o, const FaultSite&, HRESULT) { EXPECT_FALSE(o.text) << "out string was set"; };
}
OutCheck NoJob() {
    return [](Outs& o, const FaultSite&, HRESULT) { EXPECT_EQ(o.job.Get(), nullptr); };
}
OutCheck NoSchedule() {
    return [](Outs& o, const FaultSite&, HRESULT) { EXPECT_EQ(o.schedule.Get(), nullptr); };
}

// The elements of an out array; empty when it is not one.
std::vector<VARIANT> Elements(const Variant& v) {
    std::vector<VARIANT> items;
    if (V_VT(v.get()) != (VT_ARRAY | VT_VARIANT) || !V_ARRAY(v.get())) return items;
    SAFEARRAY* array = V_ARRAY(v.get());
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    VARIANT* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)))) return items;
    items.assign(data, data + (high - low + 1));
    SafeArrayUnaccessData(array);
    return items;
}

Scenario Sched(std::wstring label, std::wstring member, std::function<HRESULT(IJobScheduler*, Outs&)> call,
               OutCheck failed, Level level = Level::Scheduler) {
    return {std::move(label), std::move(member), level,
            [call](Objects& o, Outs& out) { return call(o.scheduler.Get(), out); }, std::move(failed)};
}

Scenario JobCall(std::wstring member, std::function<HRESULT(IJob*, Outs&)> call, OutCheck failed) {
    std::wstring label = member;
    return {std::move(label), std::move(member), Level::Job,
            [call](Objects& o, Outs& out) { return call(o.job.Get(), out); }, std::move(failed)};
}

Scenario ScheduleCall(std::wstring member, std::function<HRESULT(ISchedule*, Outs&)> call, OutCheck failed) {
    std::wstring label = member;
    return {std::move(label), std::move(member), Level::Schedule,
            [call](Objects& o, Outs& out) { return call(o.schedule.Get(), out); }, std::move(failed)};
}

std::vector<Scenario> Scenarios() {
    auto name = [](const wchar_t* text) { return Arg(text); };
    std::vector<Scenario> all = {
        // IJobScheduler
        Sched(L"IJobScheduler.ComputerName get", L"IJobScheduler.ComputerName get",
              [](IJobScheduler* s, Outs& o) { return s->get_ComputerName(o.text.put()); }, NoOuts()),
        Sched(L"IJobScheduler.ComputerName put", L"IJobScheduler.ComputerName put",
              [](IJobScheduler* s, Outs&) { return s->put_ComputerName(Arg(L"elsewhere").get()); }, NoOuts()),
        Sched(L"IJobScheduler.Job get", L"IJobScheduler.Job get",
              [name](IJobScheduler* s, Outs& o) { return s->get_Job(name(kTask).get(), o.job.GetAddressOf()); },
              NoJob()),
        Sched(L"IJobScheduler.AddTask", L"IJobScheduler.AddTask",
              [name](IJobScheduler* s, Outs&) { return s->AddTask(name(kNewTask).get()); }, NoOuts()),
        Sched(L"IJobScheduler.AddTaskEx", L"IJobScheduler.AddTaskEx",
              [name](IJobScheduler* s, Outs&) {
                  return s->AddTaskEx(name(kNewTask).get(), name(L"C:\\tools\\nightly.exe").get(),
                                      name(L"--quiet").get(), name(L"fault_matrix_user").get(),
                                      name(L"Pw-matrix-secret").get(), RUN_WEEKLY, name(L"10:30").get(),
                                      name(L"3/7/2031").get(), name(L"12/31/2031").get(), PERIODIC);
              },
              NoOuts()),
        Sched(L"IJobScheduler.EditTask", L"IJobScheduler.EditTask",
              [name](IJobScheduler* s, Outs& o) { return s->EditTask(name(kTask).get(), o.job.GetAddressOf()); },
              NoJob()),
        Sched(L"IJobScheduler.DeleteTask", L"IJobScheduler.DeleteTask",
              [name](IJobScheduler* s, Outs& o) { return s->DeleteTask(name(kTask).get(), &o.flag); }, FlagIs(0)),
        Sched(L"IJobScheduler.GetTasks", L"IJobScheduler.GetTasks",
              [](IJobScheduler* s, Outs& o) { return s->GetTasks(o.v[0].get(), o.v[1].get()); },
              VariantsUntouched(2)),
        Sched(L"IJobScheduler.StartTask", L"IJobScheduler.StartTask",
              [name](IJobScheduler* s, Outs& o) { return s->StartTask(name(kTask).get(), &o.flag); }, FlagIs(0)),
        Sched(L"IJobScheduler.StopTask", L"IJobScheduler.StopTask",
              [name](IJobScheduler* s, Outs& o) { return s->StopTask(name(kRunning).get(), &o.flag); }, FlagIs(0)),
        Sched(L"IJobScheduler.SaveTask", L"IJobScheduler.SaveTask",
              [](IJobScheduler* s, Outs&) { return s->SaveTask(); }, NoOuts(), Level::Job),

        // IJob
        JobCall(L"IJob.Schedule get",
                [](IJob* j, Outs& o) { return j->get_Schedule(2, o.schedule.GetAddressOf()); }, NoSchedule()),
        JobCall(L"IJob.Account get", [](IJob* j, Outs& o) { return j->get_Account(o.text.put()); }, NoText()),
        JobCall(L"IJob.Account put", [](IJob* j, Outs&) { return j->put_Account(Arg(L"other_user").get()); },
                NoOuts()),
        JobCall(L"IJob.Password put", [](IJob* j, Outs&) { return j->put_Password(Arg(L"Pw-matrix").get()); },
                NoOuts()),
        JobCall(L"IJob.ApplicationName get",
                [](IJob* j, Outs& o) { return j->get_ApplicationName(o.text.put()); }, NoText()),
        JobCall(L"IJob.ApplicationName put",
                [](IJob* j, Outs&) { return j->put_ApplicationName(Arg(L"other.exe").get()); }, NoOuts()),
        JobCall(L"IJob.Parameters get", [](IJob* j, Outs& o) { return j->get_Parameters(o.text.put()); },
                NoText()),
        JobCall(L"IJob.Parameters put", [](IJob* j, Outs&) { return j->put_Parameters(Arg(L"-x").get()); },
                NoOuts()),
        JobCall(L"IJob.WorkingFolder get", [](IJob* j, Outs& o) { return j->get_WorkingFolder(o.text.put()); },
                NoText()),
        JobCall(L"IJob.WorkingFolder put",
                [](IJob* j, Outs&) { return j->put_WorkingFolder(Arg(L"C:\\work").get()); }, NoOuts()),
        JobCall(L"IJob.Comment get", [](IJob* j, Outs& o) { return j->get_Comment(o.text.put()); }, NoText()),
        JobCall(L"IJob.Comment put", [](IJob* j, Outs&) { return j->put_Comment(Arg(L"changed").get()); },
                NoOuts()),
        JobCall(L"IJob.NextRunTime get", [](IJob* j, Outs& o) { return j->get_NextRunTime(o.text.put()); },
                NoText()),
        JobCall(L"IJob.LastRunTime get", [](IJob* j, Outs& o) { return j->get_LastRunTime(o.text.put()); },
                NoText()),
        JobCall(L"IJob.Status get", [](IJob* j, Outs& o) { return j->get_Status(o.text.put()); }, NoText()),
        JobCall(L"IJob.LastResult get", [](IJob* j, Outs& o) { return j->get_LastResult(o.v[0].get()); },
                VariantsUntouched(1)),
        JobCall(L"IJob.Creator get", [](IJob* j, Outs& o) { return j->get_Creator(o.text.put()); }, NoText()),
        JobCall(L"IJob.Creator put", [](IJob* j, Outs&) { return j->put_Creator(Arg(L"someone").get()); },
                NoOuts()),
        JobCall(L"IJob.GetMaxRunTime", [](IJob* j, Outs& o) { return j->GetMaxRunTime(o.v[0].get(), o.v[1].get()); },
                VariantsZero(2)),
        JobCall(L"IJob.SetMaxRunTime", [](IJob* j, Outs&) { return j->SetMaxRunTime(1, 30); }, NoOuts()),
        JobCall(L"IJob.AddSchedule", [](IJob* j, Outs& o) { return j->AddSchedule(o.v[0].get()); },
                VariantsZero(1)),
        JobCall(L"IJob.AddScheduleEx",
                [](IJob* j, Outs& o) {
                    return j->AddScheduleEx(RUN_MONTHLYDOW, Arg(L"10:30").get(), Arg(L"3/7/2031").get(),
                                            Arg(L"12/31/2031").get(), PERIODIC, o.v[0].get());
                },
                VariantsZero(1)),
        JobCall(L"IJob.EditSchedule",
                [](IJob* j, Outs& o) { return j->EditSchedule(1, o.schedule.GetAddressOf()); }, NoSchedule()),
        JobCall(L"IJob.DeleteSchedule", [](IJob* j, Outs& o) { return j->DeleteSchedule(1, &o.flag); }, FlagIs(0)),
        JobCall(L"IJob.GetSchedules", [](IJob* j, Outs& o) { return j->GetSchedules(o.v[0].get(), o.v[1].get()); },
                VariantsUntouched(2)),
        JobCall(L"IJob.GetPermissions",
                [](IJob* j, Outs& o) { return j->GetPermissions(o.v[0].get(), o.v[1].get()); },
                [](Outs& o, const FaultSite&, HRESULT) {
                    EXPECT_TRUE(IsI4(o.v[0], 0));
                    EXPECT_EQ(V_VT(o.v[1].get()), VT_ARRAY | VT_VARIANT);
                    EXPECT_EQ(V_ARRAY(o.v[1].get()), nullptr);
                }),
        JobCall(L"IJob.GetFlags", [](IJob* j, Outs& o) { return j->GetFlags(o.v[0].get(), o.v[1].get()); },
                VariantsUntouched(2)),
        JobCall(L"IJob.SetTaskIdleTime", [](IJob* j, Outs&) { return j->SetTaskIdleTime(10, 20); }, NoOuts()),
        JobCall(L"IJob.GetTaskIdleTime",
                [](IJob* j, Outs& o) { return j->GetTaskIdleTime(o.v[0].get(), o.v[1].get()); }, VariantsZero(2)),
        JobCall(L"IJob.GetLastRunStatus",
                [](IJob* j, Outs& o) { return j->GetLastRunStatus(o.v[0].get(), o.v[1].get()); }, NoOuts()),

        // ISchedule
        ScheduleCall(L"ISchedule.ScheduleType get",
                     [](ISchedule* s, Outs& o) { return s->get_ScheduleType(&o.runType); },
                     [](Outs& o, const FaultSite&, HRESULT) { EXPECT_EQ(LONG(o.runType), kUntouchedLong); }),
        ScheduleCall(L"ISchedule.ScheduleType put", [](ISchedule* s, Outs&) { return s->put_ScheduleType(RUN_AT_LOGON); },
                     NoOuts()),
        ScheduleCall(L"ISchedule.StartTime get", [](ISchedule* s, Outs& o) { return s->get_StartTime(o.text.put()); },
                     NoText()),
        ScheduleCall(L"ISchedule.StartTime put",
                     [](ISchedule* s, Outs&) { return s->put_StartTime(Arg(L"11:15").get()); }, NoOuts()),
        ScheduleCall(L"ISchedule.StartDate get", [](ISchedule* s, Outs& o) { return s->get_StartDate(o.text.put()); },
                     NoText()),
        ScheduleCall(L"ISchedule.StartDate put",
                     [](ISchedule* s, Outs&) { return s->put_StartDate(Arg(L"4/1/2031").get()); }, NoOuts()),
        ScheduleCall(L"ISchedule.EndDate get", [](ISchedule* s, Outs& o) { return s->get_EndDate(o.text.put()); },
                     NoText()),
        ScheduleCall(L"ISchedule.EndDate put",
                     [](ISchedule* s, Outs&) { return s->put_EndDate(Arg(L"12/31/2036").get()); }, NoOuts()),
        ScheduleCall(L"ISchedule.GetDaysInterval", [](ISchedule* s, Outs& o) { return s->GetDaysInterval(o.v[0].get()); },
                     VariantsUntouched(1)),
        ScheduleCall(L"ISchedule.GetWeekInfo",
                     [](ISchedule* s, Outs& o) { return s->GetWeekInfo(o.v[0].get(), o.v[1].get()); },
                     VariantsUntouched(2)),
        ScheduleCall(L"ISchedule.GetMonthlyDateInfo",
                     [](ISchedule* s, Outs& o) { return s->GetMonthlyDateInfo(o.v[0].get(), o.v[1].get()); },
                     VariantsUntouched(2)),
        ScheduleCall(L"ISchedule.GetMonthlyDOWInfo",
                     [](ISchedule* s, Outs& o) {
                         return s->GetMonthlyDOWInfo(o.v[0].get(), o.v[1].get(), o.v[2].get());
                     },
                     VariantsUntouched(3)),
        ScheduleCall(L"ISchedule.GetRepeatTask",
                     [](ISchedule* s, Outs& o) { return s->GetRepeatTask(o.v[0].get(), o.v[1].get(), o.v[2].get()); },
                     VariantsUntouched(3)),
        ScheduleCall(L"ISchedule.SetDaysInterval", [](ISchedule* s, Outs&) { return s->SetDaysInterval(3); }, NoOuts()),
        ScheduleCall(L"ISchedule.SetWeekInfo",
                     [](ISchedule* s, Outs&) { return s->SetWeekInfo(1, Arg(L"MONDAY | FRIDAY").get()); }, NoOuts()),
        ScheduleCall(L"ISchedule.SetMonthlyDateInfo",
                     [](ISchedule* s, Outs&) { return s->SetMonthlyDateInfo(15, Arg(L"JANUARY|JULY").get()); },
                     NoOuts()),
        ScheduleCall(L"ISchedule.SetMonthlyDOWInfo",
                     [](ISchedule* s, Outs&) { return s->SetMonthlyDOWInfo(LAST_WEEK, FRIDAY, Arg(L"JULY").get()); },
                     NoOuts()),
        ScheduleCall(L"ISchedule.SetRepeatTask",
                     [](ISchedule* s, Outs&) { return s->SetRepeatTask(120, 60, KILL_JOB_AT_DURATION_END); },
                     NoOuts()),
    };

    // Variants whose calls differ with what they are given.
    Scenario keep = JobCall(L"IJob.SetFlags", [](IJob* j, Outs&) {
        return j->SetFlags(Arg(L"DISABLE_JOB|STOP_JOB_AT_MAX_TIME").get(), DONT_OVERWRITE_EXISTING);
    }, NoOuts());
    keep.label = L"IJob.SetFlags keeping";
    Scenario overwrite = JobCall(L"IJob.SetFlags", [](IJob* j, Outs&) {
        return j->SetFlags(Arg(L"DISABLE_JOB").get(), OVERWRITE_EXISTING);
    }, NoOuts());
    overwrite.label = L"IJob.SetFlags overwriting";
    all.push_back(keep);
    all.push_back(overwrite);

    // SaveTask saves a change made through the Job: a failed save must not store it.
    for (Scenario& s : all)
        if (s.label == L"IJobScheduler.SaveTask")
            s.prepare = [](Objects& o) { EXPECT_EQ(o.job->put_Comment(Arg(L"unsaved").get()), S_OK); };
    return all;
}

// ---------------------------------------------------------------------------------------
// The table: what each member owes when one of its platform calls fails.

enum class Outcome {
    Reported,    // the call's code with the failure mark, error object with the code's text
    ReportedAs,  // a fixed code in place of the call's, error object with the fixed code's text
    Unreported,  // the call's code as it came, no error object
    UnreportedAs,  // a fixed code in place of the call's, no error object
    Ignored,     // the member succeeds without an error object
};

struct Row {
    std::wstring label;
    std::wstring op;
    Outcome outcome = Outcome::Reported;
    HRESULT fixed = S_OK;
    OutCheck outs = nullptr;  // null: the scenario's outs after a failure (none for Ignored)
};

std::vector<Row> Table() {
    std::vector<Row> rows;
    auto reported = [&](const std::wstring& label, std::initializer_list<const wchar_t*> ops) {
        for (const wchar_t* op : ops) rows.push_back({label, op});
    };
    const auto connection = {L"CoCreateInstance", L"SetTargetComputer"};
    auto connected = [&](const std::wstring& label, std::initializer_list<const wchar_t*> ops) {
        reported(label, connection);
        reported(label, ops);
    };

    // IJobScheduler. AddTask and AddTaskEx look the name up first, so that a task in use is
    // never overwritten.
    connected(L"IJobScheduler.Job get", {L"Activate"});
    connected(L"IJobScheduler.EditTask", {L"Activate"});
    connected(L"IJobScheduler.AddTask", {L"Activate", L"NewWorkItem", L"CreateTrigger", L"SetTrigger",
                                         L"QueryInterface(IPersistFile)", L"Save"});
    connected(L"IJobScheduler.AddTaskEx", {L"Activate", L"NewWorkItem", L"SetApplicationName", L"SetParameters",
                                           L"SetAccountInformation", L"CreateTrigger", L"SetTrigger",
                                           L"QueryInterface(IPersistFile)"});
    rows.push_back({L"IJobScheduler.AddTaskEx", L"Save", Outcome::ReportedAs, E_ACCESSDENIED});
    connected(L"IJobScheduler.DeleteTask", {L"Delete"});
    connected(L"IJobScheduler.GetTasks", {L"Enum"});
    // A failing Next only ends its pass: the count and the list stay consistent.
    rows.push_back({L"IJobScheduler.GetTasks", L"Next", Outcome::Ignored, S_OK,
                    [](Outs& o, const FaultSite&, HRESULT) {
                        ASSERT_EQ(V_VT(o.v[0].get()), VT_I4);
                        ASSERT_EQ(V_VT(o.v[1].get()), VT_ARRAY | VT_VARIANT);
                        ASSERT_NE(V_ARRAY(o.v[1].get()), nullptr);
                        EXPECT_EQ(LONG(V_ARRAY(o.v[1].get())->rgsabound[0].cElements), V_I4(o.v[0].get()));
                    }});
    connected(L"IJobScheduler.StartTask", {L"Activate"});
    rows.push_back({L"IJobScheduler.StartTask", L"Run", Outcome::ReportedAs, kRunFailed});
    connected(L"IJobScheduler.StopTask", {L"Activate", L"GetStatus", L"Terminate"});
    reported(L"IJobScheduler.SaveTask", {L"QueryInterface(IPersistFile)", L"Save"});

    // The lists: without an array, or without its elements, the count stands, the list holds
    // no array and nothing is reported.
    auto listWithoutArray = [](LONG count) -> OutCheck {
        return [count](Outs& o, const FaultSite&, HRESULT) {
            EXPECT_TRUE(IsI4(o.v[0], count));
            EXPECT_EQ(V_VT(o.v[1].get()), VT_ARRAY | VT_VARIANT);
            EXPECT_EQ(V_ARRAY(o.v[1].get()), nullptr);
        };
    };
    const LONG storedTasks = 2, triggers = 2, entries = LONG(kAclEntries);
    rows.push_back({L"IJobScheduler.GetTasks", kCreateArrayOp, Outcome::UnreportedAs, E_OUTOFMEMORY,
                    listWithoutArray(storedTasks)});
    rows.push_back({L"IJobScheduler.GetTasks", kAccessDataOp, Outcome::UnreportedAs, kArrayNotReachable,
                    listWithoutArray(storedTasks)});
    rows.push_back({L"IJob.GetSchedules", kCreateArrayOp, Outcome::UnreportedAs, E_OUTOFMEMORY,
                    listWithoutArray(triggers)});
    rows.push_back({L"IJob.GetSchedules", kAccessDataOp, Outcome::Unreported, S_OK, listWithoutArray(triggers)});
    rows.push_back({L"IJob.GetPermissions", kCreateArrayOp, Outcome::UnreportedAs, E_OUTOFMEMORY,
                    listWithoutArray(entries)});
    rows.push_back({L"IJob.GetPermissions", kAccessDataOp, Outcome::UnreportedAs, kArrayNotReachable,
                    listWithoutArray(entries)});

    // Strings the member makes for its outs. A text property that cannot be copied is
    // reported; a list whose element cannot be made is given up unreported, as when the list
    // itself cannot be made; the schedule's texts and the schedule lists' descriptions stay
    // without a string, which a client reads as the empty text.
    rows.push_back({L"IJobScheduler.ComputerName get", kAllocStringOp, Outcome::UnreportedAs, E_OUTOFMEMORY, NoText()});
    for (const wchar_t* getter : {L"IJob.Account get", L"IJob.ApplicationName get", L"IJob.Parameters get",
                                  L"IJob.WorkingFolder get", L"IJob.Comment get", L"IJob.Creator get",
                                  L"IJob.NextRunTime get", L"IJob.LastRunTime get", L"IJob.Status get"})
        rows.push_back({getter, kAllocStringOp, Outcome::ReportedAs, E_OUTOFMEMORY});
    rows.push_back({L"IJob.GetFlags", kAllocStringOp, Outcome::ReportedAs, E_OUTOFMEMORY});
    rows.push_back({L"IJob.GetLastRunStatus", kAllocStringOp, Outcome::ReportedAs, E_OUTOFMEMORY,
                    VariantsUntouched(2)});
    rows.push_back({L"IJobScheduler.GetTasks", kAllocStringOp, Outcome::UnreportedAs, E_OUTOFMEMORY,
                    listWithoutArray(storedTasks)});
    rows.push_back({L"IJob.GetPermissions", kAllocStringOp, Outcome::UnreportedAs, E_OUTOFMEMORY,
                    listWithoutArray(entries)});
    rows.push_back({L"IJob.GetSchedules", kAllocStringOp, Outcome::Ignored, S_OK,
                    [](Outs& o, const FaultSite& site, HRESULT) {
                        EXPECT_TRUE(IsI4(o.v[0], triggers));
                        const auto items = Elements(o.v[1]);
                        ASSERT_EQ(items.size(), size_t(triggers));
                        for (size_t i = 0; i < items.size(); ++i) {
                            EXPECT_EQ(V_VT(&items[i]), VT_BSTR) << i;
                            EXPECT_EQ(V_BSTR(&items[i]) == nullptr, i + 1 == size_t(site.nth)) << i;
                        }
                    }});
    for (const wchar_t* getter : {L"ISchedule.StartTime get", L"ISchedule.StartDate get", L"ISchedule.EndDate get"})
        rows.push_back({getter, kAllocStringOp, Outcome::Ignored, S_OK, NoText()});

    // IJob: properties, status, flags.
    reported(L"IJob.Account get", {L"GetAccountInformation"});
    reported(L"IJob.Account put", {L"SetAccountInformation"});
    reported(L"IJob.Password put", {L"GetAccountInformation", L"SetAccountInformation"});
    reported(L"IJob.ApplicationName get", {L"GetApplicationName"});
    reported(L"IJob.ApplicationName put", {L"SetApplicationName"});
    reported(L"IJob.Parameters get", {L"GetParameters"});
    reported(L"IJob.Parameters put", {L"SetParameters"});
    reported(L"IJob.WorkingFolder get", {L"GetWorkingDirectory"});
    reported(L"IJob.WorkingFolder put", {L"SetWorkingDirectory"});
    reported(L"IJob.Comment get", {L"GetComment"});
    reported(L"IJob.Comment put", {L"SetComment"});
    reported(L"IJob.Creator get", {L"GetCreator"});
    reported(L"IJob.Creator put", {L"SetCreator"});
    reported(L"IJob.NextRunTime get", {L"GetNextRunTime"});
    reported(L"IJob.LastRunTime get", {L"GetMostRecentRunTime"});
    reported(L"IJob.Status get", {L"GetStatus"});
    reported(L"IJob.LastResult get", {L"GetExitCode"});
    reported(L"IJob.GetMaxRunTime", {L"GetMaxRunTime"});
    reported(L"IJob.SetMaxRunTime", {L"SetMaxRunTime"});
    // A failed read of the flag word is passed on as it came.
    rows.push_back({L"IJob.SetTaskIdleTime", L"GetFlags", Outcome::Unreported});
    reported(L"IJob.SetTaskIdleTime", {L"SetFlags", L"SetIdleWait"});
    reported(L"IJob.GetTaskIdleTime", {L"GetIdleWait"});
    // The launch status is the payload: a failing read is what the member answers.
    rows.push_back({L"IJob.GetLastRunStatus", L"GetExitCode", Outcome::Ignored, S_OK,
                    [](Outs& o, const FaultSite&, HRESULT code) {
                        EXPECT_TRUE(IsI4(o.v[0], code));
                        ASSERT_EQ(V_VT(o.v[1].get()), VT_BSTR);
                        ExpectTextOf(qsm::TextOf(V_BSTR(o.v[1].get())), DWORD(code));
                    }});
    reported(L"IJob.GetFlags", {L"GetFlags", L"GetMaxRunTime"});
    // Keeping the present flags needs them: a failed read is reported rather than writing a
    // word that would clear them.
    reported(L"IJob.SetFlags keeping", {L"GetFlags", L"SetMaxRunTime", L"SetFlags"});
    reported(L"IJob.SetFlags overwriting", {L"SetMaxRunTime", L"SetFlags"});

    // IJob: schedules.
    reported(L"IJob.Schedule get", {L"GetTriggerCount", L"GetTrigger"});
    reported(L"IJob.EditSchedule", {L"GetTriggerCount", L"GetTrigger"});
    reported(L"IJob.AddSchedule", {L"CreateTrigger", L"SetTrigger", L"QueryInterface(IPersistFile)"});
    // The save's status is the result as it comes; the new trigger's index is handed out.
    rows.push_back({L"IJob.AddSchedule", L"Save", Outcome::Unreported, S_OK,
                    [](Outs& o, const FaultSite&, HRESULT) { EXPECT_TRUE(IsI4(o.v[0], 3)); }});
    reported(L"IJob.AddScheduleEx", {L"CreateTrigger", L"SetTrigger", L"QueryInterface(IPersistFile)", L"Save"});
    reported(L"IJob.DeleteSchedule", {L"GetTriggerCount", L"DeleteTrigger"});
    // The trigger is already gone from the task in memory when the save fails.
    for (const wchar_t* op : {L"QueryInterface(IPersistFile)", L"Save"})
        rows.push_back({L"IJob.DeleteSchedule", op, Outcome::Reported, S_OK, FlagIs(1)});
    reported(L"IJob.GetSchedules", {L"GetTriggerCount"});
    // Where the platform has no text for a trigger, the server describes it itself.
    rows.push_back({L"IJob.GetSchedules", L"GetTriggerString", Outcome::Ignored, S_OK,
                    [](Outs& o, const FaultSite&, HRESULT) {
                        EXPECT_TRUE(IsI4(o.v[0], 2));
                        const auto items = Elements(o.v[1]);
                        ASSERT_EQ(items.size(), 2u);
                        for (const VARIANT& item : items) {
                            ASSERT_EQ(V_VT(&item), VT_BSTR);
                            EXPECT_GT(SysStringLen(V_BSTR(&item)), 0u);
                        }
                    }});

    // ... from the trigger's record; without that either, the element is an empty text.
    for (const wchar_t* then : {L"GetTriggerString > GetTrigger", L"GetTriggerString > ITaskTrigger::GetTrigger"})
        rows.push_back({L"IJob.GetSchedules", then, Outcome::Ignored, S_OK,
                        [](Outs& o, const FaultSite&, HRESULT) {
                            EXPECT_TRUE(IsI4(o.v[0], 2));
                            const auto items = Elements(o.v[1]);
                            ASSERT_EQ(items.size(), 2u);
                            for (const VARIANT& item : items) EXPECT_EQ(V_VT(&item), VT_BSTR);
                        }});

    // IJob: permissions of the job file.
    reported(L"IJob.GetPermissions", {kWindowsDirectoryOp, kSecurityInfoOp});
    // An entry that cannot be read, or whose account is unknown, stays empty; it still counts.
    for (const wchar_t* op : {kGetAceOp, kLookupOp})
        rows.push_back({L"IJob.GetPermissions", op, Outcome::Ignored, S_OK,
                        [](Outs& o, const FaultSite& site, HRESULT) {
                            EXPECT_TRUE(IsI4(o.v[0], LONG(kAclEntries)));
                            const auto items = Elements(o.v[1]);
                            ASSERT_EQ(items.size(), size_t(kAclEntries));
                            for (size_t i = 0; i < items.size(); ++i)
                                EXPECT_EQ(V_VT(&items[i]), i + 1 == size_t(site.nth) ? VT_EMPTY : VT_BSTR) << i;
                        }});

    // ISchedule: every member reads the trigger; the setters write it back.
    for (const wchar_t* getter : {L"ISchedule.ScheduleType get", L"ISchedule.StartTime get", L"ISchedule.StartDate get",
                                  L"ISchedule.EndDate get", L"ISchedule.GetDaysInterval", L"ISchedule.GetWeekInfo",
                                  L"ISchedule.GetMonthlyDateInfo", L"ISchedule.GetMonthlyDOWInfo",
                                  L"ISchedule.GetRepeatTask"})
        reported(getter, {L"ITaskTrigger::GetTrigger"});
    for (const wchar_t* setter : {L"ISchedule.ScheduleType put", L"ISchedule.StartTime put", L"ISchedule.StartDate put",
                                  L"ISchedule.EndDate put", L"ISchedule.SetDaysInterval", L"ISchedule.SetWeekInfo",
                                  L"ISchedule.SetMonthlyDateInfo", L"ISchedule.SetMonthlyDOWInfo",
                                  L"ISchedule.SetRepeatTask"})
        reported(setter, {L"ITaskTrigger::GetTrigger", L"SetTrigger"});

    // Saving reads the task's texts first, to keep them within what a job file holds: a read
    // that fails fails the save.
    std::vector<Row> textReads;
    for (const Row& row : rows) {
        if (row.op != L"Save") continue;
        for (const wchar_t* read : {L"GetApplicationName", L"GetParameters", L"GetWorkingDirectory", L"GetCreator",
                                    L"GetComment"}) {
            Row copy = row;
            copy.op = read;
            textReads.push_back(copy);
        }
    }
    rows.insert(rows.end(), textReads.begin(), textReads.end());
    return rows;
}

const Row* FindRow(const std::vector<Row>& rows, const std::wstring& label, const std::wstring& op) {
    for (const Row& row : rows)
        if (row.label == label && row.op == op) return &row;
    return nullptr;
}

// A row may answer with a fixed code only where the member names that code in its contract
// (running out of memory aside), and report only where the member reports its steps.
void ExpectRowKeepsTheContract(const Scenario& scenario, const Row& row, const qsm::Contract& contract) {
    const bool fixed = row.outcome == Outcome::ReportedAs || row.outcome == Outcome::UnreportedAs;
    if (fixed && row.fixed != E_OUTOFMEMORY) {
        EXPECT_TRUE(contract.UsesFixed(row.fixed))
            << Narrow(scenario.label) << " answers " << Narrow(row.op) << " with 0x" << std::hex << ULONG(row.fixed)
            << ", a code its contract does not name";
    }
    if (row.outcome == Outcome::Reported || row.outcome == Outcome::ReportedAs) {
        EXPECT_EQ(contract.steps, qsm::Answer::Reported)
            << Narrow(scenario.label) << " reports " << Narrow(row.op) << " though its contract is quiet";
    }
}

// ---------------------------------------------------------------------------------------

class FaultMatrix : public ComTest {
protected:
    void SetUp() override {
        SetErrorInfo(0, nullptr);
        qsm::jobfile::SetSecurityCalls(&kRoutedSecurity);
        qsm::automation::SetRuntimeCalls(&kRoutedAutomation);
        qsm::SetContractObserver(ReadContract);
    }
    void TearDown() override {
        qsm::SetContractObserver(nullptr);
        qsm::automation::SetRuntimeCalls(nullptr);
        qsm::jobfile::SetSecurityCalls(nullptr);
        SetErrorInfo(0, nullptr);
    }

    // The objects a member is called on, made before the record starts.
    static void Open(const Scenario& scenario, Objects& objects) {
        ASSERT_EQ(qsm::JobScheduler::New(objects.scheduler.GetAddressOf()), S_OK);
        ASSERT_EQ(objects.scheduler->put_ComputerName(Arg(kComputer).get()), S_OK);
        if (scenario.level == Level::Scheduler) return;
        ASSERT_EQ(objects.scheduler->EditTask(Arg(kTask).get(), objects.job.GetAddressOf()), S_OK);
        if (scenario.level == Level::Schedule) {
            ASSERT_EQ(objects.job->EditSchedule(1, objects.schedule.GetAddressOf()), S_OK);
        }
    }

    // One run of a member: the store arranged and routed, the member's objects opened and
    // prepared, then the store's state taken and the record cleared. When the run ends no
    // reference may be left.
    class Stage {
    public:
        Stage(const Scenario& scenario, std::string where) : where_(std::move(where)) {
            Arrange(*service);
            Open(scenario, objects);
            if (scenario.prepare) scenario.prepare(objects);
            before_ = Snapshot(*service);
            SetErrorInfo(0, nullptr);
            service->ClearCalls();
        }
        Stage(const Stage&) = delete;
        Stage& operator=(const Stage&) = delete;
        ~Stage() {
            objects = Objects{};
            EXPECT_EQ(service->LiveReferences(), 0) << where_ << ": references left";
        }

        // A failed or faulting call leaves the store as it was: every member that saves saves last.
        void ExpectStoreUnchanged() { EXPECT_EQ(Snapshot(*service), before_) << "the store changed"; }

        InMemoryService service;
        Objects objects;

    private:
        Routing routing_{*service};
        std::string where_;
        std::wstring before_;
    };

    // The member's calls when everything succeeds, and the contract it states.
    struct Run {
        std::vector<FaultSite> sites;
        qsm::Contract contract;
    };
    static Run SitesOf(const Scenario& scenario) {
        Stage stage(scenario, Narrow(scenario.label) + " on success");
        g_contract.reset();
        Outs outs;
        const HRESULT hr = scenario.act(stage.objects, outs);
        EXPECT_TRUE(SUCCEEDED(hr)) << Narrow(scenario.label) << " failed on its own: 0x" << std::hex << ULONG(hr);
        EXPECT_FALSE(TakeErrorObject()) << Narrow(scenario.label) << " reported a failure on success";
        EXPECT_TRUE(g_contract) << Narrow(scenario.label) << " states no contract at its boundary";
        return {stage.service->Sites(), g_contract.value_or(qsm::Contract{})};
    }

    // What the member gives when a fault, running out of memory or another exception, escapes
    // from inside `site`'s call, as its contract says. A fault the contract does not catch
    // passes, unless it falls where the table ignores the call's failure: a text the member
    // then leaves empty.
    static void RunFaulting(const Scenario& scenario, const Run& run, size_t siteIndex, const Row* row,
                            bool outOfMemory) {
        const FaultSite& site = run.sites[siteIndex];
        const qsm::Contract& contract = run.contract;
        SCOPED_TRACE(Narrow(scenario.label + L" / " + (outOfMemory ? L"no memory" : L"a fault") + L" inside " +
                            qsm::support::ToString(site)));
        const bool caught = contract.catches == qsm::Catches::Faults ||
                            (contract.catches == qsm::Catches::OutOfMemory && outOfMemory);
        const bool absorbed = !caught && row && row->outcome == Outcome::Ignored;
        Stage stage(scenario, Narrow(scenario.label));
        stage.service->Before(site.op, site.nth, [outOfMemory] {
            if (outOfMemory) throw std::bad_alloc();
            throw std::runtime_error("fault");
        });
        Outs outs;
        std::optional<HRESULT> hr;
        try {
            hr = scenario.act(stage.objects, outs);
        } catch (const std::exception&) {
        }
        const std::optional<ErrorObject> error = TakeErrorObject();
        const bool reported = contract.fault == qsm::Answer::Reported;
        if (absorbed) {
            EXPECT_TRUE(hr && SUCCEEDED(*hr));
            EXPECT_FALSE(error);
        } else if (!caught) {
            EXPECT_FALSE(hr) << "a fault its contract does not catch was caught";
        } else if (!hr) {
            ADD_FAILURE() << "the fault escaped the member";
        } else if (contract.lastResult && siteIndex > 0) {
            // The calls before it succeeded, with S_OK or (a short batch of names) S_FALSE:
            // the last recorded result is that success, marked.
            EXPECT_TRUE(*hr == qsm::Marked(S_OK) || *hr == qsm::Marked(S_FALSE)) << "got 0x" << std::hex << ULONG(*hr);
            EXPECT_TRUE(error) << "no error object";
        } else {
            const HRESULT code = contract.faultCode;
            EXPECT_EQ(ULONG(*hr), ULONG(reported ? qsm::Marked(code) : code)) << "got 0x" << std::hex << ULONG(*hr);
            EXPECT_EQ(error.has_value(), reported) << "error object";
        }
        stage.ExpectStoreUnchanged();
    }

    // The member once more, with `site` failing with `code` (and `then` too, a call that only
    // the failure of `site` leads to); checked against `row`. Gives the calls of that run.
    static std::vector<FaultSite> RunFailing(const Scenario& scenario, const FaultSite& site, HRESULT code,
                                             const Row& row, const FaultSite* then = nullptr) {
        std::wstring label = scenario.label + L" / " + qsm::support::ToString(site);
        if (then) label += L" then " + qsm::support::ToString(*then);
        const std::string where = Narrow(label);
        const bool withoutErrorObject = then && then->op == kCreateErrorInfoOp;
        const bool withoutSource = then && then->op == kProgIdOp;
        std::vector<FaultSite> calls;
        SCOPED_TRACE(where + " failing with 0x" + [&] {
            char hex[16];
            snprintf(hex, sizeof hex, "%08lX", ULONG(code));
            return std::string(hex);
        }());
        Stage stage(scenario, where);
        stage.service->Fail(site, code);
        if (then) stage.service->Fail(*then, code);

        Outs outs;
        const HRESULT hr = scenario.act(stage.objects, outs);
        calls = stage.service->Sites();
        const std::optional<ErrorObject> error = TakeErrorObject();
        if (error) {  // a password given to the member is never part of what it reports
            EXPECT_EQ(error->description.find(L"Pw-matrix"), std::wstring::npos);
            EXPECT_EQ(error->source.find(L"Pw-matrix"), std::wstring::npos);
        }
        switch (row.outcome) {
            case Outcome::Reported:
            case Outcome::ReportedAs: {
                const HRESULT text = row.outcome == Outcome::Reported ? code : row.fixed;
                EXPECT_EQ(ULONG(hr), ULONG(row.outcome == Outcome::Reported ? qsm::Marked(code) : row.fixed))
                    << "got 0x" << std::hex << ULONG(hr);
                if (withoutErrorObject) {
                    EXPECT_FALSE(error) << "an error object was installed though none could be made";
                    break;
                }
                EXPECT_TRUE(error) << "no error object";
                if (!error) break;
                EXPECT_TRUE(IsEqualGUID(error->guid, IID_IJobScheduler));
                EXPECT_EQ(error->source, withoutSource ? L"" : L"QuarnelScheduleMgr.JobScheduler.1");
                ExpectTextOf(error->description, DWORD(text));
                break;
            }
            case Outcome::Unreported:
            case Outcome::UnreportedAs:
                EXPECT_EQ(ULONG(hr), ULONG(row.outcome == Outcome::Unreported ? code : row.fixed))
                    << "got 0x" << std::hex << ULONG(hr);
                EXPECT_FALSE(error) << "an error object was installed";
                break;
            case Outcome::Ignored:
                EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << ULONG(hr);
                EXPECT_FALSE(error) << "an error object was installed";
                break;
        }
        if (row.outs) row.outs(outs, site, code);
        else if (row.outcome != Outcome::Ignored) scenario.failedOuts(outs, site, code);
        stage.ExpectStoreUnchanged();
        return calls;
    }
};

TEST_F(FaultMatrix, EveryMemberOfTheContractHasAScenario) {
    std::set<std::wstring> covered;
    for (const Scenario& scenario : Scenarios()) covered.insert(scenario.member);
    qsm::support::ExpectEveryMemberListed(qsm::support::ContractMembers(), covered, {},
                                          "add your member here: a Scenario in Scenarios() of tests/matrix/test_fault_matrix.cpp");
}

TEST_F(FaultMatrix, EveryPlatformCallOfEveryMemberFailedOnce) {
    const std::vector<Row> rows = Table();
    std::set<std::pair<std::wstring, std::wstring>> used;
    int sites = 0, runs = 0, silentMembers = 0, fallbacks = 0, errorObjectRuns = 0;
    std::map<std::wstring, int> perInterface;
    for (const Scenario& scenario : Scenarios()) {
        const Run run = SitesOf(scenario);
        const std::vector<FaultSite>& found = run.sites;
        if (found.empty()) ++silentMembers;
        for (const FaultSite& site : found) {
            const Row* row = FindRow(rows, scenario.label, site.op);
            if (!row) {
                ADD_FAILURE() << Narrow(scenario.label) << " calls " << Narrow(qsm::support::ToString(site))
                              << ", which has no row in the table";
                continue;
            }
            ExpectRowKeepsTheContract(scenario, *row, run.contract);
            used.insert({row->label, row->op});
            ++sites;
            perInterface[scenario.member.substr(0, scenario.member.find(L'.'))]++;
            // E_FAIL shows the mark being added, the Task Scheduler's codes keep their value
            // and carry a text (the service being down is what users meet). The security calls
            // fail with plain system error numbers.
            const std::vector<HRESULT> codes =
                IsSecurityOp(site.op)
                    ? std::vector<HRESULT>{HRESULT(ERROR_ACCESS_DENIED), HRESULT(ERROR_FILE_NOT_FOUND)}
                    : std::vector<HRESULT>{E_FAIL, SCHED_E_SERVICE_NOT_INSTALLED, SCHED_E_SERVICE_NOT_RUNNING};
            for (const HRESULT code : codes) {
                const std::vector<FaultSite> calls = RunFailing(scenario, site, code, *row);
                ++runs;
                // Calls that only the failure leads to (a fallback) are failed in their turn,
                // together with the first: they too need a row, keyed "first > then". The
                // error object's creation needs none: failing it must only leave no object.
                for (const FaultSite& then : calls) {
                    if (then.op == kCreateErrorInfoOp || then.op == kProgIdOp) {
                        RunFailing(scenario, site, code, *row, &then);
                        ++runs;
                        ++errorObjectRuns;
                        continue;
                    }
                    bool known = false;
                    for (const FaultSite& s : found) known = known || s.op == then.op;
                    if (known) continue;
                    const std::wstring key = site.op + L" > " + then.op;
                    const Row* thenRow = FindRow(rows, scenario.label, key);
                    if (!thenRow) {
                        ADD_FAILURE() << Narrow(scenario.label) << " calls " << Narrow(qsm::support::ToString(then))
                                      << " after " << Narrow(qsm::support::ToString(site))
                                      << " failed, which has no row in the table";
                        continue;
                    }
                    used.insert({thenRow->label, thenRow->op});
                    RunFailing(scenario, site, code, *thenRow, &then);
                    ++runs;
                    ++fallbacks;
                }
            }
        }
    }
    for (const Row& row : rows)
        EXPECT_TRUE(used.count({row.label, row.op}))
            << "row " << Narrow(row.label) << " / " << Narrow(row.op) << " is reached by no call";
    printf("fault matrix: %d platform call sites over %zu scenarios (%d make no platform call), %d failing runs"
           " (%d of them with a fallback call failing too, %d with the error object's creation or source failing too);"
           " IJobScheduler %d, IJob %d, ISchedule %d sites\n",
           sites, Scenarios().size(), silentMembers, runs, fallbacks, errorObjectRuns,
           perInterface[L"IJobScheduler"], perInterface[L"IJob"], perInterface[L"ISchedule"]);
}

TEST_F(FaultMatrix, AFaultInsideEveryServiceCallGivesWhatTheContractSays) {
    const std::vector<Row> rows = Table();
    int runs = 0;
    std::map<std::string, int> perForm;
    for (const Scenario& scenario : Scenarios()) {
        const Run run = SitesOf(scenario);
        const char* form = run.contract.catches == qsm::Catches::Nothing       ? "catches nothing"
                           : run.contract.catches == qsm::Catches::OutOfMemory ? "out of memory"
                           : run.contract.lastResult                           ? "last result"
                                                                               : "fixed code";
        for (size_t i = 0; i < run.sites.size(); ++i) {
            if (IsRoutedOp(run.sites[i].op)) continue;
            const Row* row = FindRow(rows, scenario.label, run.sites[i].op);
            for (const bool outOfMemory : {false, true}) {
                RunFaulting(scenario, run, i, row, outOfMemory);
                ++runs;
                ++perForm[form];
            }
        }
    }
    printf("faults: %d runs with running out of memory or another fault inside a service call; %d where the"
           " member catches nothing, %d out of memory only, %d with the last recorded result, %d with a fixed code\n",
           runs, perForm["catches nothing"], perForm["out of memory"], perForm["last result"], perForm["fixed code"]);
}

}  // namespace
