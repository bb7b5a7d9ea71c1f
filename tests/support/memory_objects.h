// The COM objects of the in-memory service: one class per platform object.
#pragma once
#include <windows.h>
#include <mstask.h>

#include <memory>
#include <string>

#include "tests/support/in_memory_service.h"

namespace qsm::support {

using State = std::shared_ptr<ServiceState>;

// A reference count that also counts in the service's live references.
class RefCount {
public:
    explicit RefCount(const State& state) : state_(state) { state_->AddReference(); }
    ULONG Add() { state_->AddReference(); return ++refs_; }
    ULONG Drop() { state_->DropReference(); return --refs_; }

private:
    State state_;
    ULONG refs_ = 1;
};

// The IUnknown of every test double: a reference count counted in the service's live
// references, deletion with the last reference, and QueryInterface for IUnknown and the
// double's own interface (the first it implements). A double that answers more overrides
// Interface.
template <class Primary, class... Others>
class MemoryObject : public Primary, public Others... {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (const HRESULT hr = Interface(riid, ppv); FAILED(hr)) return hr;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return refs_.Add(); }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = refs_.Drop();
        if (left == 0) delete this;
        return left;
    }

protected:
    MemoryObject(const State& state, const IID& iid) : refs_(state), iid_(iid) {}
    virtual ~MemoryObject() = default;

    // The interface QueryInterface hands out for `riid`, without a reference.
    virtual HRESULT Interface(REFIID riid, void** ppv) {
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, iid_)) return E_NOINTERFACE;
        *ppv = static_cast<Primary*>(this);
        return S_OK;
    }

private:
    RefCount refs_;
    const IID& iid_;
};

// IEnumWorkItems' identity, which the toolchain's import library lacks.
inline constexpr GUID kIidEnumWorkItems = {0x148BD528, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};

// A copy of `text` in CoTaskMemAlloc'ed memory, as the platform hands strings out.
HRESULT HandOut(const std::wstring& text, LPWSTR* out);

class MemoryScheduler final : public MemoryObject<ITaskScheduler> {
public:
    explicit MemoryScheduler(const State& state) : MemoryObject(state, IID_ITaskScheduler), state_(state) {}

    STDMETHODIMP SetTargetComputer(LPCWSTR computer) override;
    STDMETHODIMP GetTargetComputer(LPWSTR* computer) override;
    STDMETHODIMP Enum(IEnumWorkItems** items) override;
    STDMETHODIMP Activate(LPCWSTR name, REFIID riid, IUnknown** unknown) override;
    STDMETHODIMP Delete(LPCWSTR name) override;
    STDMETHODIMP NewWorkItem(LPCWSTR name, REFCLSID clsid, REFIID riid, IUnknown** unknown) override;
    STDMETHODIMP AddWorkItem(LPCWSTR name, IScheduledWorkItem* item) override;
    STDMETHODIMP IsOfType(LPCWSTR name, REFIID riid) override;

private:
    State state_;
    std::wstring target_;
};

// An open task: an in-memory copy of a stored record (or a new one). Only Save(NULL, ...)
// writes it back to the store.
class MemoryTask final : public MemoryObject<ITask, IPersistFile> {
public:
    MemoryTask(const State& state, std::wstring name, StoredTask record)
        : MemoryObject(state, IID_ITask), state_(state), name_(std::move(name)), task_(std::move(record)) {}

    // Triggers
    STDMETHODIMP CreateTrigger(WORD* index, ITaskTrigger** trigger) override;
    STDMETHODIMP DeleteTrigger(WORD index) override;
    STDMETHODIMP GetTriggerCount(WORD* count) override;
    STDMETHODIMP GetTrigger(WORD index, ITaskTrigger** trigger) override;
    STDMETHODIMP GetTriggerString(WORD index, LPWSTR* text) override;
    STDMETHODIMP GetRunTimes(const LPSYSTEMTIME begin, const LPSYSTEMTIME end, WORD* count,
                             LPSYSTEMTIME* times) override;
    STDMETHODIMP GetNextRunTime(SYSTEMTIME* next) override;

    // Running
    STDMETHODIMP Run() override;
    STDMETHODIMP Terminate() override;
    STDMETHODIMP EditWorkItem(HWND parent, DWORD reserved) override;
    STDMETHODIMP GetMostRecentRunTime(SYSTEMTIME* last) override;
    STDMETHODIMP GetStatus(HRESULT* status) override;
    STDMETHODIMP GetExitCode(DWORD* code) override;

