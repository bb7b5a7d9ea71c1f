// For the tests that run inside a Wine prefix of their own and drive it as a user would: the
// prefix's programs (regsvr32, cscript, cmd) run with their output caught, and the registry as
// each width's programs see it.
#pragma once
#include <windows.h>

#include <string>

namespace qsm::support {

struct ProgramResult {
    DWORD exitCode = DWORD(-1);  // -1: the program could not be started (the output says why)
    std::string output;          // standard output and error together, without carriage returns
};

// Runs a command line with both output streams going to a file, and waits for it (ended after
// two minutes).
ProgramResult Start(const std::wstring& commandLine);

// HKEY_CLASSES_ROOT\path in a registry view (KEY_WOW64_32KEY, KEY_WOW64_64KEY; 0 is the
// process's own): whether the key exists, and its default value ("<none>" when the key is
// missing, "<no default>" when it has no default value).
bool KeyExists(const std::wstring& path, REGSAM view = 0);
std::wstring DefaultValue(const std::wstring& path, REGSAM view = 0);

}  // namespace qsm::support
