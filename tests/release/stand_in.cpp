// A stand-in for a system program (regsvr32, net, reg) in the zip test's stand-in Windows
// folder: it says how it was started, "ran: " and its command line, and exits with the code that
// QSM_EXIT_<NAME> gives (NAME its file name without .exe, in capitals; 0 when unset), so that a
// test sees which programs a script runs, with what, and how the script takes their answers.
#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <string>

int wmain() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    name = name.substr(name.find_last_of(L'\\') + 1);
    name = name.substr(0, name.find_last_of(L'.'));
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    std::wprintf(L"ran: %ls\n", GetCommandLineW());
    wchar_t code[16] = {};
    if (!GetEnvironmentVariableW((L"QSM_EXIT_" + name).c_str(), code, 16)) return 0;
    return _wtoi(code);
}
