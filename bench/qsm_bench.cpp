// The benchmark: medians and ratios of the server's members against the same platform calls
// made directly, late-bound against early-bound, GetTasks against the store's size, and the
// server's own cost measured against the in-memory task service.
//
//   qsm_bench [--tiny] [--samples N] [--batch N] [--counts A,B,C] [--growth-samples N]
//
// --samples: samples per family (each sample one call of a family that connects, `--batch`
// calls of the in-process families); --counts: stored tasks for the GetTasks growth rows.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "bench/operations.h"
#include "bench/timing.h"
#include "scheduler/job_scheduler.h"
#include "tests/support/in_memory_service.h"

namespace bench {
namespace {

// The values used when an option is not given. Parse replaces single fields, so each option stands
// alone except --tiny, which sets four more.
struct Options {
    bool tiny = false;
    int samples = 61;        // families that connect: one call per sample
    int batch = 200;         // in-process families: calls per sample
    int growthSamples = 31;  // GetTasks at each store size
    std::vector<int> counts = {100, 1000, 10000};
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but is the last argument matches no branch and ends in the
        // unknown-argument error.
        const bool hasValue = i + 1 < argc;
        // Arguments take effect from left to right: "--tiny --samples 9" keeps the nine samples,
        // while "--samples 9 --tiny" goes back to three.
        if (a == "--tiny") {
            o.tiny = true;
            o.samples = 3;
            o.batch = 5;
            o.growthSamples = 2;
            o.counts = {5, 20};
        } else if (a == "--samples" && hasValue) {
            o.samples = std::atoi(argv[++i]);
        } else if (a == "--batch" && hasValue) {
            o.batch = std::atoi(argv[++i]);
        } else if (a == "--growth-samples" && hasValue) {
            o.growthSamples = std::atoi(argv[++i]);
        } else if (a == "--counts" && hasValue) {
            o.counts.clear();
            // atoi stops at the comma, then the inner loop skips to it and one more step passes
            // it. "5,20" gives 5, then 20, and the end of the string stops the loop.
            for (const char* p = argv[++i]; *p;) {
                o.counts.push_back(std::atoi(p));
                while (*p && *p != ',') ++p;
                if (*p == ',') ++p;
            }
        } else {
            throw std::runtime_error("unknown argument " + a);
        }
    }
    if (o.samples < 1 || o.batch < 1 || o.growthSamples < 1 || o.counts.empty())
        throw std::runtime_error("counts must be positive");
    return o;
}

// A ratio equal to the goal still passes. The stars make a missed goal bold in the Markdown table.
const char* Verdict(double ratio, double goal) { return ratio <= goal ? "yes" : "**no**"; }

// Task names of this run: the program's name and its process id, so that parallel runs in
// one prefix never meet.
std::wstring Prefix() { return L"qsm_bench_" + std::to_wstring(GetCurrentProcessId()) + L"_"; }

// One table row. It is filled by position, so the order of the fields matters: the platform rows
// give only the first four and leave the call counts at zero, the in-memory rows set `late` to 0.
// The name is kept as a pointer, so pass a literal.
struct FamilyResult {
    const char* name;
    double server = 0, late = 0, direct = 0;  // microseconds per call
    size_t serverCalls = 0, directCalls = 0;  // platform calls made by one call
    std::string extraCalls;                   // calls the server makes beyond the direct form
};

// The operations of a record of calls that occur more often in `more` than in `fewer`.
std::string Surplus(const std::vector<qsm::support::Call>& more,
                    const std::vector<qsm::support::Call>& fewer) {
    std::vector<std::wstring> a, b;
    for (const auto& c : more) a.push_back(c.op);
    for (const auto& c : fewer) b.push_back(c.op);
    // set_difference needs both ranges sorted. It counts repeats: operations A, A, B against A, B
    // leave one A, so an operation made twice more often than in the direct form is named twice.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<std::wstring> d;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
    std::string text;
    for (const auto& op : d) {
        if (!text.empty()) text += ", ";
        // Each wide character is narrowed to one char, which keeps the text intact only for ASCII
        // operation names.
        text += std::string(op.begin(), op.end());
    }
    return text.empty() ? "none" : text;
}

// The stored tasks of the run, removed at the end whatever happens.
struct Cleanup {
    std::wstring prefix;
    // Doubles as the next free number: the growth tasks stored so far are g0 up to growthStored -
    // 1. Whoever stores or removes such tasks must update it, or the destructor would delete too
    // few or names that are gone.
    int growthStored = 0;
    bool editStored = false;
    ~Cleanup() {
        // A destructor must not let an exception out, least of all while another one is unwinding,
        // so a failure is only printed.
        try {
            if (growthStored) RemoveTasks(PlatformConnector, prefix + L"g", 0, growthStored);
            if (editStored) RemoveTask(PlatformConnector, prefix + L"edit");
        } catch (const std::exception& e) {
            std::printf("clean-up: %s\n", e.what());
        }
    }
};

void PrintMachine() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    using VersionFunc = const char*(CDECL*)();
    // Only Wine's ntdll exports this function. On Windows the lookup gives null, and the report
    // prints the fallback text instead of calling it.
    auto version = VersionFunc(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
    std::printf("Processors: %lu; Wine %s; %d-bit program and module\n\n", info.dwNumberOfProcessors,
                version ? version() : "(not Wine)", int(sizeof(void*) * 8));
}

// Where the time of the in-process family goes: each member alone against its platform
// calls, and one Invoke through the server against the platform's ITypeInfo::Invoke alone.
void ProfileScheduleFamily(const Options& o, IJob* job, ITask* task, int& counter) {
    // The schedule and the trigger are opened once and shared by the rows below, so that the
    // StartTime rows measure the access alone and not the opening.
    ComPtr<ISchedule> schedule;
    Check(job->get_Schedule(1, &schedule), "Schedule");
    ComPtr<ITaskTrigger> trigger;
    Check(task->GetTrigger(0, &trigger), "GetTrigger");
    BSTR value = SysAllocString(kStartTime);
    auto read = [&] {
        TASK_TRIGGER record{};
        Check(trigger->GetTrigger(&record), "ITaskTrigger::GetTrigger");
        return record;
    };
    // Each row pairs a server call with the platform calls it is set against. The lambdas capture
    // by reference, so the rows must not outlive the locals above.
    struct Row { const char* member; const char* platform; Operation server, direct; };
    std::vector<Row> rows = {
        {"Job.Schedule(1), released", "GetTriggerCount, GetTrigger, released",
         [&](int) { ComPtr<ISchedule> s; Check(job->get_Schedule(1, &s), "Schedule"); },
         [&](int) {
             WORD n = 0;
             Check(task->GetTriggerCount(&n), "GetTriggerCount");
             ComPtr<ITaskTrigger> t;
             Check(task->GetTrigger(0, &t), "GetTrigger");
         }},
        {"StartTime (get)", "ITaskTrigger::GetTrigger",
         [&](int) {
             BSTR text = nullptr;
             Check(schedule->get_StartTime(&text), "StartTime (get)");
             SysFreeString(text);
         },
         [&](int) { read(); }},
        {"StartTime (put)", "ITaskTrigger::GetTrigger, SetTrigger",
         [&](int) { Check(schedule->put_StartTime(value), "StartTime (put)"); },
         [&](int) {
             TASK_TRIGGER record = read();
             Check(trigger->SetTrigger(&record), "SetTrigger");
         }},
    };

    // Late binding: the server's IDispatch::Invoke against ITypeInfo::Invoke on the same
    // description, which is the platform's own late binding.
    ComPtr<IDispatch> dispatch;
    // A late-bound call needs the object's IDispatch, its type description and the DISPID of
    // StartTime. All three are fetched here, outside the timed calls.
    Check(schedule.As(&dispatch), "QueryInterface(IDispatch)");
    ComPtr<ITypeInfo> description;
    Check(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &description), "GetTypeInfo");
    LPOLESTR name = const_cast<LPOLESTR>(L"StartTime");
    DISPID id = 0;
    Check(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), "GetIDsOfNames");
    // Both ways ask for the same property with the same empty argument list and free the same kind
    // of result, so their difference is what the server's Invoke adds. The result is cleared
    // before Check so that a failure does not keep it.
    auto invoke = [&](bool throughServer) {
        DISPPARAMS none{};
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr =
            throughServer
                ? dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                   &result, nullptr, nullptr)
                : description->Invoke(static_cast<ISchedule*>(schedule.Get()), id,
                                      DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        VariantClear(&result);
        Check(hr, "Invoke(StartTime)");
    };
    auto early = [&](int) {
        BSTR text = nullptr;
        Check(schedule->get_StartTime(&text), "StartTime (get)");
        SysFreeString(text);
    };

    std::printf("Profile of the in-process family (medians, microseconds per call):\n\n");
    std::printf("| member | server | platform calls alone | server - platform |\n"
                "|---|---:|---:|---:|\n");
    for (const auto& row : rows) {
        // The medians come back in the order of the operations: m[0] is the server, m[1] the
        // platform. With 3.50 and 2.10 microseconds the last column shows 1.40.
        auto m = Compare({row.server, row.direct}, o.samples, o.batch, counter);
        std::printf("| %s against %s | %.2f | %.2f | %.2f |\n", row.member, row.platform, m[0],
                    m[1], m[0] - m[1]);
    }
    // The early-bound read is timed in the same Compare call as the two late-bound forms, so the
    // three figures come from one set of samples.
    auto m = Compare({[&](int) { invoke(true); }, [&](int) { invoke(false); }, early}, o.samples,
                     o.batch, counter);
    std::printf("| StartTime (get) late-bound: server's Invoke against ITypeInfo::Invoke alone | "
                "%.2f | %.2f | %.2f |\n", m[0], m[1], m[0] - m[1]);
    std::printf("| StartTime (get) early-bound, for the same sample | %.2f | | |\n", m[2]);
    // The least a text at the boundary costs: one automation string made and freed.
    auto text = Compare({[&](int) { SysFreeString(SysAllocString(L"10:30 AM")); }}, o.samples,
                        o.batch, counter);
    std::printf("| one BSTR made and freed (the least a text value costs) | %.2f | | |\n\n",
                text[0]);
    // The put row uses this string until the last comparison is done, so it cannot be freed
    // earlier.
    SysFreeString(value);
}

