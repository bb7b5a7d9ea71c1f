#include "server/failure.h"

#include <wrl/client.h>
#include <oleauto.h>

#include <cstdio>

#include "QuarnelScheduleMgr.h"
#include "server/activation_context.h"
#include "server/ansi_text.h"
#include "server/automation.h"
#include "server/barrier.h"
#include "server/owners.h"
#include "server/sched_codes.h"

namespace qsm {
namespace {

constexpr char kInvalidComputerNameText[] = "This Computer Name is Invalid";

// The server's text for a code of the Task Scheduler's range: the table's for a code the
// platform headers define, else one line that names the code. Empty outside the range.
std::string SchedulerText(DWORD code) {
    if (!schedcodes::InRange(code)) return {};
    if (const schedcodes::SchedCode* entry = schedcodes::Find(code)) return entry->text;
    char line[64];
    snprintf(line, sizeof line, "Task Scheduler %s 0x%08lX.\r\n", (code & 0x80000000u) ? "error" : "status",
             static_cast<unsigned long>(code));
    return line;
}

// The ProgID of the class, as the registry or the context the module was loaded in (a
// client's manifest) names it; none when neither knows the class.
void SetSource(ICreateErrorInfo* create) {
    InLoadingContext context;
    CoTaskMem<LPOLESTR> progId;
    if (SUCCEEDED(automation::Runtime().progIdFromClsid(CLSID_JobScheduler, progId.put())) && progId.get())
        create->SetSource(progId.get());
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

// Installs an error object with `text` as the calling thread's error object; returns `hr`.
// A fault in the failure path itself stays quiet: it answers the code to be returned and
// leaves no error object.
HRESULT ReportFailure(const std::string& text, HRESULT hr) noexcept {
    return Guarded(kQuiet.FaultReturns(hr), [&] {
        using Microsoft::WRL::ComPtr;
        const std::wstring description = WideFromAnsi(text);
        ComPtr<ICreateErrorInfo> create;
        if (FAILED(automation::Runtime().createErrorInfo(&create))) return hr;
        create->SetGUID(IID_IJobScheduler);
        SetSource(create.Get());
        create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
        ComPtr<IErrorInfo> info;
        if (SUCCEEDED(create.As(&info))) SetErrorInfo(0, info.Get());
        return hr;
    });
}

}  // namespace

std::string MessageText(DWORD code) {
    std::string text = SystemText(code);
    if (text.empty()) text = SchedulerText(code);
    return text;
}

std::string FormatSystemMessage(DWORD code) {
    if (code == kInvalidComputerName) return kInvalidComputerNameText;
    std::string text = MessageText(code);
    if (text.size() > kMessageLimit) text.resize(kMessageLimit);
    return text;
}

HRESULT Fail(HRESULT code) noexcept {
    return Guarded(kQuiet.FaultReturns(Marked(code)),
                 [&] { return ReportFailure(FormatSystemMessage(DWORD(code)), Marked(code)); });
}

}  // namespace qsm
