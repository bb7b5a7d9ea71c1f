/*
 * Routes runtime calls through one replaceable table, which starts as the system's own functions.
 */
#include "server/automation.h"

namespace qsm::automation {
namespace {

constexpr Calls kOwn = {::SysAllocStringLen, ::SafeArrayCreate, ::SafeArrayAccessData, ::CreateErrorInfo,
                        ::ProgIDFromCLSID};
const Calls* g_calls = &kOwn;

}  // namespace

const Calls& Own() { return kOwn; }

const Calls& Runtime() { return *g_calls; }

// Only the pointer is kept, so the caller's table must outlive its use.
void SetRuntimeCalls(const Calls* calls) { g_calls = calls ? calls : &kOwn; }

SAFEARRAY* NewVariantList(ULONG count) {
    SAFEARRAYBOUND bound{count, 0};
    return Runtime().createArray(VT_VARIANT, 1, &bound);
}

}  // namespace qsm::automation
