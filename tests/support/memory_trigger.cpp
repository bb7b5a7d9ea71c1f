// The trigger object and the enumeration of task names.
#include <stdio.h>

#include "tests/support/memory_objects.h"

namespace qsm::support {

// Describes and checks trigger records, and implements the trigger object and the name enumerator.
// A trigger object holds no record, only its task and an index, so its reads and writes go to the
// task's copy and need the task's Save to reach the store. The enumerator keeps just a position
// and reads the store afresh on each call.
std::wstring DescribeTrigger(const TASK_TRIGGER& t) {
    static const wchar_t* const kinds[] = {L"once", L"daily", L"weekly", L"monthly by date",
                                           L"monthly by day of week", L"on idle",
                                           L"at system start", L"at logon"};
    // The table follows the enum's order, 0 to 7; the check keeps larger values from reading past
    // it.
    const wchar_t* kind = t.TriggerType < 8 ? kinds[t.TriggerType] : L"unknown";
    wchar_t text[128];
    // Gives, for example, "At 09:05 daily, starting 1/31/2035", with the month first.
    swprintf(text, 128, L"At %02u:%02u %ls, starting %u/%u/%u", t.wStartHour, t.wStartMinute, kind,
             t.wBeginMonth, t.wBeginDay, t.wBeginYear);
    return text;
}

bool IsValidTrigger(const TASK_TRIGGER& t) {
    // The caller must fill in cbTriggerSize. The day limit is 31 whatever the month, and the end
    // date, type and flags are not checked.
    return t.cbTriggerSize == sizeof(TASK_TRIGGER) && t.wBeginMonth >= 1 && t.wBeginMonth <= 12 &&
           t.wBeginDay >= 1 && t.wBeginDay <= 31 && t.wBeginYear >= 1601 && t.wStartHour < 24 &&
           t.wStartMinute < 60;
}

MemoryTrigger::MemoryTrigger(const State& state, MemoryTask* task, WORD index)
    : MemoryObject(state, IID_ITaskTrigger), task_(task), index_(index) {
    // Keeps the task alive even if the caller releases it before the trigger.
    task_->AddRef();
}

MemoryTrigger::~MemoryTrigger() { task_->Release(); }

// Kept as given, wRandomMinutesInterval included.
STDMETHODIMP MemoryTrigger::SetTrigger(const PTASK_TRIGGER trigger) {
    if (auto fail = task_->Enter(L"SetTrigger")) return *fail;
    // Checked before the lookup, so a bad record for a deleted trigger gives E_INVALIDARG.
    if (!trigger || !IsValidTrigger(*trigger)) return E_INVALIDARG;
    TASK_TRIGGER* slot = task_->TriggerAt(index_);
    if (!slot) return SCHED_E_TRIGGER_NOT_FOUND;
    *slot = *trigger;
    task_->MarkDirty();
    return S_OK;
}

STDMETHODIMP MemoryTrigger::GetTrigger(PTASK_TRIGGER trigger) {
    // The prefix tells this call apart from the task's own GetTrigger.
    if (auto fail = task_->Enter(L"ITaskTrigger::GetTrigger")) return *fail;
    if (!trigger) return E_INVALIDARG;
    const TASK_TRIGGER* slot = task_->TriggerAt(index_);
    if (!slot) return SCHED_E_TRIGGER_NOT_FOUND;
    *trigger = *slot;
    return S_OK;
}

STDMETHODIMP MemoryTrigger::GetTriggerString(LPWSTR* text) {
    if (auto fail = task_->Enter(L"ITaskTrigger::GetTriggerString")) return *fail;
    if (!text) return E_INVALIDARG;
    *text = nullptr;
    const TASK_TRIGGER* slot = task_->TriggerAt(index_);
    return slot ? HandOut(DescribeTrigger(*slot), text) : SCHED_E_TRIGGER_NOT_FOUND;
}

// Up to `wanted` names from the current position; S_FALSE when fewer were left, with a null
// array when none were.
STDMETHODIMP MemoryEnum::Next(ULONG wanted, LPWSTR** names, ULONG* fetched) {
    if (auto fail = state_->Enter(L"Next")) return *fail;
    if (!names || wanted == 0 || (wanted > 1 && !fetched)) return E_INVALIDARG;
    *names = nullptr;
    if (fetched) *fetched = 0;
    // Skip can move the position past the end, where the unsigned subtraction would wrap.
    const size_t left = position_ < state_->Count() ? state_->Count() - position_ : 0;
    const ULONG count = ULONG(left < wanted ? left : wanted);
    if (count == 0) return S_FALSE;
    *names = static_cast<LPWSTR*>(CoTaskMemAlloc(count * sizeof(LPWSTR)));
    if (!*names) return E_OUTOFMEMORY;
    for (ULONG i = 0; i < count; ++i) HandOut(state_->NameAt(position_ + i) + L".job", &(*names)[i]);
    // With five names, position 3 and four wanted, two are returned, the position becomes 5 and
    // the result is S_FALSE.
    position_ += count;
    if (fetched) *fetched = count;
    return count == wanted ? S_OK : S_FALSE;
}

STDMETHODIMP MemoryEnum::Skip(ULONG count) {
    if (auto fail = state_->Enter(L"Skip")) return *fail;
    // Not clamped: after passing the end, Next finds nothing until Reset or until the store grows
    // beyond the position.
    position_ += count;
    return position_ <= state_->Count() ? S_OK : S_FALSE;
}

STDMETHODIMP MemoryEnum::Reset() {
    if (auto fail = state_->Enter(L"Reset")) return *fail;
    position_ = 0;
    return S_OK;
}

STDMETHODIMP MemoryEnum::Clone(IEnumWorkItems** copy) {
    if (auto fail = state_->Enter(L"Clone")) return *fail;
    // The copy starts at the current position and then moves independently.
    if (!copy) return E_INVALIDARG;
    *copy = new MemoryEnum(state_, position_);
    return S_OK;
}

}  // namespace qsm::support
