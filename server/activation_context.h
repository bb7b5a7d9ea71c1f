// The activation context in which the module was loaded. A client that reaches the server
// through a manifest (registration-free) has the server described by that context, not by the
// registry; the module keeps the context and activates it around its own lookups by identity
// (the type library by LIBID, the ProgID of its class), so that they find the server also
// after the client has deactivated the context.
#pragma once
#include <windows.h>

#include "server/owners.h"

namespace qsm {

inline void ReleaseContext(void* context) { ReleaseActCtx(HANDLE(context)); }

// A reference to an activation context; none is the process's default context.
using ActivationContext = Owned<HANDLE, ReleaseContext>;

// Keeps the context active on the calling thread (none when it is the process's default);
// called by the entry point at process attach.
void KeepLoadingContext();
// Gives it up; called at process detach.
void ReleaseLoadingContext();

// Activates the kept context on the calling thread for the life of the scope; nothing when the
// module was loaded in the default context or the activation fails, so that the registry and
// the process's own manifest answer as before.
class InLoadingContext {
public:
    InLoadingContext();
    ~InLoadingContext();
    InLoadingContext(const InLoadingContext&) = delete;
    InLoadingContext& operator=(const InLoadingContext&) = delete;

private:
    ULONG_PTR cookie_ = 0;
    bool active_ = false;
};

}  // namespace qsm
