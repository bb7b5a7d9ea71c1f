// The scope that installs the in-memory service, and its scheduler object.
#include "tests/support/in_memory_service.h"

#include <algorithm>
#include <vector>

#include "taskservice/task_service.h"
#include "tests/support/memory_objects.h"

namespace qsm::support {
namespace {

// The installed services, latest last; the latest one answers. Scopes may end in any order.
std::vector<InMemoryService*> g_installed;

// Needs a non-empty list, which InstallLatest ensures by registering it while a service is
// installed. The last entry is looked up at each call, so a later scope takes over.
HRESULT CurrentScheduler(ITaskScheduler** scheduler) { return g_installed.back()->CreateScheduler(scheduler); }
SYSTEMTIME CurrentClock() { return (*g_installed.back())->Now(); }

void InstallLatest() {
    taskservice::SetSchedulerFactory(g_installed.empty() ? nullptr : CurrentScheduler);
    taskservice::SetClock(g_installed.empty() ? nullptr : CurrentClock);
}

constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr HRESULT kNameInUse = HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);

std::wstring Arg(LPCWSTR text) { return text ? std::wstring(text) : std::wstring(L"(null)"); }

}  // namespace

InMemoryService::InMemoryService() : state_(std::make_shared<ServiceState>()) {
    g_installed.push_back(this);
    InstallLatest();
}

InMemoryService::~InMemoryService() {
    // Removes this service by address rather than taking the last entry: with A then B installed,
    // ending A first leaves B answering.
    g_installed.erase(std::find(g_installed.begin(), g_installed.end(), this));
    InstallLatest();
}

// Goes through CreateScheduler and Activate, so both calls are recorded and a failure planned for
// either one is returned here.
HRESULT InMemoryService::OpenTask(const wchar_t* name, ITask** task) {
    ITaskScheduler* scheduler = nullptr;
    HRESULT hr = CreateScheduler(&scheduler);
    if (FAILED(hr)) return hr;
    hr = scheduler->Activate(name, IID_ITask, reinterpret_cast<IUnknown**>(task));
    scheduler->Release();
    return hr;
}

HRESULT InMemoryService::CreateScheduler(ITaskScheduler** scheduler) {
    // A null pointer is refused before Enter, so that call is neither recorded nor counted against
    // the failure plan.
    if (!scheduler) return E_POINTER;
    *scheduler = nullptr;
    if (auto fail = state_->Enter(kCreateScheduler)) return *fail;
    *scheduler = new MemoryScheduler(state_);
    return S_OK;
}

HRESULT HandOut(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    // Counts the terminator: with a two-byte wchar_t, a text of 3 characters takes 8 bytes. The
    // caller owns the block and frees it with CoTaskMemFree.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    memcpy(*out, text.c_str(), bytes);
    return S_OK;
}

STDMETHODIMP MemoryScheduler::SetTargetComputer(LPCWSTR computer) {
    if (auto fail = state_->Enter(L"SetTargetComputer", Arg(computer))) return *fail;
    state_->SetTarget(Arg(computer));
    // Null and empty text both leave target_ empty, which GetTargetComputer answers with its
    // default name, while the record keeps (null) for null.
    target_ = computer ? computer : L"";
    return S_OK;
}

STDMETHODIMP MemoryScheduler::GetTargetComputer(LPWSTR* computer) {
    if (auto fail = state_->Enter(L"GetTargetComputer")) return *fail;
    return HandOut(target_.empty() ? L"\\\\MEMORY" : target_, computer);
}

STDMETHODIMP MemoryScheduler::Enum(IEnumWorkItems** items) {
    if (auto fail = state_->Enter(L"Enum")) return *fail;
    if (!items) return E_INVALIDARG;
    *items = new MemoryEnum(state_, 0);
    return S_OK;
}

// Enter comes first, so a planned failure is given before the arguments are checked. A wrong
// interface is refused before the name is looked up.
STDMETHODIMP MemoryScheduler::Activate(LPCWSTR name, REFIID riid, IUnknown** unknown) {
    if (auto fail = state_->Enter(L"Activate", Arg(name))) return *fail;
    if (!name || !unknown) return E_INVALIDARG;
    *unknown = nullptr;
    if (!IsEqualIID(riid, IID_ITask)) return E_NOINTERFACE;
    const StoredTask* stored = state_->Find(name);
    if (!stored) return kNotFound;
    *unknown = static_cast<ITask*>(new MemoryTask(state_, name, *stored));
    return S_OK;
}

STDMETHODIMP MemoryScheduler::Delete(LPCWSTR name) {
    if (auto fail = state_->Enter(L"Delete", Arg(name))) return *fail;
    if (!name) return E_INVALIDARG;
    return state_->Remove(name) ? S_OK : kNotFound;
}

STDMETHODIMP MemoryScheduler::NewWorkItem(LPCWSTR name, REFCLSID clsid, REFIID riid, IUnknown** unknown) {
    if (auto fail = state_->Enter(L"NewWorkItem", Arg(name))) return *fail;
    if (!name || !unknown) return E_INVALIDARG;
    *unknown = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_CTask)) return CLASS_E_CLASSNOTAVAILABLE;
    if (!IsEqualIID(riid, IID_ITask)) return E_NOINTERFACE;
    // The name is checked against the store, but this method puts nothing there itself;
    // AddWorkItem is one way to store the record.
    if (state_->Has(name)) return kNameInUse;
    StoredTask fresh;
    fresh.run.status = SCHED_S_TASK_HAS_NOT_RUN;
    *unknown = static_cast<ITask*>(new MemoryTask(state_, name, fresh));
    return S_OK;
}

STDMETHODIMP MemoryScheduler::AddWorkItem(LPCWSTR name, IScheduledWorkItem* item) {
    if (auto fail = state_->Enter(L"AddWorkItem", Arg(name))) return *fail;
    // The cast gives null for a null item and for an object of another class, so both end in
    // E_INVALIDARG.
    auto* task = dynamic_cast<MemoryTask*>(item);
    if (!name || !task) return E_INVALIDARG;
    // Put would replace a task of that name in place, so a name in use must be refused first.
    if (state_->Has(name)) return kNameInUse;
    state_->Put(name, task->Record());
    return S_OK;
}

STDMETHODIMP MemoryScheduler::IsOfType(LPCWSTR name, REFIID riid) {
    if (auto fail = state_->Enter(L"IsOfType", Arg(name))) return *fail;
    if (!name) return E_INVALIDARG;
    if (!state_->Has(name)) return kNotFound;
    // S_FALSE is a success code, so a caller must compare with S_OK; SUCCEEDED also holds for
    // another interface.
    return IsEqualIID(riid, IID_ITask) ? S_OK : S_FALSE;
}

}  // namespace qsm::support
