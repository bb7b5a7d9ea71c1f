// The security calls that read a task's job file's access list (its path comes from
// taskservice/task_names.h). Tests replace the calls through SetSecurityCalls.
#pragma once
#include <windows.h>
#include <aclapi.h>

namespace qsm::jobfile {

// The platform calls that reading a job file's access list needs.
struct SecurityCalls {
    decltype(&::GetWindowsDirectoryA) windowsDirectory;
    decltype(&::GetNamedSecurityInfoW) namedSecurityInfo;  // the descriptor is freed with LocalFree
    decltype(&::GetAce) getAce;
    decltype(&::LookupAccountSidW) lookupAccountSid;
};

// The calls in force; the platform's own unless a test put its own in.
const SecurityCalls& Security();

// Puts `calls` in force (the caller keeps them alive); null restores the platform's own.
void SetSecurityCalls(const SecurityCalls* calls);

// The platform's own calls, for tests that replace only some of them.
const SecurityCalls& PlatformSecurity();

}  // namespace qsm::jobfile
