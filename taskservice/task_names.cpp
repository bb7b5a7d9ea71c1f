#include "taskservice/task_names.h"

#include <cwchar>
#include <utility>

#include "server/ansi_text.h"

namespace qsm::taskservice {
namespace {

constexpr HRESULT kNameTooLong = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
constexpr HRESULT kInvalidName = HRESULT_FROM_WIN32(ERROR_INVALID_NAME);

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

size_t WindowsDirectoryLength() {
    wchar_t folder[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    // A return of 0 is a failure, and one of MAX_PATH or more is the size a larger buffer would
    // need; in both cases the usual length of 10 is used instead.
    return n > 0 && n < MAX_PATH ? n : kUsualWindowsDirectoryLength;
}

}  // namespace

bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

bool IsDeviceName(const std::wstring& name) {
    // The platform reads a device name up to the first '.' or ':', without trailing spaces.
    std::wstring_view base(name);
    base = base.substr(0, base.find_first_of(L".:"));
    while (!base.empty() && base.back() == L' ') base.remove_suffix(1);

    static constexpr std::wstring_view kDevices[] = {L"CON", L"NUL", L"AUX", L"PRN",
                                                     L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (auto device : kDevices)
        if (EqualsAsciiNoCase(base, device)) return true;
    // COM1..COM9 and LPT1..LPT9, also with the superscript digits 1 to 3; COM0 and LPT0 are
    // plain names, under which the platform stores tasks.
    if (base.size() == 4 && (EqualsAsciiNoCase(base.substr(0, 3), L"COM") ||
                             EqualsAsciiNoCase(base.substr(0, 3), L"LPT"))) {
        const wchar_t digit = base[3];
        return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
               digit == L'\u00B3';
    }
    return false;
}

HRESULT CheckTaskName(const wchar_t* name) {
    if (!name || !*name) return kInvalidName;
    if (wcspbrk(name, L"\\/") || IsDeviceName(name)) return kInvalidName;
    const size_t length =
        WindowsDirectoryLength() + kTasksFolderLength + wcslen(name) + kJobEndingLength;
    return length > kPathLimit ? kNameTooLong : S_OK;
}

HRESULT CheckNewTaskName(const wchar_t* name) {
    if (name && wcschr(name, L':')) return kInvalidName;
    return CheckTaskName(name);
}

bool StaysInTasksFolder(const std::wstring& taskName) {
    if (taskName.find_first_of(L"\\/:") != std::wstring::npos) return false;
    if (taskName == L"..") return false;
    return !IsDeviceName(taskName);
}

bool EndsInJob(const std::wstring& taskName) {
    // The size test must come first: for a shorter name the unsigned subtraction would wrap and
    // substr would throw.
    return taskName.size() >= kJobEndingLength &&
           EqualsAsciiNoCase(std::wstring_view(taskName).substr(taskName.size() - kJobEndingLength),
                             kJobEnding);
}

HRESULT JobFilePath(const std::string& windowsDirectory, const std::wstring& taskName,
                    std::wstring& path) {
    if (!StaysInTasksFolder(taskName)) return E_INVALIDARG;
    if (windowsDirectory.empty() || windowsDirectory.size() > kWindowsDirectoryLimit)
        return E_INVALIDARG;

    // The directory is the system's single-byte text.
    const std::wstring folder = WideFromAnsi(windowsDirectory);
    if (folder.empty()) return E_INVALIDARG;

    std::wstring full = folder + kTasksFolder + taskName;
    if (!EndsInJob(taskName)) full += kJobEnding;
    if (full.size() > kPathLimit) return E_INVALIDARG;
    path = std::move(full);
    return S_OK;
}

}  // namespace qsm::taskservice
