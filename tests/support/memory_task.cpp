// The task object: an in-memory copy of a stored record, saved through IPersistFile.
#include "tests/support/memory_objects.h"

namespace qsm::support {
namespace {

// Implements an open task as a private copy of a stored record. The property and trigger methods
// read and edit that copy, and the edits reach the store only through Save with a null file. Run
// state is the exception: Run, Terminate and the status getters use the stored record when one
// exists under the task's name. The methods call Enter with their own operation name first and
// return its result, if it gives one, before checking arguments or changing anything.
constexpr HRESULT kTriggerNotFound = SCHED_E_TRIGGER_NOT_FOUND;

// All three date fields at zero mean "not set"; the time of day is not looked at.
bool IsZero(const SYSTEMTIME& t) { return t.wYear == 0 && t.wMonth == 0 && t.wDay == 0; }

// Relies on the enum's order: the time-based types are 0 to 4, and the idle, system start and
// logon types follow them.
bool IsTimeTrigger(const TASK_TRIGGER& t) {
    return t.TriggerType <= TASK_TIME_TRIGGER_MONTHLYDOW;
}

// The first run of an enabled time trigger: its begin date at its start time.
SYSTEMTIME StartOf(const TASK_TRIGGER& t) {
    // Seconds, milliseconds and wDayOfWeek stay zero, so a start of 09:30 gives 09:30:00.000 with
    // no weekday worked out.
    SYSTEMTIME s{};
    s.wYear = t.wBeginYear;
    s.wMonth = t.wBeginMonth;
    s.wDay = t.wBeginDay;
    s.wHour = t.wStartHour;
    s.wMinute = t.wStartMinute;
    return s;
}

}  // namespace

// Adds no reference itself: the base QueryInterface calls AddRef once this succeeds.
HRESULT MemoryTask::Interface(REFIID riid, void** ppv) {
    if (IsEqualIID(riid, IID_IPersistFile)) {
        // Failing here leaves the caller's pointer null, because QueryInterface has already
        // cleared it.
        if (auto fail = Enter(L"QueryInterface(IPersistFile)")) return *fail;
        *ppv = static_cast<IPersistFile*>(this);
        return S_OK;
    }
    // ITask derives from IScheduledWorkItem, so one pointer serves both. The request is mapped to
    // the identity the base class knows.
    return MemoryObject::Interface(IsEqualIID(riid, IID_IScheduledWorkItem) ? IID_ITask : riid, ppv);
}

// Null for an index past the end. The pointer goes into the vector, so adding or deleting a
// trigger can invalidate it; look it up again for each call.
TASK_TRIGGER* MemoryTask::TriggerAt(WORD index) {
    return index < task_.triggers.size() ? &task_.triggers[index] : nullptr;
}

// A saved task gives a reference into the store, so a change through it takes effect without Save
// and is seen by other open copies. A task not yet stored falls back to its own copy.
RunState& MemoryTask::StoredRun() {
    StoredTask* stored = state_->Find(name_);
    return stored ? stored->run : task_.run;
}

// Triggers

STDMETHODIMP MemoryTask::CreateTrigger(WORD* index, ITaskTrigger** trigger) {
    if (auto fail = Enter(L"CreateTrigger")) return *fail;
    if (!index || !trigger) return E_INVALIDARG;
    const SYSTEMTIME now = state_->Now();
    TASK_TRIGGER fresh = DailyTrigger(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    // A new trigger starts disabled, so GetNextRunTime passes over it until SetTrigger stores a
    // record without this flag.
    fresh.rgFlags = TASK_TRIGGER_FLAG_DISABLED;
    // Appending keeps the existing indexes valid: with two triggers present, the new one gets
    // index 2. The object returned for it carries one reference, which the caller must release.
    task_.triggers.push_back(fresh);
    dirty_ = true;
    *index = WORD(task_.triggers.size() - 1);
    *trigger = new MemoryTrigger(state_, this, *index);
    return S_OK;
}

STDMETHODIMP MemoryTask::DeleteTrigger(WORD index) {
    if (auto fail = Enter(L"DeleteTrigger")) return *fail;
    if (!TriggerAt(index)) return kTriggerNotFound;
    // Later triggers move down by one, but open trigger objects keep their index. After deleting
    // index 1 of three, an object bound to 1 reaches the former third trigger, and one bound to 2
    // gets SCHED_E_TRIGGER_NOT_FOUND.
    task_.triggers.erase(task_.triggers.begin() + index);
    dirty_ = true;
    return S_OK;
}

STDMETHODIMP MemoryTask::GetTriggerCount(WORD* count) {
    if (auto fail = Enter(L"GetTriggerCount")) return *fail;
    if (!count) return E_INVALIDARG;
    *count = WORD(task_.triggers.size());
    return S_OK;
}

STDMETHODIMP MemoryTask::GetTrigger(WORD index, ITaskTrigger** trigger) {
    if (auto fail = Enter(L"GetTrigger")) return *fail;
    if (!trigger) return E_INVALIDARG;
    *trigger = nullptr;
    // The index is checked here to refuse a missing trigger at once; the trigger object looks it
    // up again on each later call.
    if (!TriggerAt(index)) return kTriggerNotFound;
    *trigger = new MemoryTrigger(state_, this, index);
    return S_OK;
}

STDMETHODIMP MemoryTask::GetTriggerString(WORD index, LPWSTR* text) {
    if (auto fail = Enter(L"GetTriggerString")) return *fail;
    if (!text) return E_INVALIDARG;
    *text = nullptr;
    const TASK_TRIGGER* trigger = TriggerAt(index);
    return trigger ? HandOut(DescribeTrigger(*trigger), text) : kTriggerNotFound;
}

STDMETHODIMP MemoryTask::GetRunTimes(const LPSYSTEMTIME, const LPSYSTEMTIME, WORD*, LPSYSTEMTIME*) {
    if (auto fail = Enter(L"GetRunTimes")) return *fail;
    return E_NOTIMPL;
}

STDMETHODIMP MemoryTask::GetNextRunTime(SYSTEMTIME* next) {
    if (auto fail = Enter(L"GetNextRunTime")) return *fail;
    if (!next) return E_INVALIDARG;
    *next = SYSTEMTIME{};
    // This and the two results at the end are success codes that come with a zeroed time, so
    // callers must compare with S_OK instead of using SUCCEEDED.
    if (task_.flags & TASK_FLAG_DISABLED) return SCHED_S_TASK_DISABLED;
    bool eventTrigger = false;
    // The first enabled time trigger in list order decides; dates are not compared with each other
    // or with the current time. A nextRun set in the record takes precedence over that trigger's
    // start.
    for (const TASK_TRIGGER& t : task_.triggers) {
        if (t.rgFlags & TASK_TRIGGER_FLAG_DISABLED) continue;
        // An event trigger has no time to report, but the search goes on because a later time
        // trigger still wins. Logon followed by once at 08:00 gives 08:00; logon alone gives
        // SCHED_S_EVENT_TRIGGER.
        if (!IsTimeTrigger(t)) { eventTrigger = true; continue; }
        *next = IsZero(task_.nextRun) ? StartOf(t) : task_.nextRun;
        return S_OK;
    }
    return eventTrigger ? SCHED_S_EVENT_TRIGGER : SCHED_S_TASK_NO_VALID_TRIGGERS;
}

// Running: the run state belongs to the stored task.

STDMETHODIMP MemoryTask::Run() {
    if (auto fail = Enter(L"Run")) return *fail;
    StoredTask* stored = state_->Find(name_);
    // StoredRun is not used here, because its fallback would let a task that was never saved run.
    if (!stored) return SCHED_E_TASK_NOT_READY;
    stored->run.status = SCHED_S_TASK_RUNNING;
    stored->run.lastRun = state_->Now();
    // The run time is cut to the minute: 10:15:42.300 is kept as 10:15:00.000.
    stored->run.lastRun.wSecond = 0;
    stored->run.lastRun.wMilliseconds = 0;
    return S_OK;
}

STDMETHODIMP MemoryTask::Terminate() {
    if (auto fail = Enter(L"Terminate")) return *fail;
    RunState& run = StoredRun();
    if (run.status != SCHED_S_TASK_RUNNING) return SCHED_E_TASK_NOT_RUNNING;
    // lastRun stays as it was, so after Run and Terminate GetExitCode returns S_OK with code 0.
    run.status = SCHED_S_TASK_TERMINATED;
    run.exitCode = 0;
    return S_OK;
}

STDMETHODIMP MemoryTask::EditWorkItem(HWND, DWORD) {
    if (auto fail = Enter(L"EditWorkItem")) return *fail;
    return E_NOTIMPL;
}

STDMETHODIMP MemoryTask::GetMostRecentRunTime(SYSTEMTIME* last) {
    if (auto fail = Enter(L"GetMostRecentRunTime")) return *fail;
    if (!last) return E_INVALIDARG;
    *last = StoredRun().lastRun;
    // The zeroed time is still written when the task has not run.
    return IsZero(*last) ? SCHED_S_TASK_HAS_NOT_RUN : S_OK;
}

STDMETHODIMP MemoryTask::GetStatus(HRESULT* status) {
    if (auto fail = Enter(L"GetStatus")) return *fail;
    if (!status) return E_INVALIDARG;
    const RunState& run = StoredRun();
    // The order sets the precedence: running, then disabled, then no triggers. A disabled task
    // started with Run reports running, and after Terminate it reports disabled, not terminated.
    // Flags and triggers come from this copy, so unsaved edits count.
    if (run.status == SCHED_S_TASK_RUNNING) *status = run.status;
    else if (task_.flags & TASK_FLAG_DISABLED) *status = SCHED_S_TASK_DISABLED;
    else if (task_.triggers.empty()) *status = SCHED_S_TASK_NOT_SCHEDULED;
    else *status = run.status;
    return S_OK;
}

STDMETHODIMP MemoryTask::GetExitCode(DWORD* code) {
    if (auto fail = Enter(L"GetExitCode")) return *fail;
    if (!code) return E_INVALIDARG;
    const RunState& run = StoredRun();
    *code = run.exitCode;
    // Whether the task has run is judged by lastRun, not by its status; the code is written either
    // way.
    return IsZero(run.lastRun) ? SCHED_S_TASK_HAS_NOT_RUN : S_OK;
}

// Properties

HRESULT MemoryTask::SetText(const wchar_t* op, std::wstring& field, LPCWSTR text) {
    if (auto fail = Enter(op)) return *fail;
    // Null is refused, but an empty string is accepted and clears the field.
    if (!text) return E_INVALIDARG;
    field = text;
    dirty_ = true;
    return S_OK;
}

HRESULT MemoryTask::GetText(const wchar_t* op, const std::wstring& field, LPWSTR* text) {
    if (auto fail = Enter(op)) return *fail;
    return HandOut(field, text);
}

HRESULT MemoryTask::SetNumber(const wchar_t* op, DWORD& field, DWORD value) {
    if (auto fail = Enter(op)) return *fail;
    // The field is a reference into task_, so this edits the copy. Any value is taken, and setting
    // the same value again still marks the task dirty.
    field = value;
    dirty_ = true;
    return S_OK;
}

HRESULT MemoryTask::GetNumber(const wchar_t* op, DWORD field, DWORD* value) {
    if (auto fail = Enter(op)) return *fail;
    if (!value) return E_INVALIDARG;
    *value = field;
    return S_OK;
}

STDMETHODIMP MemoryTask::SetIdleWait(WORD idle, WORD deadline) {
    if (auto fail = Enter(L"SetIdleWait")) return *fail;
    task_.idleWait = idle;
    task_.idleDeadline = deadline;
    dirty_ = true;
    return S_OK;
}

STDMETHODIMP MemoryTask::GetIdleWait(WORD* idle, WORD* deadline) {
    if (auto fail = Enter(L"GetIdleWait")) return *fail;
    if (!idle || !deadline) return E_INVALIDARG;
    *idle = task_.idleWait;
    *deadline = task_.idleDeadline;
    return S_OK;
}

// Each accessor passes its own method name, so Enter can tell apart calls that share a helper.
STDMETHODIMP MemoryTask::SetComment(LPCWSTR text) { return SetText(L"SetComment", task_.comment, text); }
STDMETHODIMP MemoryTask::GetComment(LPWSTR* text) { return GetText(L"GetComment", task_.comment, text); }
STDMETHODIMP MemoryTask::SetCreator(LPCWSTR text) { return SetText(L"SetCreator", task_.creator, text); }
STDMETHODIMP MemoryTask::GetCreator(LPWSTR* text) { return GetText(L"GetCreator", task_.creator, text); }

STDMETHODIMP MemoryTask::SetApplicationName(LPCWSTR text) {
    return SetText(L"SetApplicationName", task_.application, text);
}
STDMETHODIMP MemoryTask::GetApplicationName(LPWSTR* text) {
    return GetText(L"GetApplicationName", task_.application, text);
}
STDMETHODIMP MemoryTask::SetParameters(LPCWSTR text) { return SetText(L"SetParameters", task_.parameters, text); }
STDMETHODIMP MemoryTask::GetParameters(LPWSTR* text) { return GetText(L"GetParameters", task_.parameters, text); }
STDMETHODIMP MemoryTask::SetWorkingDirectory(LPCWSTR text) {
    return SetText(L"SetWorkingDirectory", task_.workingDirectory, text);
}
STDMETHODIMP MemoryTask::GetWorkingDirectory(LPWSTR* text) {
    return GetText(L"GetWorkingDirectory", task_.workingDirectory, text);
}

STDMETHODIMP MemoryTask::SetWorkItemData(WORD size, BYTE data[]) {
    if (auto fail = Enter(L"SetWorkItemData")) return *fail;
    // Null data is allowed with size 0, which clears the stored bytes.
    if (size && !data) return E_INVALIDARG;
    task_.workItemData.assign(data, data + size);
    dirty_ = true;
    return S_OK;
}

STDMETHODIMP MemoryTask::GetWorkItemData(WORD* size, BYTE** data) {
    if (auto fail = Enter(L"GetWorkItemData")) return *fail;
    if (!size || !data) return E_INVALIDARG;
    *size = WORD(task_.workItemData.size());
    *data = nullptr;
    // Empty data succeeds with size 0 and a null pointer, so the caller has nothing to free.
    if (task_.workItemData.empty()) return S_OK;
    *data = static_cast<BYTE*>(CoTaskMemAlloc(*size));
    if (!*data) return E_OUTOFMEMORY;
    // The caller owns this block and frees it with CoTaskMemFree.
    memcpy(*data, task_.workItemData.data(), *size);
    return S_OK;
}

// The retry settings are not implemented by the platform either.
STDMETHODIMP MemoryTask::SetErrorRetryCount(WORD) {
    if (auto fail = Enter(L"SetErrorRetryCount")) return *fail;
    return E_NOTIMPL;
}
STDMETHODIMP MemoryTask::GetErrorRetryCount(WORD*) {
    if (auto fail = Enter(L"GetErrorRetryCount")) return *fail;
    return E_NOTIMPL;
}
STDMETHODIMP MemoryTask::SetErrorRetryInterval(WORD) {
    if (auto fail = Enter(L"SetErrorRetryInterval")) return *fail;
    return E_NOTIMPL;
}
STDMETHODIMP MemoryTask::GetErrorRetryInterval(WORD*) {
    if (auto fail = Enter(L"GetErrorRetryInterval")) return *fail;
    return E_NOTIMPL;
}

// GetNextRunTime and GetStatus read TASK_FLAG_DISABLED from this copy, so setting it shows there
// before Save.
STDMETHODIMP MemoryTask::SetFlags(DWORD value) { return SetNumber(L"SetFlags", task_.flags, value); }

STDMETHODIMP MemoryTask::GetFlags(DWORD* value) { return GetNumber(L"GetFlags", task_.flags, value); }

// The password is accepted and dropped: nothing of it is kept or recorded.
STDMETHODIMP MemoryTask::SetAccountInformation(LPCWSTR account, LPCWSTR) {
    if (auto fail = Enter(L"SetAccountInformation")) return *fail;
    if (!account) return E_INVALIDARG;
    task_.account = account;
    // Kept apart from the text so that an empty account name still counts as set.
    task_.hasAccount = true;
    dirty_ = true;
    return S_OK;
}

STDMETHODIMP MemoryTask::GetAccountInformation(LPWSTR* account) {
    if (auto fail = Enter(L"GetAccountInformation")) return *fail;
    if (!account) return E_INVALIDARG;
    *account = nullptr;
    if (!task_.hasAccount) return SCHED_E_ACCOUNT_INFORMATION_NOT_SET;
    return HandOut(task_.account, account);
}

STDMETHODIMP MemoryTask::SetPriority(DWORD value) { return SetNumber(L"SetPriority", task_.priority, value); }

STDMETHODIMP MemoryTask::GetPriority(DWORD* value) { return GetNumber(L"GetPriority", task_.priority, value); }

STDMETHODIMP MemoryTask::SetTaskFlags(DWORD value) { return SetNumber(L"SetTaskFlags", task_.taskFlags, value); }

STDMETHODIMP MemoryTask::GetTaskFlags(DWORD* value) { return GetNumber(L"GetTaskFlags", task_.taskFlags, value); }

STDMETHODIMP MemoryTask::SetMaxRunTime(DWORD value) { return SetNumber(L"SetMaxRunTime", task_.maxRunTime, value); }

STDMETHODIMP MemoryTask::GetMaxRunTime(DWORD* value) { return GetNumber(L"GetMaxRunTime", task_.maxRunTime, value); }

// IPersistFile: Save(NULL, ...) writes the copy to the store under its name; the run state
// already in the store stays.

STDMETHODIMP MemoryTask::GetClassID(CLSID* clsid) {
    if (auto fail = Enter(L"GetClassID")) return *fail;
    if (!clsid) return E_POINTER;
    *clsid = CLSID_CTask;
    return S_OK;
}

STDMETHODIMP MemoryTask::IsDirty() {
    if (auto fail = Enter(L"IsDirty")) return *fail;
    // S_FALSE is a success code too, so callers must compare with S_OK.
    return dirty_ ? S_OK : S_FALSE;
}

STDMETHODIMP MemoryTask::Load(LPCOLESTR, DWORD) {
    if (auto fail = Enter(L"Load")) return *fail;
    return E_NOTIMPL;
}

STDMETHODIMP MemoryTask::Save(LPCOLESTR file, BOOL) {
    if (auto fail = Enter(L"Save")) return *fail;
    if (file) return E_NOTIMPL;
    StoredTask copy = task_;
    // The task may have been run or terminated since this copy was opened; saving the copy's own
    // run state would undo that. A first save keeps the copy's state.
    if (const StoredTask* stored = state_->Find(name_)) copy.run = stored->run;
    state_->Put(name_, copy);
    // Cleared only after the write, so a failed call or one with a file name leaves the task
    // dirty.
    dirty_ = false;
    return S_OK;
}

STDMETHODIMP MemoryTask::SaveCompleted(LPCOLESTR) {
    if (auto fail = Enter(L"SaveCompleted")) return *fail;
    return S_OK;
}

STDMETHODIMP MemoryTask::GetCurFile(LPOLESTR* file) {
    if (auto fail = Enter(L"GetCurFile")) return *fail;
    // The path is built from the name alone, saved or not: "first" gives
    // C:\windows\Tasks\first.job.
    return HandOut(L"C:\\windows\\Tasks\\" + name_ + L".job", file);
}

}  // namespace qsm::support
