/*
 * Lets a holder find its trigger after deletions have shifted the platform's indexes. A position
 * in the roster's list is the current index, and the value there is a lasting identity.
 * HeldTrigger looks its identity up on each Get, which is right only if Deleted is called for
 * every trigger removed.
 */
#include "schedule/trigger_roster.h"

#include <algorithm>
#include <utility>

#include "server/failure.h"

namespace qsm {

// Fills any gap on the way: index 2 on a new roster hands out identities 0, 1 and 2.
TriggerRoster::Identity TriggerRoster::IdentityAt(WORD index) {
    while (identities_.size() <= index) identities_.push_back(next_++);
    return identities_[index];
}

std::optional<WORD> TriggerRoster::IndexOf(Identity identity) const {
    const auto found = std::find(identities_.begin(), identities_.end(), identity);
    if (found == identities_.end()) return std::nullopt;
    return WORD(found - identities_.begin());
}

void TriggerRoster::Deleted(WORD index) noexcept {
    if (index < identities_.size()) identities_.erase(identities_.begin() + index);
}

HeldTrigger::HeldTrigger(std::shared_ptr<TriggerRoster> roster, WORD index,
                         Microsoft::WRL::ComPtr<ITaskTrigger> object)
    : roster_(std::move(roster)),
      identity_(roster_->IdentityAt(index)),
      boundIndex_(index),
      object_(std::move(object)) {}

HRESULT HeldTrigger::Get(ITaskTrigger*& object) {
    const auto index = roster_->IndexOf(identity_);
    if (!index) return SCHED_E_TRIGGER_NOT_FOUND;
    if (*index != boundIndex_) {
        // The object stands for an index, and the trigger has moved to another one.
        Microsoft::WRL::ComPtr<ITaskTrigger> moved;
        // Fetched into a local first, so a failure leaves object_ and boundIndex_ matching and the
        // next Get tries again.
        RETURN_IF_FAILED(roster_->Task()->GetTrigger(*index, &moved));
        object_ = std::move(moved);
        boundIndex_ = *index;
    }
    // Borrowed: no reference is added for the caller.
    object = object_.Get();
    return S_OK;
}

}  // namespace qsm
