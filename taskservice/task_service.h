// The Task Scheduler as the server uses it, in whole steps: connecting, and opening, creating
// or deleting a task over a connection made for one call; saving a task; enumerating names in
// batches; the local clock. Every member connects anew; tests replace the scheduler factory and
// the clock through the seam below.
//
// Who reports: a call that connects (Connect, ConnectAndOpen, ConnectAndCreate,
// ConnectAndDelete) begins a member's work and reports its own failure through the failure
// path, returning the marked code for the member to pass on as it is (RETURN_IF_FAILED).
// Every other call works on what is open already and reports nothing: it returns the code as
// the platform or its own check gave it, and the member reports that code or answers in its
// own way (AddTaskEx answers a failed write with E_ACCESSDENIED, AddSchedule passes its
// write's code on unreported). The platform results these calls check are recorded for the
// member's boundary (server/barrier.h), as the member's own steps are.
#pragma once
#include <windows.h>
#include <mstask.h>
#include <wrl/client.h>

#include <optional>
#include <string>
#include <utility>

namespace qsm::taskservice {

using Microsoft::WRL::ComPtr;

// The seam. A null factory or clock restores the platform's own.
using SchedulerFactory = HRESULT (*)(ITaskScheduler** scheduler);
using Clock = SYSTEMTIME (*)();
void SetSchedulerFactory(SchedulerFactory factory);
void SetClock(Clock clock);

// The local date and time, read once per use.
SYSTEMTIME LocalNow();

// The target text holds at most this many characters (a 150-character buffer).
constexpr size_t kTargetLimit = 149;

// The text handed to SetTargetComputer for a stored name: two backslashes in front unless
// the name starts with one.
std::wstring TargetText(const std::wstring& computer);

// The connection step: a fresh scheduler object, aimed at `computer` when a name is stored.
// Reports its failure (a name too long for the target text as code 2351).
HRESULT Connect(const std::optional<std::wstring>& computer, ComPtr<ITaskScheduler>& scheduler);

// The calls below connect for this call alone and drop the connection on return, and report
// their failure; a name the rules refuse (an absent one included) never reaches the platform. The connection's results are recorded,
// then the result of the task operation.

// Opens a stored task, under a name that passes CheckTaskName (task_names.h), retrying while
// the scheduler's service holds the file.
HRESULT ConnectAndOpen(const std::optional<std::wstring>& computer, const wchar_t* name,
                       ComPtr<ITask>& task);

// A new, unsaved task, under a name that passes CheckNewTaskName. A name already in use gives
// 0x80070050 and the stored task is left alone (the platform would let the save overwrite
// it). The look-up's "not found", "path not found" and "invalid name" count as free; any other
// failure of it, such as a stored file that cannot be read or stays shared, is the result.
HRESULT ConnectAndCreate(const std::optional<std::wstring>& computer, const wchar_t* name,
                         ComPtr<ITask>& task);

// Removes a stored task, as DeleteTask does.
HRESULT ConnectAndDelete(const std::optional<std::wstring>& computer, const wchar_t* name);

// Removes a stored task over a connection the caller holds, under a name that passes
// CheckTaskName, retrying while the scheduler's service holds the file.
HRESULT DeleteTask(ITaskScheduler* scheduler, const wchar_t* name);

// The texts of a task (program, parameters, working folder, creator, comment) together hold
// at most this many characters in its job file. Past about 32,700 the platform's save reports
// success but leaves a file that reads back empty or cannot be opened at all.
constexpr size_t kJobFileTextLimit = 32000;

// The save step: the task's own job file is reached through the task (its persistence
// interface), then written with Save(null, TRUE), retried while the scheduler's service holds
// the file. A task whose texts pass the limit is not written (ERROR_FILE_TOO_LARGE), so that
// the stored file stays as it was; a text that cannot be read for the check fails the write
// with that read's code. Members that answer a failed write in their own way still report a
// file that cannot be reached with its own code, so the two results stay apart.
struct SaveResults {
    HRESULT reach = S_OK;  // reaching the job file
    HRESULT write = S_OK;  // the check and the write, once the file is reached

    // The first that failed, else the write's.
    HRESULT Result() const { return FAILED(reach) ? reach : write; }
};
SaveResults Save(ITask* task);

// One batch of names from IEnumWorkItems::Next, an owner in the shape of server/owners.h's:
// the names are freed with their array when the batch goes or asks for the next one, a move
// hands them over, and a batch cannot be copied.
class NameBatch {
public:
    NameBatch() = default;
    NameBatch(NameBatch&& other) noexcept
        : names_(std::exchange(other.names_, nullptr)), count_(std::exchange(other.count_, 0)) {}
    NameBatch& operator=(NameBatch&& other) noexcept {
        if (this != &other) {
            Reset();
            names_ = std::exchange(other.names_, nullptr);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }
    NameBatch(const NameBatch&) = delete;
    NameBatch& operator=(const NameBatch&) = delete;
    ~NameBatch() { Reset(); }

    // Asks for the next `wanted` names; the call's result is recorded and returned.
    HRESULT Next(IEnumWorkItems* items, ULONG wanted);
    ULONG Count() const { return count_; }
    const wchar_t* Name(ULONG i) const { return names_[i]; }
    void Reset();

private:
    LPWSTR* names_ = nullptr;
    ULONG count_ = 0;
};

// The enumeration asks for names in batches of this size.
constexpr ULONG kBatchSize = 1000;

}  // namespace qsm::taskservice