int Run(const Options& o) {
    PrintMachine();
    // Made before anything is stored and before the COM pointers below. Locals are destroyed in
    // reverse order, so open tasks are released before its destructor deletes the files.
    Cleanup cleanup{Prefix()};
    const std::wstring& prefix = cleanup.prefix;
    // Passed to each Compare call and used as the source of running numbers for the whole run.
    int counter = 0;

    ComPtr<IJobScheduler> scheduler;
    // Goes through COM's class registration, so the server module must be registered. The
    // in-memory part further down creates the class linked into this program instead.
    Check(CoCreateInstance(CLSID_JobScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_IJobScheduler,
                           reinterpret_cast<void**>(scheduler.GetAddressOf())),
          "creating the registered JobScheduler");
    LateBound late(scheduler.Get());

    const std::wstring editName = prefix + L"edit";
    StoreTask(PlatformConnector, editName);
    // Noted only after StoreTask has returned, so Cleanup does not try to delete a task that was
    // never stored.
    cleanup.editStored = true;
    StoreTasks(PlatformConnector, prefix + L"g", 0, o.counts[0]);
    cleanup.growthStored = o.counts[0];

    // The Schedule family works on one open task, opened once by each client form.
    ComPtr<IJob> job;
    {
        BSTR name = SysAllocString(editName.c_str());
        const HRESULT hr = scheduler->EditTask(name, &job);
        // The string is freed before the result is checked, so a failure does not leave it behind.
        SysFreeString(name);
        Check(hr, "EditTask");
    }
    ComPtr<IDispatch> jobDispatch;
    Check(job.As(&jobDispatch), "QueryInterface(IDispatch)");
    ComPtr<ITask> directTask = OpenTask(PlatformConnector, editName);

    // ---- 1 and 2: server against direct calls, late against early binding ----
    std::vector<FamilyResult> families;
    // Each client form has its own letter, so the names of the three forms differ even when they
    // get the same number.
    auto unique = [&](const wchar_t* form, int i) {
        return prefix + L"add_" + form + std::to_wstring(i);
    };
    {
        // One call per sample, because each call connects to the service and writes and deletes a
        // job file. The order server, late, direct fixes the meaning of m[0], m[1] and m[2] in the
        // row below.
        auto m = Compare({[&](int i) { ServerAddDelete(scheduler.Get(), unique(L"s", i)); },
                          [&](int i) { late.AddDelete(unique(L"l", i)); },
                          [&](int i) { DirectAddDelete(PlatformConnector, unique(L"d", i)); }},
                         o.samples, 1, counter);
        families.push_back({"AddTaskEx + DeleteTask", m[0], m[1], m[2]});
    }
    double connection = 0;  // measured alongside EditTask, in the same window of time
    {
        auto m = Compare({[&](int) { ServerEdit(scheduler.Get(), editName); },
                          [&](int) { late.Edit(editName); },
                          [&](int) { DirectEdit(PlatformConnector, editName); },
                          [&](int) {
                              ComPtr<ITaskScheduler> made;
                              Check(PlatformConnector(&made), "CoCreateInstance");
                          }},
                         o.samples, 1, counter);
        families.push_back({"EditTask + 5 property reads", m[0], m[1], m[2]});
        connection = m[3];
    }
    {
        // These calls stay inside the process and work on objects that are already open, so one
        // alone is too short to time well. Each sample makes o.batch of them.
        auto m = Compare({[&](int) { ServerSchedule(job.Get()); },
                          [&](int) { late.Schedule(jobDispatch.Get()); },
                          [&](int) { DirectSchedule(directTask.Get()); }},
                         o.samples, o.batch, counter);
        families.push_back({"Schedule + StartTime get + set", m[0], m[1], m[2]});
    }
    ULONG listed = 0;
    {
        // `listed` keeps the count from the latest server call. It covers the whole store,
        // including tasks that do not belong to this run.
        auto m = Compare({[&](int) { listed = ServerGetTasks(scheduler.Get()); },
                          [&](int) { late.GetTasks(); },
                          [&](int) { DirectEnumerateTwice(PlatformConnector); }},
                         o.samples, 1, counter);
        families.push_back({"GetTasks", m[0], m[1], m[2]});
    }

    std::printf("## 1, 2. Members against Wine's Task Scheduler (medians, microseconds per call)\n\n");
    std::printf("GetTasks lists %lu stored tasks. Samples per family: %d (in-process family: "
                "%d calls each).\n\n", listed, o.samples, o.batch);
    std::printf("| family | direct | server | server/direct (goal <= 1.05) | late-bound | "
                "late/early (goal <= 1.3) |\n|---|---:|---:|---:|---:|---:|\n");
    for (const auto& f : families) {
        // Direct 100, server 104 and late-bound 140 microseconds give 1.040, which meets 1.05, and
        // 1.346, which misses 1.3. A missed goal is only marked in the table and does not change
        // the exit status.
        const double r1 = f.server / f.direct, r2 = f.late / f.server;
        std::printf("| %s | %.1f | %.1f | %.3f %s | %.1f | %.3f %s |\n", f.name, f.direct,
                    f.server, r1, Verdict(r1, 1.05), f.late, r2, Verdict(r2, 1.3));
    }
    std::printf("\nOne connection (CoCreateInstance of CLSID_CTaskScheduler, then Release), which "
                "every member that reaches the service makes anew: %.1f us (measured with the "
                "EditTask family).\n", connection);
    std::printf("\n");
    ProfileScheduleFamily(o, job.Get(), directTask.Get(), counter);

    // ---- 3: GetTasks against the size of the store ----
    std::printf("## 3. GetTasks against the number of stored tasks (medians, milliseconds)\n\n");
    std::printf("| stored tasks listed | two bare passes | GetTasks | ratio | GetTasks us per "
                "task |\n|---:|---:|---:|---:|---:|\n");
    struct Point { double n, server; };
    std::vector<Point> points;
    for (int count : o.counts) {
        // Only the missing tasks are added: with 100 stored and a count of 1000, g100 to g999
        // follow. Nothing is removed on the way, so the counts should rise; a smaller one is
        // measured on the larger store.
        if (count > cleanup.growthStored) {
            StoreTasks(PlatformConnector, prefix + L"g", cleanup.growthStored,
                       count - cleanup.growthStored);
            cleanup.growthStored = count;
        }
        auto m = Compare({[&](int) { listed = ServerGetTasks(scheduler.Get()); },
                          [&](int) { DirectEnumerateTwice(PlatformConnector); }},
                         o.growthSamples, 1, counter);
        // The point uses the number of tasks really listed, not the count asked for, since the
        // edit task and foreign tasks take time as well.
        points.push_back({double(listed), m[0]});
        // Times are in microseconds, so dividing by 1000 gives milliseconds. 5000 microseconds for
        // 101 tasks print as 5.00 ms and 49.50 us per task.
        std::printf("| %lu | %.2f | %.2f | %.3f | %.2f |\n", listed, m[1] / 1000, m[0] / 1000,
                    m[0] / m[1], m[0] / listed);
    }
    std::printf("\n");
    for (size_t k = 1; k < points.size(); ++k) {
        // Taking differences drops the fixed part, such as connecting. 2000 us at 101 tasks and
        // 11000 us at 1001 give 9000 / 900 = 10 us per added task.
        const double slope = (points[k].server - points[k - 1].server) /
                             (points[k].n - points[k - 1].n);
        std::printf("Growth from %.0f to %.0f tasks: %.2f us per added task.\n", points[k - 1].n,
                    points[k].n, slope);
    }
    std::printf("\n");
    RemoveTasks(PlatformConnector, prefix + L"g", 0, cleanup.growthStored);
    // Tells Cleanup that the growth tasks are gone. The edit task stays until its destructor runs.
    cleanup.growthStored = 0;

    // ---- 5: the server's own cost, against the in-memory service ----
    directTask.Reset();
    job.Reset();
    jobDispatch.Reset();
    std::vector<FamilyResult> own;
    {
        qsm::support::InMemoryService service;
        // A Connector is a plain function pointer, so the lambda behind it cannot capture the
        // service and reaches it through this static pointer. It is valid only while `service`
        // lives, which is to the end of this block.
        static qsm::support::InMemoryService* memory;
        memory = &service;
        Connector connect = [](ITaskScheduler** s) { return memory->CreateScheduler(s); };
        // The service's record of calls would grow for ever; it is emptied after every call.
        auto clean = [&](auto op) { return [&, op](int i) { op(i); service->ClearCalls(); }; };

        ComPtr<IJobScheduler> local;
        Check(qsm::JobScheduler::Create(nullptr, IID_IJobScheduler,
                                        reinterpret_cast<void**>(local.GetAddressOf())),
              "creating a linked JobScheduler");
        // Same names and same first count as in the platform store, so that the in-memory figures
        // describe the same amount of work as the families measured above.
        StoreTask(connect, editName);
        StoreTasks(connect, prefix + L"g", 0, o.counts[0]);
        ComPtr<IJob> localJob;
        BSTR name = SysAllocString(editName.c_str());
        const HRESULT hr = local->EditTask(name, &localJob);
        SysFreeString(name);
        Check(hr, "EditTask");
        ComPtr<ITask> memoryTask = OpenTask(connect, editName);
        const int batch = o.batch;

        // One call of each form with the record kept: the platform calls each one makes.
        auto record = [&](const Operation& op) {
            service->ClearCalls();
            op(counter++);
            auto calls = service->Calls();
            service->ClearCalls();
            return calls;
        };
        // Times both forms first, then runs each once more with its record kept. The recorded runs
        // are not part of the medians.
        auto pair = [&](const char* title, Operation server, Operation direct) {
            auto m = Compare({clean(server), clean(direct)}, o.samples, batch, counter);
            const auto serverCalls = record(server), directCalls = record(direct);
            own.push_back({title, m[0], 0, m[1], serverCalls.size(), directCalls.size(),
                           Surplus(serverCalls, directCalls)});
        };
        // These four must stay in the order in which `families` was filled, because the table
        // below matches the two lists by index.
        pair("AddTaskEx + DeleteTask",
             [&](int i) { ServerAddDelete(local.Get(), unique(L"s", i)); },
             [&](int i) { DirectAddDelete(connect, unique(L"d", i)); });
        pair("EditTask + 5 property reads", [&](int) { ServerEdit(local.Get(), editName); },
             [&](int) { DirectEdit(connect, editName); });
        pair("Schedule + StartTime get + set", [&](int) { ServerSchedule(localJob.Get()); },
             [&](int) { DirectSchedule(memoryTask.Get()); });
        pair("GetTasks", [&](int) { ServerGetTasks(local.Get()); },
             [&](int) { DirectEnumerateTwice(connect); });
        // Every object that may hold on to the service is released first, so a count other than
        // zero afterwards points to a reference that some call failed to give back.
        localJob.Reset();
        memoryTask.Reset();
        local.Reset();
        if (service->LiveReferences() != 0)
            throw std::runtime_error("references to the in-memory service were left behind");
    }

    // One more than the first count, because the edit task is listed too: 100 growth tasks make
    // 101.
    std::printf("## 5. The server's own cost per call (in-memory service, %d tasks listed; "
                "medians, microseconds)\n\n", o.counts[0] + 1);
    std::printf("| family | direct (in memory) | server (in memory) | server's own cost | "
                "platform's cost on Wine (direct) | share it adds on Wine | platform calls "
                "server / direct | server's extra calls |\n"
                "|---|---:|---:|---:|---:|---:|---:|---|\n");
    for (size_t k = 0; k < own.size(); ++k) {
        // The in-memory direct form stands for the price of the calls themselves, so the rest is
        // the server's. 12.50 against 8.00 leaves 4.50 microseconds; if the direct form takes 900
        // on the platform, that is a share of 0.50 %. Noise can make a small cost negative.
        const double cost = own[k].server - own[k].direct;
        std::printf("| %s | %.2f | %.2f | %.2f | %.1f | %.2f %% | %u / %u | %s |\n", own[k].name,
                    own[k].direct, own[k].server, cost, families[k].direct,
                    100 * cost / families[k].direct, unsigned(own[k].serverCalls),
                    unsigned(own[k].directCalls), own[k].extraCalls.c_str());
    }
    std::printf("\n");
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    // Needed before Run creates its first COM object. The result is kept, since it decides whether
    // COM has to be closed at the end.
    const HRESULT init = CoInitialize(nullptr);
    int status = 0;
    try {
        // All COM pointers live inside Run and are released when it returns or throws, and so
        // before CoUninitialize. Wrong arguments arrive in the same handler as failed calls.
        status = bench::Run(bench::Parse(argc, argv));
    } catch (const std::exception& e) {
        std::printf("FAILED: %s\n", e.what());
        status = 1;
    }
    std::fflush(stdout);
    // Only a successful CoInitialize may be balanced, and that includes S_FALSE, which means that
    // COM was already initialised on this thread.
    if (SUCCEEDED(init)) CoUninitialize();
    return status;
}
