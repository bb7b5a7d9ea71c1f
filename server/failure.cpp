#include "server/failure.h"

#include <wrl/client.h>
#include <oleauto.h>

#include "QuarnelScheduleMgr.h"
#include "server/automation.h"
#include "server/owners.h"

namespace qsm {
namespace {

struct OwnText {
    DWORD code;
    const char* text;
};

// The Task Scheduler's own codes, for systems whose message table has no text for them.
constexpr OwnText kOwnTexts[] = {
    {kInvalidComputerName, "This Computer Name is Invalid"},
    {0x00041300, "The task is ready to run at its next scheduled time.\r\n"},
    {0x00041301, "The task is currently running.\r\n"},
    {0x00041302, "The task will not run at the scheduled times because it has been disabled.\r\n"},
    {0x00041303, "The task has not yet run.\r\n"},
    {0x00041304, "There are no more runs scheduled for this task.\r\n"},
    {0x00041305, "One or more of the properties that are needed to run this task on a schedule have not been set.\r\n"},
    {0x00041306, "The last run of the task was terminated by the user.\r\n"},
    {0x00041307, "Either the task has no triggers or the existing triggers are disabled or not set.\r\n"},
    {0x00041308, "Event triggers do not have set run times.\r\n"},
    {0x80041309, "A task's trigger is not found.\r\n"},
    {0x8004130A, "One or more of the properties required to run this task have not been set.\r\n"},
    {0x8004130B, "There is no running instance of the task.\r\n"},
    {0x8004130C, "The Task Scheduler service is not installed on this computer.\r\n"},
    {0x8004130D, "The task object could not be opened.\r\n"},
    {0x8004130E, "The object is either an invalid task object or is not a task object.\r\n"},
    {0x8004130F, "No account information could be found in the Task Scheduler security database for the task indicated.\r\n"},
    {0x80041310, "Unable to establish existence of the account specified.\r\n"},
    {0x80041311, "Corruption was detected in the Task Scheduler security database; the database has been reset.\r\n"},
    {0x80041312, "Task Scheduler security services are available only on Windows NT.\r\n"},
    {0x80041313, "The task object version is either unsupported or invalid.\r\n"},
};

const char* OwnTextFor(DWORD code) {
    for (const auto& entry : kOwnTexts)
        if (entry.code == code) return entry.text;
    return nullptr;
}

std::string SystemText(DWORD code) {
    LocalMem<char*> text;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                        FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = FormatMessageA(flags, nullptr, code, 0,
                                        reinterpret_cast<char*>(text.put()), 0, nullptr);
    if (length == 0 || !text.get()) return {};
    return std::string(text.get(), length);
}

std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

}  // namespace

std::string MessageText(DWORD code) {
    std::string text = SystemText(code);
    if (text.empty() && code != kInvalidComputerName)
        if (const char* own = OwnTextFor(code)) text = own;
    return text;
}

std::string FormatSystemMessage(DWORD code) {
    if (code == kInvalidComputerName) return OwnTextFor(code);
    std::string text = MessageText(code);
    if (text.size() > kMessageLimit) text.resize(kMessageLimit);
    return text;
}

HRESULT ReportFailure(const std::string& text, HRESULT hr) noexcept try {
    using Microsoft::WRL::ComPtr;
    const std::wstring description = Widen(text);
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(automation::Runtime().createErrorInfo(&create))) return hr;
    create->SetGUID(IID_IJobScheduler);
    CoTaskMem<LPOLESTR> progId;
    if (SUCCEEDED(automation::Runtime().progIdFromClsid(CLSID_JobScheduler, progId.put())) && progId.get())
        create->SetSource(progId.get());
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.As(&info))) SetErrorInfo(0, info.Get());
    return hr;
} catch (...) {
    return hr;
}

HRESULT Fail(HRESULT code) noexcept try {
    return ReportFailure(FormatSystemMessage(DWORD(code)), Marked(code));
} catch (...) {
    return Marked(code);
}

}  // namespace qsm
