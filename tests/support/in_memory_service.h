// An in-memory Task Scheduler for tests. It implements the platform's own interfaces
// (ITaskScheduler, ITask, ITaskTrigger, IEnumWorkItems, IPersistFile) over a store of
// task records, answers as Windows does, and lets a test plan failures, read the record
// of calls, run code between calls, fix the clock and count live references.
//
//     qsm::support::InMemoryService service;           // installed for this scope
//     service->Fail(L"Save", E_ACCESSDENIED);          // the next Save fails
//     ... code under test ...
//     EXPECT_FALSE(service->Called(L"SetAccountInformation"));
//     EXPECT_EQ(service->LiveReferences(), 0);
#pragma once
#include <windows.h>
#include <mstask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qsm::support {

// The run state of a task, which belongs to the service rather than to the task's definition.
struct RunState {
    HRESULT status = SCHED_S_TASK_HAS_NOT_RUN;
    DWORD exitCode = 0;
    SYSTEMTIME lastRun{};  // all zero: never run
};

// One stored task: what a job file holds.
struct StoredTask {
    std::wstring application, parameters, workingDirectory, comment, creator;
    bool hasAccount = false;  // false: GetAccountInformation gives SCHED_E_ACCOUNT_INFORMATION_NOT_SET
    std::wstring account;     // "" with hasAccount: the local system account
    DWORD flags = 0;
    DWORD taskFlags = 0;
    DWORD priority = NORMAL_PRIORITY_CLASS;
    DWORD maxRunTime = 259200000;  // 72 hours
    WORD idleWait = 10, idleDeadline = 60;
    std::vector<BYTE> workItemData;
    std::vector<TASK_TRIGGER> triggers;
    SYSTEMTIME nextRun{};  // what GetNextRunTime gives when set; else the first enabled time trigger
    RunState run;
};

// One recorded platform call: the operation and its subject (the task name, the target text).
struct Call {
    std::wstring op;
    std::wstring arg;
};

// One place where a call can be failed: the n-th call (from 1) of an operation.
struct FaultSite {
    std::wstring op;
    int nth = 1;
};
std::wstring ToString(const FaultSite& site);

// Operation names of the record and the failure plan are the platform method names
// ("NewWorkItem", "SetTrigger", "Save", "Next", ...), with these special forms:
//   "CoCreateInstance"                the creation of the scheduler object itself
//   "QueryInterface(IPersistFile)"    QueryInterface on a task, with the interface's name
//   "ITaskTrigger::GetTrigger"        the trigger object's GetTrigger and GetTriggerString
//   "ITaskTrigger::GetTriggerString"  ("GetTrigger" and "GetTriggerString" are the task's)
inline constexpr wchar_t kCreateScheduler[] = L"CoCreateInstance";

class ServiceState {
public:
    // The store: names are compared without regard to case and keep their first spelling;
    // enumeration yields them in store order (the order in which they were first saved).
    StoredTask* Find(const std::wstring& name);
    const StoredTask* Find(const std::wstring& name) const;
    bool Has(const std::wstring& name) const { return Find(name) != nullptr; }
    // Adds a task (at the end of the store) or replaces an existing one in place.
    StoredTask& Put(const std::wstring& name, const StoredTask& task);
    bool Remove(const std::wstring& name);
    size_t Count() const { return tasks_.size(); }
    std::vector<std::wstring> Names() const;
    const std::wstring& NameAt(size_t i) const { return tasks_[i].first; }

    // The failure plan: the n-th call of `op` from now on answers `code` and does nothing else.
    void Fail(const std::wstring& op, HRESULT code, int nth = 1);
    void Fail(const FaultSite& site, HRESULT code) { Fail(site.op, code, site.nth); }
    // The creation of the scheduler object fails with `code`.
    void FailCreation(HRESULT code, int nth = 1) { Fail(kCreateScheduler, code, nth); }

    // Runs `hook` just before the n-th call of `op` from now on (before its planned failure).
    void Before(const std::wstring& op, int nth, std::function<void()> hook);

    // The record of calls, oldest first.
    const std::vector<Call>& Calls() const { return calls_; }
    bool Called(const std::wstring& op) const { return CountOf(op) > 0; }
    int CountOf(const std::wstring& op) const;
    // The recorded calls as fault sites: each call with its rank among calls of the same name.
    std::vector<FaultSite> Sites() const;
    void ClearCalls() { calls_.clear(); }
    // The last text given to SetTargetComputer (nullopt when never called, "(null)" for NULL).
    std::optional<std::wstring> Target() const { return target_; }

    // References held on all objects of this service; 0 when everything was released.
    long LiveReferences() const { return liveRefs_; }

    // The fixed clock that the code under test reads.
    SYSTEMTIME Now() const { return now_; }
    void SetNow(const SYSTEMTIME& now) { now_ = now; }

    // Marks a stored task's run as ended with `exitCode` (the program exited by itself).
    void EndRun(const std::wstring& name, DWORD exitCode);

    // For the objects of the service. A call is recorded and its hooks run; a planned
    // failure gives its code, which the method returns at once.
    std::optional<HRESULT> Enter(const std::wstring& op, const std::wstring& arg = {});
    void AddReference() { ++liveRefs_; }
    void DropReference() { --liveRefs_; }
    void SetTarget(const std::wstring& text) { target_ = text; }

private:
    struct Planned {
        std::wstring op;
        int at;  // the count of `op` at which it fires
        HRESULT code;
        bool done = false;
    };
    struct Hook {
        std::wstring op;
        int at;
        std::function<void()> run;
        bool done = false;
    };
    int Seen(const std::wstring& op) const;

    std::vector<std::pair<std::wstring, StoredTask>> tasks_;
    std::vector<Call> calls_;
    std::vector<std::pair<std::wstring, int>> seen_;  // calls per operation, never cleared
    std::vector<Planned> plan_;
    std::vector<Hook> hooks_;
    std::optional<std::wstring> target_;
    long liveRefs_ = 0;
    SYSTEMTIME now_{2031, 3, 5, 14, 9, 26, 53, 0};  // Friday 14 March 2031, 09:26:53
};

// Installs an in-memory service and its clock as the server's Task Scheduler for the life of
// the scope; the platform's own is restored when the last one ends. While several are alive
// the latest answers, whatever order they end in. The state outlives the scope for
// as long as any of its objects is alive.
class InMemoryService {
public:
    InMemoryService();
    ~InMemoryService();
    InMemoryService(const InMemoryService&) = delete;
    InMemoryService& operator=(const InMemoryService&) = delete;

    ServiceState* operator->() { return state_.get(); }
    ServiceState& operator*() { return *state_; }

    // A new scheduler object of this service, as the factory hands it out (one reference).
    HRESULT CreateScheduler(ITaskScheduler** scheduler);
    // A stored task, opened through a scheduler object of this service as Activate opens it.
    HRESULT OpenTask(const wchar_t* name, ITask** task);

private:
    std::shared_ptr<ServiceState> state_;
};

// A daily trigger record at the given date and time, every `days` days, no flags.
TASK_TRIGGER DailyTrigger(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD days = 1);

}  // namespace qsm::support
