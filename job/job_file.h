// A task's job file: its path in the Tasks folder, and the security calls that read its
// access list. Tests replace the calls through SetSecurityCalls.
#pragma once
#include <windows.h>
#include <aclapi.h>

#include <string>

namespace qsm::jobfile {

// The Windows directory holds at most this many characters; the whole path at most kPathLimit,
// the longest path a task can be stored under, so that every stored task's file can be read.
constexpr size_t kWindowsDirectoryLimit = 254;
constexpr size_t kPathLimit = MAX_PATH - 1;

// True when `taskName` names a file directly inside the Tasks folder: no "\", "/" or ":",
// not "..", and not a device name (CON, NUL, AUX, PRN, COM1..9, LPT1..9, ...) with or without
// an extension.
bool StaysInTasksFolder(const std::wstring& taskName);

// True when the last four characters are ".job" in any letter case.
bool EndsInJob(const std::wstring& taskName);

// "<windowsDirectory>\Tasks\<taskName>[.job]" into `path`. E_INVALIDARG when the name would
// leave the Tasks folder or the path would be longer than kPathLimit; the path is never cut.
HRESULT JobFilePath(const std::string& windowsDirectory, const std::wstring& taskName,
                    std::wstring& path);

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
