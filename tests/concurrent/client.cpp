// One client process of the many-clients test, built in either width: THREADS threads, each in
// an apartment of its own (sta) or all in the multithreaded one (mta, where every call goes
// through a proxy), each with its own JobScheduler, working at random on a few shared task
// names until SECONDS have passed or it made CALLS calls:
//   concurrent_client ID sta|mta THREADS SECONDS CALLS
// It prints, for the test to judge:
//   C <member> <calls>            calls per member
//   F <member> 0x<code> <count>   failures per member and code
//   W <text>                      a text it wrote (program, parameters, comment)
//   R <text>                      a text it read back from a Job
//   E <what>                      something that may never be: a list element that is no task name
//   END                           the last line, after every thread ended
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "server/owners.h"
#include "tests/concurrent/shared_names.h"
#include "tests/support/narrow.h"

namespace {

struct Tally {
    std::map<std::string, long> calls;
    std::map<std::pair<std::string, HRESULT>, long> failures;
    std::set<std::wstring> written, read;
    std::vector<std::string> errors;
};

std::mutex g_lock;
Tally g_tally;

using qsm::Bstr;

// One thread's work: its own JobScheduler, its own random sequence, its own tally.
class Worker {
public:
    Worker(int process, int thread, DWORD deadline, long limit)
        : tag_(std::to_wstring(process) + L"." + std::to_wstring(thread)), deadline_(deadline), limit_(limit),
          random_(unsigned(process * 7919 + thread * 104729 + 1)) {}

    void Run(IJobScheduler* scheduler) {
        scheduler_ = scheduler;
        while (calls_ < limit_ && GetTickCount() < deadline_) {
            const std::wstring name = kSharedNames[Next() % kSharedNameCount];
            const unsigned pick = Next() % 100;
            if (pick < 30) List();
            else if (pick < 50) Delete(name);
            else if (pick < 65) AddEx(name);
            else if (pick < 70) Add(name);
            else if (pick < 85) Edit(name);
            else Read(name);
        }
        std::lock_guard<std::mutex> guard(g_lock);
        for (const auto& [member, n] : tally_.calls) g_tally.calls[member] += n;
        for (const auto& [key, n] : tally_.failures) g_tally.failures[key] += n;
        g_tally.written.insert(tally_.written.begin(), tally_.written.end());
        g_tally.read.insert(tally_.read.begin(), tally_.read.end());
        g_tally.errors.insert(g_tally.errors.end(), tally_.errors.begin(), tally_.errors.end());
    }

private:
    unsigned Next() {
        random_ = random_ * 1103515245u + 12345u;
        return random_ >> 8;
    }

    // A text no other write gives: this thread's tag and its count of writes.
    std::wstring Unique(const wchar_t* kind) { return std::wstring(kind) + tag_ + L"." + std::to_wstring(++writes_); }

    // Counts the call; true when it succeeded.
    bool Made(const char* member, HRESULT hr) {
        ++calls_;
        ++tally_.calls[member];
        if (FAILED(hr)) ++tally_.failures[{member, hr}];
        return SUCCEEDED(hr);
    }

    void List() {
        VARIANT count, list;
        VariantInit(&count);
        VariantInit(&list);
        if (Made("GetTasks", scheduler_->GetTasks(&count, &list))) CheckList(count, list);
        VariantClear(&count);
        VariantClear(&list);
    }

    void CheckList(const VARIANT& count, const VARIANT& list) {
        if (V_VT(&list) != (VT_ARRAY | VT_VARIANT) || !V_ARRAY(&list) || V_VT(&count) != VT_I4)
            return Error("a list of type " + std::to_string(V_VT(&list)) + " with a count of type " +
                         std::to_string(V_VT(&count)));
        LONG low = 1, high = -1;
        SafeArrayGetLBound(V_ARRAY(&list), 1, &low);
        SafeArrayGetUBound(V_ARRAY(&list), 1, &high);
        if (low != 0 || high + 1 != V_I4(&count))
            return Error("a list from " + std::to_string(low) + " to " + std::to_string(high) + " with the count " +
                         std::to_string(V_I4(&count)));
        for (LONG i = 0; i <= high; ++i) {
            VARIANT element;
            VariantInit(&element);
            SafeArrayGetElement(V_ARRAY(&list), &i, &element);
            if (V_VT(&element) != VT_BSTR || SysStringLen(V_BSTR(&element)) == 0) {
                Error("element " + std::to_string(i) + " of " + std::to_string(high + 1) + " is of type " +
                      std::to_string(V_VT(&element)) + ", not a task name");
            } else {
                const std::wstring text(V_BSTR(&element), SysStringLen(V_BSTR(&element)));
                if (text.rfind(kSharedPrefix, 0) == 0 && !IsSharedJobFile(text))
                    Error("element " + std::to_string(i) + " is no task name: " + Narrow(text));
            }
            VariantClear(&element);
        }
    }

    void Delete(const std::wstring& name) {
        LONG done = -1;
        Made("DeleteTask", scheduler_->DeleteTask(Bstr(name).get(), &done));
    }

