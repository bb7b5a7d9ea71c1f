#include "taskservice/task_service.h"

#include "server/barrier.h"
#include "server/owners.h"
#include "taskservice/task_names.h"

namespace qsm::taskservice {
namespace {

constexpr HRESULT kSharingViolation = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
constexpr HRESULT kNameInUse = HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr HRESULT kPathNotFound = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
constexpr HRESULT kInvalidName = HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
constexpr HRESULT kFileTooLarge = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
constexpr int kRetries = 6;
constexpr DWORD kRetryPauseMs = 100;

HRESULT PlatformScheduler(ITaskScheduler** scheduler) {
    return CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                            IID_ITaskScheduler, reinterpret_cast<void**>(scheduler));
}

SYSTEMTIME PlatformClock() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
}

SchedulerFactory g_factory = PlatformScheduler;
Clock g_clock = PlatformClock;

// The scheduler's own service reads job files right after they are written; a save or a
// delete that meets it is tried again a few times, within well under a second.
template <class Call>
HRESULT RetryWhileShared(Call call) {
    HRESULT hr = call();
    for (int i = 1; i < kRetries && hr == kSharingViolation; ++i) {
        Sleep(kRetryPauseMs);
        hr = call();
    }
    return hr;
}

// The look-up's answers that say no job file of the name is there: the creation goes on, and
// a name the platform cannot store fails where its save fails. Any other answer may stand for
// a stored file that cannot be read at the moment.
bool NamesNoStoredTask(HRESULT lookUp) {
    return lookUp == kNotFound || lookUp == kPathNotFound || lookUp == kInvalidName;
}

HRESULT NewTask(ITaskScheduler* scheduler, const wchar_t* name, ComPtr<ITask>& task) {
    RETURN_IF_FAILED(CheckNewTaskName(name));
    ComPtr<ITask> existing;
    const HRESULT hr = RetryWhileShared([&] {
        return scheduler->Activate(name, IID_ITask,
                                   reinterpret_cast<IUnknown**>(existing.ReleaseAndGetAddressOf()));
    });
    if (SUCCEEDED(hr)) return kNameInUse;
    if (!NamesNoStoredTask(hr)) return hr;  // a stored task that cannot be read is not overwritten
    return scheduler->NewWorkItem(name, CLSID_CTask, IID_ITask,
                                  reinterpret_cast<IUnknown**>(task.ReleaseAndGetAddressOf()));
}

HRESULT OpenTask(ITaskScheduler* scheduler, const wchar_t* name, ComPtr<ITask>& task) {
    RETURN_IF_FAILED(CheckTaskName(name));
    return RetryWhileShared([&] {
        return scheduler->Activate(name, IID_ITask,
                                   reinterpret_cast<IUnknown**>(task.ReleaseAndGetAddressOf()));
    });
}

// A connection for one call: `use` runs on it, and the connection is dropped before a failure
// is reported.
template <class Use>
HRESULT ForOneCall(const std::optional<std::wstring>& computer, Use use) {
    ComPtr<ITaskScheduler> scheduler;
    RETURN_IF_FAILED(Connect(computer, scheduler));
    const HRESULT hr = use(scheduler.Get());
    scheduler.Reset();
    RETURN_HR_REPORTED(hr);
}

using TextRead = HRESULT (STDMETHODCALLTYPE ITask::*)(LPWSTR*);
constexpr TextRead kFileTexts[] = {&ITask::GetApplicationName, &ITask::GetParameters,
                                   &ITask::GetWorkingDirectory, &ITask::GetCreator,
                                   &ITask::GetComment};

HRESULT CheckTextsFit(ITask* task) {
    size_t total = 0;
    for (const TextRead read : kFileTexts) {
        CoTaskMem<LPWSTR> text;
        RETURN_IF_FAILED((task->*read)(text.put()));
        if (text.get()) total += wcslen(text.get());
    }
    return total > kJobFileTextLimit ? kFileTooLarge : S_OK;
}

}  // namespace

void SetSchedulerFactory(SchedulerFactory factory) {
    g_factory = factory ? factory : PlatformScheduler;
}

void SetClock(Clock clock) { g_clock = clock ? clock : PlatformClock; }

SYSTEMTIME LocalNow() { return g_clock(); }

std::wstring TargetText(const std::wstring& computer) {
    if (!computer.empty() && computer[0] == L'\\') return computer;
    return L"\\\\" + computer;
}

HRESULT Connect(const std::optional<std::wstring>& computer, ComPtr<ITaskScheduler>& scheduler) {
    std::wstring target;
    if (computer) {
        target = TargetText(*computer);
        RETURN_HR_IF_REPORTED(HRESULT(kInvalidComputerName), target.size() > kTargetLimit);
    }
    scheduler.Reset();
    RETURN_IF_FAILED_REPORTED(g_factory(scheduler.ReleaseAndGetAddressOf()));
    if (computer) {
        const HRESULT hr = scheduler->SetTargetComputer(target.c_str());
        if (FAILED(hr)) scheduler.Reset();  // one not aimed at the computer is not handed out
        RETURN_IF_FAILED_REPORTED(hr);
    }
    return S_OK;
}

HRESULT ConnectAndOpen(const std::optional<std::wstring>& computer, const wchar_t* name,
                       ComPtr<ITask>& task) {
    return ForOneCall(computer, [&](ITaskScheduler* s) { return OpenTask(s, name, task); });
}

HRESULT ConnectAndCreate(const std::optional<std::wstring>& computer, const wchar_t* name,
                         ComPtr<ITask>& task) {
    return ForOneCall(computer, [&](ITaskScheduler* s) { return NewTask(s, name, task); });
}

HRESULT ConnectAndDelete(const std::optional<std::wstring>& computer, const wchar_t* name) {
    return ForOneCall(computer, [&](ITaskScheduler* s) { return DeleteTask(s, name); });
}

HRESULT DeleteTask(ITaskScheduler* scheduler, const wchar_t* name) {
    RETURN_IF_FAILED(CheckTaskName(name));
    return RetryWhileShared([&] { return scheduler->Delete(name); });
}

SaveResults Save(ITask* task) {
    SaveResults results;
    ComPtr<IPersistFile> file;
    results.reach = task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.GetAddressOf()));
    if (FAILED(results.reach)) return results;
    results.write = CheckTextsFit(task);
    if (FAILED(results.write)) return results;
    results.write = RetryWhileShared([&] { return file->Save(nullptr, TRUE); });
    return results;
}

HRESULT NameBatch::Next(IEnumWorkItems* items, ULONG wanted) {
    Reset();
    ULONG fetched = 0;
    const HRESULT hr = items->Next(wanted, &names_, &fetched);
    count_ = names_ ? fetched : 0;
    return Recorded(hr);
}

void NameBatch::Reset() {
    for (ULONG i = 0; i < count_; ++i) CoTaskMemFree(names_[i]);
    CoTaskMemFree(names_);
    names_ = nullptr;
    count_ = 0;
}

}  // namespace qsm::taskservice
