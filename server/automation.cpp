#include "server/automation.h"

namespace qsm::automation {
namespace {

constexpr Calls kOwn = {::SysAllocStringLen, ::SafeArrayCreate, ::SafeArrayAccessData, ::CreateErrorInfo,
                        ::ProgIDFromCLSID, ::SafeArrayRedim};
Calls g_set = kOwn;
const Calls* g_calls = &kOwn;

template <class Call>
void OwnIfNull(Call& call, Call own) {
    if (!call) call = own;
}

}  // namespace

const Calls& Own() { return kOwn; }

const Calls& Runtime() { return *g_calls; }

void SetRuntimeCalls(const Calls* calls) {
    if (!calls) {
        g_calls = &kOwn;
        return;
    }
    g_set = *calls;
    OwnIfNull(g_set.allocString, kOwn.allocString);
    OwnIfNull(g_set.createArray, kOwn.createArray);
    OwnIfNull(g_set.accessData, kOwn.accessData);
    OwnIfNull(g_set.createErrorInfo, kOwn.createErrorInfo);
    OwnIfNull(g_set.progIdFromClsid, kOwn.progIdFromClsid);
    OwnIfNull(g_set.redimArray, kOwn.redimArray);
    g_calls = &g_set;
}

SAFEARRAY* NewVariantList(ULONG count) {
    SAFEARRAYBOUND bound{count, 0};
    return Runtime().createArray(VT_VARIANT, 1, &bound);
}

}  // namespace qsm::automation