    void AddEx(const std::wstring& name) {
        const std::wstring program = L"C:\\qsmcc\\" + Unique(L"p") + L".exe", parameters = Unique(L"/x ");
        if (Made("AddTaskEx", scheduler_->AddTaskEx(Bstr(name).get(), Bstr(program).get(), Bstr(parameters).get(),
                                                    nullptr, nullptr, RUN_ONCE, Bstr(L"10:00").get(),
                                                    Bstr(L"1/1/2035").get(), nullptr, NON_PERIODIC))) {
            tally_.written.insert(program);
            tally_.written.insert(parameters);
        }
    }

    void Add(const std::wstring& name) { Made("AddTask", scheduler_->AddTask(Bstr(name).get())); }

    // Opens the task as a Job and reads its three texts back.
    IJob* Open(const std::wstring& name, bool asProperty) {
        IJob* job = nullptr;
        const HRESULT hr = asProperty ? scheduler_->get_Job(Bstr(name).get(), &job)
                                      : scheduler_->EditTask(Bstr(name).get(), &job);
        if (!Made(asProperty ? "Job" : "EditTask", hr)) return nullptr;
        using Get = HRESULT (STDMETHODCALLTYPE IJob::*)(BSTR*);
        const std::pair<const char*, Get> texts[] = {{"get_ApplicationName", &IJob::get_ApplicationName},
                                                     {"get_Parameters", &IJob::get_Parameters},
                                                     {"get_Comment", &IJob::get_Comment}};
        for (const auto& [member, get] : texts) {
            Bstr text;
            if (Made(member, (job->*get)(text.put()))) tally_.read.insert(qsm::TextOf(text.get()));
        }
        return job;
    }

    void Read(const std::wstring& name) {
        if (IJob* job = Open(name, true)) job->Release();
    }

    // Opens the task, gives it three new texts and saves it.
    void Edit(const std::wstring& name) {
        IJob* job = Open(name, false);
        if (!job) return;
        using Put = HRESULT (STDMETHODCALLTYPE IJob::*)(BSTR);
        const std::tuple<const char*, Put, std::wstring> texts[] = {
            {"put_ApplicationName", &IJob::put_ApplicationName, L"C:\\qsmcc\\" + Unique(L"e") + L".exe"},
            {"put_Parameters", &IJob::put_Parameters, Unique(L"/e ")},
            {"put_Comment", &IJob::put_Comment, Unique(L"c ")}};
        for (const auto& [member, put, text] : texts)
            if (Made(member, (job->*put)(Bstr(text).get()))) tally_.written.insert(text);
        Made("SaveTask", scheduler_->SaveTask());
        job->Release();
    }

    void Error(const std::string& what) { tally_.errors.push_back(what); }

    std::wstring tag_;
    DWORD deadline_;
    long limit_, calls_ = 0, writes_ = 0;
    unsigned random_;
    IJobScheduler* scheduler_ = nullptr;
    Tally tally_;
};

void Thread(int process, int thread, DWORD apartment, DWORD deadline, long limit) {
    if (FAILED(CoInitializeEx(nullptr, apartment))) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_tally.errors.push_back("thread " + std::to_string(thread) + ": no apartment");
        return;
    }
    IJobScheduler* scheduler = nullptr;
    const HRESULT created = CoCreateInstance(CLSID_JobScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_IJobScheduler,
                                             reinterpret_cast<void**>(&scheduler));
    if (SUCCEEDED(created)) {
        Worker(process, thread, deadline, limit).Run(scheduler);
        scheduler->Release();
    } else {
        std::lock_guard<std::mutex> guard(g_lock);
        char code[16];
        std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(created));
        g_tally.errors.push_back("thread " + std::to_string(thread) + ": no JobScheduler, " + code);
    }
    CoUninitialize();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: concurrent_client ID sta|mta THREADS SECONDS CALLS\n");
        return 2;
    }
    const int process = std::atoi(argv[1]);
    const DWORD apartment = std::string(argv[2]) == "mta" ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED;
    const int threads = std::atoi(argv[3]);
    const DWORD deadline = GetTickCount() + DWORD(std::atoi(argv[4])) * 1000;
    const long limit = std::atol(argv[5]);

    // In the multithreaded apartment the process itself holds it for its threads' life.
    const bool holdsMta = apartment == COINIT_MULTITHREADED && SUCCEEDED(CoInitializeEx(nullptr, apartment));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) running.emplace_back(Thread, process, t, apartment, deadline, limit);
    for (auto& t : running) t.join();
    if (holdsMta) CoUninitialize();

    for (const auto& [member, n] : g_tally.calls) std::printf("C %s %ld\n", member.c_str(), n);
    for (const auto& [key, n] : g_tally.failures)
        std::printf("F %s 0x%08lX %ld\n", key.first.c_str(), static_cast<unsigned long>(key.second), n);
    for (const auto& text : g_tally.written) std::printf("W %s\n", Narrow(text).c_str());
    for (const auto& text : g_tally.read) std::printf("R %s\n", Narrow(text).c_str());
    for (const auto& what : g_tally.errors) std::printf("E %s\n", what.c_str());
    std::printf("END\n");
    return 0;
}
