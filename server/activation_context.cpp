#include "server/activation_context.h"

namespace qsm {
namespace {

// Set at process attach and given up at process detach; only read in between.
ActivationContext g_loading;

}  // namespace

void KeepLoadingContext() {
    HANDLE current = nullptr;
    if (GetCurrentActCtx(&current)) g_loading.reset(current);
}

void ReleaseLoadingContext() { g_loading.reset(); }

InLoadingContext::InLoadingContext() {
    if (g_loading) active_ = ActivateActCtx(g_loading.get(), &cookie_) != FALSE;
}

InLoadingContext::~InLoadingContext() {
    if (active_) DeactivateActCtx(0, cookie_);
}

}  // namespace qsm
