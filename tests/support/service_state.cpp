// The state of the in-memory service: store, failure plan, hooks, record of calls, clock.
#include "tests/support/in_memory_service.h"

#include <wchar.h>

#include <algorithm>

namespace qsm::support {
namespace {

// Task names are compared without regard to case, so "Alpha" and "ALPHA" are one task.
bool SameName(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

std::wstring ToString(const FaultSite& site) { return site.op + L" #" + std::to_wstring(site.nth); }

// The pointer leads into the store itself: a change made through it changes the stored task.
StoredTask* ServiceState::Find(const std::wstring& name) {
    for (auto& [stored, task] : tasks_)
        if (SameName(stored, name)) return &task;
    return nullptr;
}

const StoredTask* ServiceState::Find(const std::wstring& name) const {
    // The cast only shares the search; the result is const again for the caller.
    return const_cast<ServiceState*>(this)->Find(name);
}

// Replacing a task keeps its place in the order and its first spelling: Put of "ALPHA" after
// "Alpha" leaves the name "Alpha".
StoredTask& ServiceState::Put(const std::wstring& name, const StoredTask& task) {
    if (StoredTask* existing = Find(name)) return *existing = task;
    tasks_.emplace_back(name, task);
    return tasks_.back().second;
}

bool ServiceState::Remove(const std::wstring& name) {
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (!SameName(it->first, name)) continue;
        tasks_.erase(it);
        return true;
    }
    return false;
}

std::vector<std::wstring> ServiceState::Names() const {
    std::vector<std::wstring> names;
    for (const auto& entry : tasks_) names.push_back(entry.first);
    return names;
}

int ServiceState::Seen(const std::wstring& op) const {
    for (const auto& [name, count] : seen_)
        if (name == op) return count;
    return 0;
}

// nth counts from the calls already seen: after two Saves, nth 1 plans the failure of the third.
void ServiceState::Fail(const std::wstring& op, HRESULT code, int nth) {
    plan_.push_back({op, Seen(op) + nth, code});
}

void ServiceState::Before(const std::wstring& op, int nth, std::function<void()> hook) {
    hooks_.push_back({op, Seen(op) + nth, std::move(hook)});
}

int ServiceState::CountOf(const std::wstring& op) const {
    int n = 0;
    for (const Call& call : calls_) n += call.op == op;
    return n;
}

// Numbers each recorded call among those of the same operation, so Save, Next, Save gives Save #1,
// Next #1, Save #2.
std::vector<FaultSite> ServiceState::Sites() const {
    std::vector<FaultSite> sites;
    for (size_t i = 0; i < calls_.size(); ++i) {
        int nth = 1;
        for (size_t j = 0; j < i; ++j) nth += calls_[j].op == calls_[i].op;
        sites.push_back({calls_[i].op, nth});
    }
    return sites;
}

// Ends a run as if the program had exited by itself; a name that is not stored is ignored.
void ServiceState::EndRun(const std::wstring& name, DWORD exitCode) {
    StoredTask* task = Find(name);
    if (!task) return;
    task->run.status = SCHED_S_TASK_READY;
    task->run.exitCode = exitCode;
}

// Records the call, counts it, runs the hooks due at this count and then looks for a planned
// failure. Hooks come first, so they can change the store before the call is answered. An empty
// result means that no failure is planned for this call.
std::optional<HRESULT> ServiceState::Enter(const std::wstring& op, const std::wstring& arg) {
    calls_.push_back({op, arg});
    auto seen = std::find_if(seen_.begin(), seen_.end(), [&](const auto& e) { return e.first == op; });
    if (seen == seen_.end()) seen = seen_.insert(seen_.end(), {op, 0});
    // Kept by value, because a hook may call the service again and so raise the count or extend
    // seen_.
    const int count = ++seen->second;
    // A hook may add hooks or plans; index instead of iterating.
    for (size_t i = 0; i < hooks_.size(); ++i) {
        if (hooks_[i].done || hooks_[i].op != op || hooks_[i].at != count) continue;
        hooks_[i].done = true;
        // Runs a copy, since a hook that adds hooks may move the elements of hooks_, the running
        // function among them.
        auto run = hooks_[i].run;
        run();
    }
    for (Planned& planned : plan_) {
        if (planned.done || planned.op != op || planned.at != count) continue;
        planned.done = true;
        // Of two plans for the same call, the one added first answers.
        return planned.code;
    }
    return std::nullopt;
}

// Fields not set here stay zero, so the trigger has no end date and no repetition.
TASK_TRIGGER DailyTrigger(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD days) {
    TASK_TRIGGER trigger{};
    trigger.cbTriggerSize = sizeof(TASK_TRIGGER);
    trigger.wBeginYear = year;
    trigger.wBeginMonth = month;
    trigger.wBeginDay = day;
    trigger.wStartHour = hour;
    trigger.wStartMinute = minute;
    trigger.TriggerType = TASK_TIME_TRIGGER_DAILY;
    trigger.Type.Daily.DaysInterval = days;
    return trigger;
}

}  // namespace qsm::support