    // Properties
    STDMETHODIMP SetIdleWait(WORD idle, WORD deadline) override;
    STDMETHODIMP GetIdleWait(WORD* idle, WORD* deadline) override;
    STDMETHODIMP SetComment(LPCWSTR text) override;
    STDMETHODIMP GetComment(LPWSTR* text) override;
    STDMETHODIMP SetCreator(LPCWSTR text) override;
    STDMETHODIMP GetCreator(LPWSTR* text) override;
    STDMETHODIMP SetWorkItemData(WORD size, BYTE data[]) override;
    STDMETHODIMP GetWorkItemData(WORD* size, BYTE** data) override;
    STDMETHODIMP SetErrorRetryCount(WORD count) override;
    STDMETHODIMP GetErrorRetryCount(WORD* count) override;
    STDMETHODIMP SetErrorRetryInterval(WORD interval) override;
    STDMETHODIMP GetErrorRetryInterval(WORD* interval) override;
    STDMETHODIMP SetFlags(DWORD flags) override;
    STDMETHODIMP GetFlags(DWORD* flags) override;
    STDMETHODIMP SetAccountInformation(LPCWSTR account, LPCWSTR password) override;
    STDMETHODIMP GetAccountInformation(LPWSTR* account) override;
    STDMETHODIMP SetApplicationName(LPCWSTR text) override;
    STDMETHODIMP GetApplicationName(LPWSTR* text) override;
    STDMETHODIMP SetParameters(LPCWSTR text) override;
    STDMETHODIMP GetParameters(LPWSTR* text) override;
    STDMETHODIMP SetWorkingDirectory(LPCWSTR text) override;
    STDMETHODIMP GetWorkingDirectory(LPWSTR* text) override;
    STDMETHODIMP SetPriority(DWORD priority) override;
    STDMETHODIMP GetPriority(DWORD* priority) override;
    STDMETHODIMP SetTaskFlags(DWORD flags) override;
    STDMETHODIMP GetTaskFlags(DWORD* flags) override;
    STDMETHODIMP SetMaxRunTime(DWORD ms) override;
    STDMETHODIMP GetMaxRunTime(DWORD* ms) override;

    // IPersistFile
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(LPCOLESTR file, DWORD mode) override;
    STDMETHODIMP Save(LPCOLESTR file, BOOL remember) override;
    STDMETHODIMP SaveCompleted(LPCOLESTR file) override;
    STDMETHODIMP GetCurFile(LPOLESTR* file) override;

    // For the trigger objects, which are bound to an index of this task.
    std::optional<HRESULT> Enter(const std::wstring& op) { return state_->Enter(op, name_); }
    TASK_TRIGGER* TriggerAt(WORD index);
    const std::wstring& Name() const { return name_; }
    const StoredTask& Record() const { return task_; }
    void MarkDirty() { dirty_ = true; }

private:
    HRESULT SetText(const wchar_t* op, std::wstring& field, LPCWSTR text);
    HRESULT GetText(const wchar_t* op, const std::wstring& field, LPWSTR* text);
    HRESULT SetNumber(const wchar_t* op, DWORD& field, DWORD value);
    HRESULT GetNumber(const wchar_t* op, DWORD field, DWORD* value);
    // The run state lives in the store once the task is saved.
    RunState& StoredRun();
    // IPersistFile (a call that can be failed) and IScheduledWorkItem besides ITask.
    HRESULT Interface(REFIID riid, void** ppv) override;

    State state_;
    std::wstring name_;
    StoredTask task_;
    bool dirty_ = false;
};

// A trigger object: bound to an index of its task, like the platform's.
class MemoryTrigger final : public MemoryObject<ITaskTrigger> {
public:
    MemoryTrigger(const State& state, MemoryTask* task, WORD index);
    ~MemoryTrigger() override;

    STDMETHODIMP SetTrigger(const PTASK_TRIGGER trigger) override;
    STDMETHODIMP GetTrigger(PTASK_TRIGGER trigger) override;
    STDMETHODIMP GetTriggerString(LPWSTR* text) override;

private:
    MemoryTask* task_;  // holds one reference
    WORD index_;
};

// A live enumeration of the store's names (each with ".job"), in store order.
class MemoryEnum final : public MemoryObject<IEnumWorkItems> {
public:
    MemoryEnum(const State& state, size_t position)
        : MemoryObject(state, kIidEnumWorkItems), state_(state), position_(position) {}

    STDMETHODIMP Next(ULONG wanted, LPWSTR** names, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumWorkItems** copy) override;

private:
    State state_;
    size_t position_;
};

// The text GetTriggerString gives for a record.
std::wstring DescribeTrigger(const TASK_TRIGGER& trigger);
// Whether SetTrigger accepts a record (its size, date and time fields).
bool IsValidTrigger(const TASK_TRIGGER& trigger);

}  // namespace qsm::support
