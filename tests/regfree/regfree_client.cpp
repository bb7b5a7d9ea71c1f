// A client that uses the server without registering it, built in either width:
//   regfree_client sta|mta [MANIFEST | --unknown]
// Without MANIFEST the program's own manifest (beside it, or embedded) describes the server.
// With MANIFEST the client makes an activation context from that file and activates it only
// around creating each object, as a host that activates a context per created object does.
// For each way of creating the object (by CLSID and by both ProgIDs) it makes a task with
// AddTaskEx, reads it early- and late-bound, reads a failing call's error object both ways
// and deletes the task. It prints one line per step and "PASS" when every step answered what
// it should; in a multithreaded apartment an error object is not expected, since Wine carries
// none across apartments.
// With --unknown neither the registry nor a context knows the server: the client loads the
// module beside it and takes the object from its class object. Then early binding works,
// late binding answers the type library lookup's failure and the error object has no source.
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <span>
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
bool g_known = true;  // whether a context describes the server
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
    const std::string expected = Narrow(std::wstring(g_known ? kSource : L"") + L": " + kNotFound);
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

// The object from the class object of the module beside the program, loaded by its file name.
HRESULT CreateUnknown(ComPtr<IJobScheduler>& scheduler) {
    HMODULE module = LoadLibraryW(L"QuarnelScheduleMgr.dll");
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!get) return HRESULT_FROM_WIN32(GetLastError());
    ComPtr<IClassFactory> factory;
    HRESULT hr = get(CLSID_JobScheduler, IID_PPV_ARGS(&factory));
    if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IID_PPV_ARGS(&scheduler));
    return hr;  // the module stays loaded for the process
}

HRESULT Create(const wchar_t* progId, HANDLE context, ComPtr<IJobScheduler>& scheduler) {
    if (!g_known) return CreateUnknown(scheduler);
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
    const std::string lateExpected = g_known ? Narrow(kProgram) : Hex(TYPE_E_LIBNOTREGISTERED);
    Check(lateText == lateExpected, "late-bound ApplicationName", lateExpected, lateText);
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
    if (g_known) {
        Check(hr == DISP_E_EXCEPTION && exception.scode == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              "late-bound EditTask of a missing task", Hex(DISP_E_EXCEPTION) + " with " + Hex(HRESULT_FROM_WIN32(2)),
              Hex(hr) + " with " + Hex(exception.scode));
        CheckError("its exception", exception.bstrSource || exception.bstrDescription,
                   qsm::TextOf(exception.bstrSource), qsm::TextOf(exception.bstrDescription));
    } else {
        CheckResult(hr, TYPE_E_LIBNOTREGISTERED, "late-bound EditTask of a missing task");
    }
    ClearException(exception);

    long deleted = 0;
    hr = scheduler->DeleteTask(name.get(), &deleted);
    Check(SUCCEEDED(hr) && deleted == 1, "DeleteTask", "1", SUCCEEDED(hr) ? std::to_string(deleted) : Hex(hr));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    g_sta = !(argc > 1 && wcscmp(argv[1], L"mta") == 0);
    g_known = !(argc > 2 && wcscmp(argv[2], L"--unknown") == 0);
    HANDLE context = nullptr;
    if (argc > 2 && g_known) {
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
                !g_known  ? "neither a context nor the registry knows the server"
                : context ? "context active around creation only"
                          : "the program's own manifest");
    struct Way {
        const char* name;
        const wchar_t* progId;
    };
    const Way known[] = {{"CLSID", nullptr},
                         {"ProgID QuarnelScheduleMgr.JobScheduler.1", L"QuarnelScheduleMgr.JobScheduler.1"},
                         {"ProgID QuarnelScheduleMgr.JobScheduler", L"QuarnelScheduleMgr.JobScheduler"}};
    const Way unknown[] = {{"the class object of the module beside the program", nullptr}};
    int way = 0;
    for (const auto& [name, progId] : g_known ? std::span<const Way>(known) : std::span<const Way>(unknown)) {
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
