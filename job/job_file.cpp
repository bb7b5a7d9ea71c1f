#include "job/job_file.h"

#include <string_view>

namespace qsm::jobfile {
namespace {

constexpr SecurityCalls kPlatform = {
    ::GetWindowsDirectoryA,
    ::GetNamedSecurityInfoW,
    ::GetAce,
    ::LookupAccountSidW,
};

const SecurityCalls* g_calls = &kPlatform;

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

// Device names reach a device in any folder and with any extension: "CON", "con.job",
// "NUL .txt". The part before the first dot, without trailing blanks, is what counts.
bool IsDeviceName(const std::wstring& name) {
    std::wstring_view base(name);
    base = base.substr(0, base.find(L'.'));
    while (!base.empty() && (base.back() == L' ' || base.back() == L'.')) base.remove_suffix(1);

    static constexpr std::wstring_view kDevices[] = {L"CON", L"NUL", L"AUX", L"PRN",
                                                     L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (auto device : kDevices)
        if (EqualsAsciiNoCase(base, device)) return true;
    // COM1..COM9 and LPT1..LPT9, also with the superscript digits 1 to 3.
    if (base.size() == 4 && (EqualsAsciiNoCase(base.substr(0, 3), L"COM") ||
                             EqualsAsciiNoCase(base.substr(0, 3), L"LPT"))) {
        const wchar_t digit = base[3];
        return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
               digit == L'\u00B3';
    }
    return false;
}

}  // namespace

bool StaysInTasksFolder(const std::wstring& taskName) {
    if (taskName.find_first_of(L"\\/:") != std::wstring::npos) return false;
    if (taskName == L"..") return false;
    return !IsDeviceName(taskName);
}

bool EndsInJob(const std::wstring& taskName) {
    return taskName.size() >= 4 &&
           EqualsAsciiNoCase(std::wstring_view(taskName).substr(taskName.size() - 4), L".JOB");
}

HRESULT JobFilePath(const std::string& windowsDirectory, const std::wstring& taskName,
                    std::wstring& path) {
    if (!StaysInTasksFolder(taskName)) return E_INVALIDARG;
    if (windowsDirectory.empty() || windowsDirectory.size() > kWindowsDirectoryLimit)
        return E_INVALIDARG;

    // The directory is the system's single-byte text.
    const int n = MultiByteToWideChar(CP_ACP, 0, windowsDirectory.data(),
                                      int(windowsDirectory.size()), nullptr, 0);
    if (n <= 0) return E_INVALIDARG;
    std::wstring folder(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, windowsDirectory.data(), int(windowsDirectory.size()),
                        folder.data(), n);

    std::wstring full = folder + L"\\Tasks\\" + taskName;
    if (!EndsInJob(taskName)) full += L".job";
    if (full.size() > kPathLimit) return E_INVALIDARG;
    path = std::move(full);
    return S_OK;
}

const SecurityCalls& Security() { return *g_calls; }

void SetSecurityCalls(const SecurityCalls* calls) { g_calls = calls ? calls : &kPlatform; }

const SecurityCalls& PlatformSecurity() { return kPlatform; }

}  // namespace qsm::jobfile
