#include "server/automation.h"

namespace qsm::automation {
namespace {

constexpr Calls kRuntime = {::SafeArrayCreateVector, ::SafeArrayAccessData, ::CreateErrorInfo};
const Calls* g_calls = &kRuntime;

}  // namespace

const Calls& Runtime() { return *g_calls; }

void SetRuntimeCalls(const Calls* calls) { g_calls = calls ? calls : &kRuntime; }

}  // namespace qsm::automation
