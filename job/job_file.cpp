/*
 * Routes the security calls through one switchable table pointer that is never null.
 */
#include "job/job_file.h"

namespace qsm::jobfile {
namespace {

constexpr SecurityCalls kPlatform = {
    ::GetWindowsDirectoryA,
    ::GetNamedSecurityInfoW,
    ::GetAce,
    ::LookupAccountSidW,
};

// Constant-initialized, so Security() already works during other files' static initialization.
const SecurityCalls* g_calls = &kPlatform;

}  // namespace

const SecurityCalls& Security() { return *g_calls; }

void SetSecurityCalls(const SecurityCalls* calls) { g_calls = calls ? calls : &kPlatform; }

const SecurityCalls& PlatformSecurity() { return kPlatform; }

}  // namespace qsm::jobfile
