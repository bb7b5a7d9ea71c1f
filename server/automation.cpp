#include "server/automation.h"

namespace qsm::automation {
namespace {

constexpr Calls kOwn = {::SysAllocStringLen, ::SafeArrayCreateVector, ::SafeArrayAccessData, ::CreateErrorInfo,
                        ::ProgIDFromCLSID};
const Calls* g_calls = &kOwn;

}  // namespace

const Calls& Own() { return kOwn; }

const Calls& Runtime() { return *g_calls; }

void SetRuntimeCalls(const Calls* calls) { g_calls = calls ? calls : &kOwn; }

}  // namespace qsm::automation
