#include "job/job_file.h"

#include <string_view>

#include "server/ansi_text.h"
#include "taskservice/task_service.h"

namespace qsm::jobfile {
namespace {

constexpr SecurityCalls kPlatform = {
    ::GetWindowsDirectoryA,
    ::GetNamedSecurityInfoW,
    ::GetAce,
    ::LookupAccountSidW,
};

const SecurityCalls* g_calls = &kPlatform;

}  // namespace

bool StaysInTasksFolder(const std::wstring& taskName) {
    if (taskName.find_first_of(L"\\/:") != std::wstring::npos) return false;
    if (taskName == L"..") return false;
    return !taskservice::IsDeviceName(taskName);
}

bool EndsInJob(const std::wstring& taskName) {
    return taskName.size() >= 4 &&
           taskservice::EqualsAsciiNoCase(std::wstring_view(taskName).substr(taskName.size() - 4),
                                          L".JOB");
}

HRESULT JobFilePath(const std::string& windowsDirectory, const std::wstring& taskName,
                    std::wstring& path) {
    if (!StaysInTasksFolder(taskName)) return E_INVALIDARG;
    if (windowsDirectory.empty() || windowsDirectory.size() > kWindowsDirectoryLimit)
        return E_INVALIDARG;

    // The directory is the system's single-byte text.
    const std::wstring folder = WideFromAnsi(windowsDirectory);
    if (folder.empty()) return E_INVALIDARG;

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
