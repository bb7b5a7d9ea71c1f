// An early-bound C++ client of QuarnelScheduleMgr: creates a task in one call with AddTaskEx,
// reads when it runs next, asks for a task that does not exist and reads the error object the
// server leaves, and deletes the task again.
//
//   scheduler_tour.exe          in a single-threaded apartment, as most programs run
//   scheduler_tour.exe mta      in a multithreaded apartment (the calls then go through
//                               the interfaces' registered marshaling)
//
// It needs only the release's include/ folder. With mingw-w64, from the release's folder:
//   x86_64-w64-mingw32-g++ -O2 -Iinclude -o scheduler_tour.exe examples/cpp/scheduler_tour.cpp
//       include/QuarnelScheduleMgr_i.c -lole32 -loleaut32 -luuid -static
// (i686-w64-mingw32-g++ for a 32-bit program). It ends with "C++ tour complete: nothing left
// behind." and exit code 0 only when every step did what it should; a failed step ends it with
// the step, the code and its text, and exit code 1.
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "QuarnelScheduleMgr.h"

using Microsoft::WRL::ComPtr;

namespace {

const wchar_t kTaskName[] = L"QuarnelCppTour";

// An automation string owned for one scope.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const wchar_t* text) : text_(SysAllocString(text)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(text_); }
    operator BSTR() const { return text_; }
    BSTR* put() {
        SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }
    const wchar_t* c_str() const { return text_ ? text_ : L""; }

private:
    BSTR text_ = nullptr;
};

// The system's text for a code, without its line end; empty when the system has none.
std::wstring SystemText(HRESULT hr) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result(text ? text : L"", length);
    LocalFree(text);
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' || result.back() == L' ')) result.pop_back();
    return result;
}

// Prints a failed step: the code, and the error object's description and source when there is
// one, the system's text for the code otherwise.
bool Failed(HRESULT hr, const char* step) {
    if (SUCCEEDED(hr)) return false;
    ComPtr<IErrorInfo> error;
    if (GetErrorInfo(0, &error) == S_OK) {
        Bstr description, source;
        error->GetDescription(description.put());
        error->GetSource(source.put());
        std::printf("FAILED: %s: error 0x%08lX %ls (from %ls)\n", step, static_cast<unsigned long>(hr), description.c_str(),
                    source.c_str());
    } else {
        std::printf("FAILED: %s: error 0x%08lX %ls\n", step, static_cast<unsigned long>(hr), SystemText(hr).c_str());
    }
    return true;
}

// A task once, on June 15, 2035 at 10:30, as the local system account.
bool CreateTask(IJobScheduler* scheduler) {
    Bstr name(kTaskName), program(L"C:\\windows\\system32\\notepad.exe"), account(L"SYSTEM"), password(L"");
    Bstr time(L"10:30"), date(L"6/15/2035");
    // Left-out optional strings are null BSTRs, a left-out enumeration NON_PERIODIC.
    if (Failed(scheduler->AddTaskEx(name, program, nullptr, account, password, RUN_ONCE, time, date, nullptr,
                                    NON_PERIODIC),
               "AddTaskEx"))
        return false;
    std::printf("AddTaskEx: stored \"%ls\", to run once on 6/15/2035 at 10:30.\n", kTaskName);
    return true;
}

bool ShowNextRunTime(IJobScheduler* scheduler) {
    ComPtr<IJob> job;
    Bstr name(kTaskName), next;
    if (Failed(scheduler->get_Job(name, &job), "Job")) return false;
    if (Failed(job->get_NextRunTime(next.put()), "NextRunTime")) return false;
    // The text is the date and the time with a tab between them.
    std::wstring text = next.c_str();
    for (wchar_t& c : text)
        if (c == L'\t') c = L' ';
    std::printf("NextRunTime: %ls\n", text.c_str());
    return true;
}

// A task that does not exist: the call fails, and the error object says why and from whom.
bool ShowErrorObject(IJobScheduler* scheduler) {
    ComPtr<IJob> job;
    Bstr name(L"QuarnelCppTour does not exist");
    const HRESULT hr = scheduler->EditTask(name, &job);
    if (SUCCEEDED(hr)) {
        std::printf("FAILED: EditTask of a missing task succeeded\n");
        return false;
    }
    ComPtr<IErrorInfo> error;
    if (GetErrorInfo(0, &error) != S_OK) {
        // Wine does not carry an error object from the object's apartment into another one.
        std::printf("EditTask of a missing task: 0x%08lX, without an error object\n", static_cast<unsigned long>(hr));
        return true;
    }
    Bstr description, source;
    error->GetDescription(description.put());
    error->GetSource(source.put());
    std::printf("EditTask of a missing task: 0x%08lX from %ls: %ls\n", static_cast<unsigned long>(hr), source.c_str(),
                description.c_str());
    return true;
}

bool DeleteTask(IJobScheduler* scheduler) {
    Bstr name(kTaskName);
    long deleted = 0;
    if (Failed(scheduler->DeleteTask(name, &deleted), "DeleteTask")) return false;
    std::printf("DeleteTask: %ld (1 means deleted)\n", deleted);
    if (deleted != 1) std::printf("FAILED: DeleteTask did not delete the task\n");
    return deleted == 1;
}

int Tour() {
    ComPtr<IJobScheduler> scheduler;
    if (Failed(CoCreateInstance(CLSID_JobScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_IJobScheduler,
                                reinterpret_cast<void**>(scheduler.GetAddressOf())),
               "CoCreateInstance"))
        return 1;
    // A run that was interrupted may have left the task behind.
    long ignored = 0;
    Bstr name(kTaskName);
    scheduler->DeleteTask(name, &ignored);

    if (!CreateTask(scheduler.Get())) return 1;
    const bool shown = ShowNextRunTime(scheduler.Get()) && ShowErrorObject(scheduler.Get());
    const bool deleted = DeleteTask(scheduler.Get());
    return shown && deleted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool mta = argc > 1 && std::strcmp(argv[1], "mta") == 0;
    if (Failed(CoInitializeEx(nullptr, mta ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED), "CoInitializeEx")) return 1;
    std::printf("%d-bit client in a %s apartment\n", static_cast<int>(sizeof(void*) * 8),
                mta ? "multithreaded" : "single-threaded");
    const int result = Tour();
    CoUninitialize();
    if (result == 0) std::printf("C++ tour complete: nothing left behind.\n");
    return result;
}
