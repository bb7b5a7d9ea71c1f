// Which trigger of a task a Schedule stands for. The platform may bind a trigger object to an
// index rather than to a trigger, and deleting a trigger moves every later one down an index:
// the object of a later trigger then reads the one that moved into its place, and a trigger
// created afterwards takes an index that was freed. The roster gives every trigger handed out
// an identity and keeps those identities in the task's order as triggers are deleted, so that
// a holder finds its trigger's index now, or learns that the trigger is gone.
//
// One roster belongs to one open task. The Job that changes the task's trigger list keeps it
// up to date, and every Schedule shares it, so a Schedule keeps working after its Job is gone.
#pragma once
#include <windows.h>
#include <mstask.h>
#include <wrl/client.h>

#include <memory>
#include <optional>
#include <vector>

namespace qsm {

class TriggerRoster {
public:
    using Identity = unsigned;

    explicit TriggerRoster(ITask* task) : task_(task) {}

    ITask* Task() const { return task_.Get(); }

    // The identity of the trigger now at `index`. Throws std::bad_alloc.
    Identity IdentityAt(WORD index);

    // The index of the trigger with `identity` now; none once that trigger was deleted.
    std::optional<WORD> IndexOf(Identity identity) const;

    // The trigger at `index` was deleted from the task: the later ones move down one.
    void Deleted(WORD index) noexcept;

private:
    Microsoft::WRL::ComPtr<ITask> task_;
    // By the platform's index. Triggers past the end were never handed out; a trigger created
    // later is always appended, so the list never has to learn of one in its middle.
    std::vector<Identity> identities_;
    Identity next_ = 0;
};

// One trigger of a task for as long as it is held, whatever its index becomes: the platform's
// trigger object for it, fetched again at its new index when an earlier trigger was deleted.
class HeldTrigger {
public:
    // `object` is the platform's trigger object for the trigger now at `index`. Throws
    // std::bad_alloc.
    HeldTrigger(std::shared_ptr<TriggerRoster> roster, WORD index,
                Microsoft::WRL::ComPtr<ITaskTrigger> object);

    // The platform's trigger object for this trigger now, or SCHED_E_TRIGGER_NOT_FOUND once
    // the trigger was deleted, or the failure of fetching it again. Reports nothing.
    HRESULT Get(ITaskTrigger*& object);

private:
    std::shared_ptr<TriggerRoster> roster_;
    TriggerRoster::Identity identity_;
    WORD boundIndex_;  // the index that object_ was fetched for
    Microsoft::WRL::ComPtr<ITaskTrigger> object_;
};

}  // namespace qsm
