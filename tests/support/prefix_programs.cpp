/*
 * Runs a command line with its output caught in a temporary file, and looks up keys under
 * HKEY_CLASSES_ROOT. Start creates the file, hands it to the program as an inherited handle,
 * waits, and then reads it back through that same handle. KeyExists and DefaultValue both go
 * through OpenClassKey. Handles and keys sit in unique_ptr owners, so early returns close them
 * too.
 */
#include "tests/support/prefix_programs.h"

#include <memory>
#include <type_traits>

namespace qsm::support {
namespace {

struct CloseHandleOf {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, CloseHandleOf>;

struct CloseKey {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, CloseKey>;

// Any failure to open gives an empty Key, not just a missing one.
Key OpenClassKey(const std::wstring& path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return nullptr;
    return Key(key);
}

}  // namespace

ProgramResult Start(const std::wstring& commandLine) {
    ProgramResult run;
    wchar_t folder[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"run", 0, file);
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    Handle out(CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so the owner must let go of
    // it or it would be passed to CloseHandle.
    if (out.get() == INVALID_HANDLE_VALUE) {
        out.release();
        run.output = "Start: no file for the output (error " + std::to_string(GetLastError()) + ")\n";
        return run;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = startup.hStdError = out.get();
    PROCESS_INFORMATION process{};
    // Wine now and then refuses to start a program while the prefix is busy: the refusal is
    // named in the output and the start made once more, a second later.
    std::string refused;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // CreateProcessW may write into the command line buffer, so each attempt gets a fresh
        // copy.
        std::wstring line = commandLine;
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) break;
        refused += "Start: CreateProcess refused the program (error " + std::to_string(GetLastError()) + ")\n";
        process.hProcess = nullptr;
        Sleep(1000);
    }
    // A first refusal stays at the head of the output even when the second attempt succeeds.
    run.output = refused;
    if (!process.hProcess) return run;
    Handle program(process.hProcess), thread(process.hThread);
    if (WaitForSingleObject(program.get(), 120000) != WAIT_OBJECT_0) TerminateProcess(program.get(), 1);
    GetExitCodeProcess(program.get(), &run.exitCode);
    char buffer[4096];
    DWORD n = 0;
    // The program's inherited handle shares this file pointer, which its writes left at the end;
    // without the rewind nothing would be read.
    SetFilePointer(out.get(), 0, nullptr, FILE_BEGIN);
    while (ReadFile(out.get(), buffer, sizeof(buffer), &n, nullptr) && n) run.output.append(buffer, n);
    for (size_t at; (at = run.output.find('\r')) != std::string::npos;) run.output.erase(at, 1);
    return run;
}

bool KeyExists(const std::wstring& path, REGSAM view) { return OpenClassKey(path, view) != nullptr; }

std::wstring DefaultValue(const std::wstring& path, REGSAM view) {
    const Key key = OpenClassKey(path, view);
    if (!key) return L"<none>";
    wchar_t data[MAX_PATH] = {};
    // One wchar_t is held back, so a value stored without a terminator still ends in the array's
    // zero.
    DWORD size = sizeof(data) - sizeof(wchar_t);
    const LONG error = RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    return error == ERROR_SUCCESS ? data : L"<no default>";
}

}  // namespace qsm::support
