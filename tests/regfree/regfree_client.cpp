// A client that uses the server without registering it, built in either width:
//   regfree_client sta|mta [MANIFEST]
// Without MANIFEST the program's own manifest (beside it, or embedded) describes the server.
// With MANIFEST the client makes an activation context from that file and activates it only
// around creating each object, as a host that activates a context per created object does.
// For each way of creating the object (by CLSID and by both ProgIDs) it makes a task with
// AddTaskEx, reads it early- and late-bound, reads a failing call's error object both ways
// and deletes the task. It prints one line per step and "PASS" when every step answered what
// it should; in a multithreaded apartment an error object is not expected, since Wine carries
// none across apartments.
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "QuarnelScheduleMgr.h"
#include "server/owners.h"
#include "tests/support/error_object.h"
#include "tests/support/narrow.h"

namespace {

using Microsoft::WRL::ComPtr;
using qsm::Bstr;

const wchar_t kProgram[] = L"C:\\windows\\system32\\notepad.exe";
const wchar_t kMissing[] = L"QuarnelRegfree does not exist";
const wchar_t kSource[] = L"QuarnelScheduleMgr.JobScheduler.1";
const wchar_t kNotFound[] = L"File not found.";

bool g_sta = true;
int g_failures = 0;

std::string Hex(HRESULT hr) {
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// A system text without its line end.
std::wstring Trimmed(std::wstring text) {
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
    return text;
}

void Check(bool ok, const std::string& what, const std::string& expected, const std::string& got) {
    if (ok) {
        std::printf("  %s: %s\n", what.c_str(), got.c_str());
        return;
    }
    std::printf("  FAIL %s: expected %s, got %s\n", what.c_str(), expected.c_str(), got.c_str());
    ++g_failures;
}

void CheckResult(HRESULT hr, HRESULT expected, const std::string& what) {
    Check(hr == expected, what, Hex(expected), Hex(hr));
}

// The error object of a failure as a client reads it: "source: description", or "none".
void CheckError(const std::string& what, bool present, const std::wstring& source, const std::wstring& description) {
    const std::string got = present ? Narrow(source) + ": " + Narrow(Trimmed(description)) : "none";
    const std::string expected = Narrow(std::wstring(kSource) + L": " + kNotFound);
    // Wine carries no error object across apartments: a client in a multithreaded apartment
    // takes what it gets.
    Check(!g_sta || got == expected, what, expected, got);
}

// A context made from a manifest file, active while the scope lives.
class ContextScope {
public:
    explicit ContextScope(HANDLE context) {
        if (context) active_ = ActivateActCtx(context, &cookie_) != FALSE;
        if (context && !active_) Check(false, "ActivateActCtx", "TRUE", std::to_string(GetLastError()));
    }
    ~ContextScope() {
        if (active_) DeactivateActCtx(0, cookie_);
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ULONG_PTR cookie_ = 0;
    bool active_ = false;
};

HRESULT Create(const wchar_t* progId, HANDLE context, ComPtr<IJobScheduler>& scheduler) {
    ContextScope scope(context);
    CLSID clsid = CLSID_JobScheduler;
    if (progId) {
        const HRESULT found = CLSIDFromProgID(progId, &clsid);
        if (FAILED(found)) return found;
        wchar_t text[39] = {};
        StringFromGUID2(clsid, text, 39);
        std::printf("  CLSIDFromProgID: %ls\n", text);
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IJobScheduler,
                            reinterpret_cast<void**>(scheduler.GetAddressOf()));
}

DISPID IdOf(IDispatch* object, const wchar_t* name, HRESULT& hr) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

// A late-bound call with one string argument.
HRESULT CallLate(IDispatch* object, const wchar_t* name, WORD flags, const wchar_t* argument, qsm::Variant& result,
                 EXCEPINFO& exception) {
    HRESULT hr = S_OK;
    const DISPID id = IdOf(object, name, hr);
    if (FAILED(hr)) return hr;
    Bstr text(argument);
    VARIANT arg;
    V_VT(&arg) = VT_BSTR;
    V_BSTR(&arg) = text.get();
    DISPPARAMS params{&arg, nullptr, argument ? 1u : 0u, 0};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.put(), &exception, nullptr);
}

void ClearException(EXCEPINFO& e) {
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrHelpFile);
    e = EXCEPINFO{};
}

void Use(IJobScheduler* scheduler, const std::wstring& task) {
    Bstr name(task), program(kProgram), account(L"SYSTEM"), password(L""), time(L"10:30"), date(L"6/15/2035");
    long ignored = 0;
    scheduler->DeleteTask(name.get(), &ignored);  // what an interrupted run left
    CheckResult(scheduler->AddTaskEx(name.get(), program.get(), nullptr, account.get(), password.get(), RUN_ONCE,
                                     time.get(), date.get(), nullptr, NON_PERIODIC),
                S_OK, "AddTaskEx");

    ComPtr<IJob> job;
    Bstr early;
    HRESULT hr = scheduler->get_Job(name.get(), &job);
    if (SUCCEEDED(hr)) hr = job->get_ApplicationName(early.put());
    Check(SUCCEEDED(hr) && Narrow(qsm::TextOf(early.get())) == Narrow(kProgram), "early-bound ApplicationName",
          Narrow(kProgram), SUCCEEDED(hr) ? Narrow(qsm::TextOf(early.get())) : Hex(hr));

    ComPtr<IDispatch> dispatch;
    hr = scheduler->QueryInterface(IID_PPV_ARGS(&dispatch));
    EXCEPINFO exception{};
    qsm::Variant lateJob, late;
    if (SUCCEEDED(hr)) hr = CallLate(dispatch.Get(), L"Job", DISPATCH_PROPERTYGET, task.c_str(), lateJob, exception);
    if (SUCCEEDED(hr) && V_VT(lateJob.get()) != VT_DISPATCH) hr = DISP_E_TYPEMISMATCH;
    if (SUCCEEDED(hr))
        hr = CallLate(V_DISPATCH(lateJob.get()), L"ApplicationName", DISPATCH_PROPERTYGET, nullptr, late, exception);
    const std::string lateText = SUCCEEDED(hr) && V_VT(late.get()) == VT_BSTR ? Narrow(qsm::TextOf(V_BSTR(late.get())))
                                                                             : Hex(hr);
    Check(lateText == Narrow(kProgram), "late-bound ApplicationName", Narrow(kProgram), lateText);
    ClearException(exception);

    ComPtr<IJob> missingJob;
    Bstr missing(kMissing);
    CheckResult(scheduler->EditTask(missing.get(), &missingJob), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                "early-bound EditTask of a missing task");
    ErrorObject error;
    const bool present = TakeErrorObject(error);
    CheckError("its error object", present, error.source, error.description);

    qsm::Variant none;
    hr = dispatch ? CallLate(dispatch.Get(), L"EditTask", DISPATCH_METHOD, kMissing, none, exception) : E_NOINTERFACE;
    Check(hr == DISP_E_EXCEPTION && exception.scode == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
          "late-bound EditTask of a missing task", Hex(DISP_E_EXCEPTION) + " with " + Hex(HRESULT_FROM_WIN32(2)),
          Hex(hr) + " with " + Hex(exception.scode));
    CheckError("its exception", exception.bstrSource || exception.bstrDescription,
               qsm::TextOf(exception.bstrSource), qsm::TextOf(exception.bstrDescription));
    ClearException(exception);

    long deleted = 0;
    hr = scheduler->DeleteTask(name.get(), &deleted);
    Check(SUCCEEDED(hr) && deleted == 1, "DeleteTask", "1", SUCCEEDED(hr) ? std::to_string(deleted) : Hex(hr));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    g_sta = !(argc > 1 && wcscmp(argv[1], L"mta") == 0);
    HANDLE context = nullptr;
    if (argc > 2) {
        ACTCTXW request{sizeof(request)};
        request.lpSource = argv[2];
        context = CreateActCtxW(&request);
        if (context == INVALID_HANDLE_VALUE) {
            std::printf("CreateActCtx(%ls) failed: %lu\n", argv[2], GetLastError());
            return 1;
        }
    }
    if (FAILED(CoInitializeEx(nullptr, g_sta ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED))) return 1;
    std::printf("%d-bit client, %s apartment, %s\n", int(sizeof(void*) * 8), g_sta ? "single-threaded" : "multithreaded",
                context ? "context active around creation only" : "the program's own manifest");
    const struct {
        const char* name;
        const wchar_t* progId;
    } ways[] = {{"CLSID", nullptr},
                {"ProgID QuarnelScheduleMgr.JobScheduler.1", L"QuarnelScheduleMgr.JobScheduler.1"},
                {"ProgID QuarnelScheduleMgr.JobScheduler", L"QuarnelScheduleMgr.JobScheduler"}};
    int way = 0;
    for (const auto& [name, progId] : ways) {
        std::printf("by %s:\n", name);
        ComPtr<IJobScheduler> scheduler;
        const HRESULT created = Create(progId, context, scheduler);
        CheckResult(created, S_OK, "created");
        if (SUCCEEDED(created))
            Use(scheduler.Get(), L"QuarnelRegfree" + std::to_wstring(sizeof(void*) * 8) + (g_sta ? L"sta" : L"mta") +
                                     std::to_wstring(++way));
    }
    CoUninitialize();
    if (context) ReleaseActCtx(context);
    std::printf(g_failures ? "%d step(s) failed\n" : "PASS\n", g_failures);
    return g_failures ? 1 : 0;
}
