// Many single-threaded apartments at once: one class object for all, every object released,
// the module unloadable afterwards.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "scheduler/job_scheduler.h"
#include "server/class_factory.h"
#include "server/module.h"
#include "taskservice/task_service.h"
#include "tests/module/module_under_test.h"
#include "tests/support/com_test.h"
#include "tests/support/in_memory_service.h"

using Microsoft::WRL::ComPtr;

namespace {

// Both tests put the same load on the server: RunApartments starts kThreads threads, each in an
// apartment of its own, and each repeats Round and notes what it saw in its own ThreadResult. The
// threads assert nothing; the main thread checks the results after joining them. The first test
// links the server in and gives each thread its own in-memory service through t_service. The
// second goes through the registered module to Wine's Task Scheduler, where some refused
// connections are accepted. Both end by checking that one class object served all threads and that
// nothing is still held.
constexpr int kThreads = 8;
// The process id keeps test processes that run at the same time from sharing one stored task.
const std::wstring kTaskName = L"stress_apartments_" + std::to_wstring(GetCurrentProcessId());

// What one thread saw: the class objects it was handed and its first failure.
struct ThreadResult {
    // Addresses for comparison only; the set holds no reference, so they must not be called
    // through.
    std::set<IClassFactory*> classObjects;
    // Refused rounds count here too, so the number falls short only when a thread stopped early.
    int rounds = 0;
    int refused = 0;  // connections Wine's service refused (see Round)
    HRESULT failure = S_OK;
    std::string failedStep;
};

// Returns from the enclosing function on failure, so it fits only a void function with a
// ThreadResult named `result` in scope. #call keeps the source text of the call as the name of the
// failed step.
#define STEP(call)                          \
    do {                                    \
        const HRESULT hr_ = (call);         \
        if (FAILED(hr_)) {                  \
            result.failure = hr_;           \
            result.failedStep = #call;      \
            return;                         \
        }                                   \
    } while (0)

// One round: class object, JobScheduler, Job, Schedule, a few reads early- and late-bound,
// everything released on leaving.
void Round(IClassFactory* classObject, ThreadResult& result) {
    // The ComPtrs in this function release in reverse order of declaration, also when STEP returns
    // early, so a failed round leaves no reference behind.
    ComPtr<IJobScheduler> scheduler;
    STEP(classObject->CreateInstance(nullptr, IID_IJobScheduler,
                                     reinterpret_cast<void**>(scheduler.GetAddressOf())));
    BSTR name = SysAllocString(kTaskName.c_str());
    ComPtr<IJob> job;
    // Kept in a variable instead of going through STEP, so the name is freed on failure too and a
    // refusal can be told apart from other failures.
    const HRESULT opened = scheduler->EditTask(name, &job);
    SysFreeString(name);
    // Wine's Task Scheduler now and then refuses a connection made while other threads
    // connect (SCHED_E_SERVICE_NOT_RUNNING from CoCreateInstance, also without this server);
    // the server reports it as it should, and the round ends there.
    if (opened == SCHED_E_SERVICE_NOT_RUNNING) {
        ++result.refused;
        ++result.rounds;
        return;
    }
    STEP(opened);
    ComPtr<ISchedule> schedule;
    STEP(job->get_Schedule(1, &schedule));

    BSTR text = nullptr;
    STEP(job->get_ApplicationName(&text));
    // Compared before the string is freed, and the answer kept, so that both outcomes free it
    // once. A wrong text is not a failed HRESULT, so the code below records E_UNEXPECTED to stop
    // the thread.
    const bool rightTask = text && wcscmp(text, L"stress.exe") == 0;
    SysFreeString(text);
    if (!rightTask) {
        result.failure = E_UNEXPECTED;
        result.failedStep = "ApplicationName reads back";
        return;
    }
    STEP(schedule->get_StartTime(&text));
    SysFreeString(text);
    TaskRunType type;
    STEP(schedule->get_ScheduleType(&type));

    // Late binding loads the type descriptions, which all apartments share.
    ComPtr<IDispatch> dispatch;
    STEP(job.As(&dispatch));
    // GetIDsOfNames takes non-const strings but only reads them.
    LPOLESTR member = const_cast<LPOLESTR>(L"Comment");
    DISPID id = 0;
    STEP(dispatch->GetIDsOfNames(IID_NULL, &member, 1, LOCALE_USER_DEFAULT, &id));
    DISPPARAMS none{};
    VARIANT comment;
    VariantInit(&comment);
    STEP(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &comment,
                          nullptr, nullptr));
    VariantClear(&comment);
    ++result.rounds;
}

// Runs `body` on kThreads apartment threads that start together.
template <class Body>
std::vector<ThreadResult> RunApartments(Body body) {
    // Sized before any thread starts and not resized afterwards, so the references handed to the
    // threads stay valid. Each thread writes only its own element, which needs no lock; join makes
    // the values visible here.
    std::vector<ThreadResult> results(kThreads);
    // A manual-reset event: one SetEvent lets all threads through, including one that reaches the
    // wait late. An auto-reset event would release a single thread.
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest can be captured by
        // reference since the threads are joined before this function returns.
        threads.emplace_back([&, t] {
            // Entered before the wait, so that the threads contend in the body and not in COM's
            // start-up, and left only after the body has dropped its pointers.
            const ComApartment com;
            WaitForSingleObject(start, INFINITE);
            body(t, results[t]);
        });
    }
    SetEvent(start);
    for (auto& thread : threads) thread.join();
    CloseHandle(start);
    return results;
}

// Every round ran; at most `refusals` of all rounds met a refused connection.
void ExpectAllRounds(const std::vector<ThreadResult>& results, int rounds, int refusals) {
    int refused = 0;
    for (const auto& r : results) refused += r.refused;
    EXPECT_LE(refused, refusals) << "connections refused in " << kThreads * rounds << " rounds";
    if (refused) std::printf("connections refused by the service: %d\n", refused);
    for (int t = 0; t < kThreads; ++t) {
        // A thread that fails in its tenth round shows 9 here, and the message names the step and
        // its code.
        EXPECT_EQ(results[t].rounds, rounds)
            << "thread " << t << ": " << results[t].failedStep << " gave 0x" << std::hex
            << results[t].failure;
    }
}

// ---- Linked server, one in-memory service per apartment ----------------------------------

thread_local qsm::support::InMemoryService* t_service = nullptr;
// One factory serves all threads, so the thread-local pointer tells it whose service to use. A
// thread has to set t_service before its first call that needs a scheduler.
HRESULT ThreadScheduler(ITaskScheduler** scheduler) { return t_service->CreateScheduler(scheduler); }

TEST(Apartments, EightApartmentsShareOneClassObjectAndReleaseEverything) {
    constexpr int kRounds = 2000;
    // Each apartment gets a service of its own: the in-memory service, like the objects it
    // serves, belongs to one apartment. The scopes nest, so they are undone last first.
    std::vector<std::unique_ptr<qsm::support::InMemoryService>> services;
    for (int t = 0; t < kThreads; ++t) {
        services.push_back(std::make_unique<qsm::support::InMemoryService>());
        qsm::support::StoredTask task;
        task.application = L"stress.exe";
        task.triggers.push_back(qsm::support::DailyTrigger(2030, 6, 15, 10, 30));
        (*services.back())->Put(kTaskName, task);
    }
    // Set after the services are made, so that this is the factory in force when the threads
    // start.
    qsm::taskservice::SetSchedulerFactory(ThreadScheduler);
    ASSERT_EQ(qsm::ModuleLockCount(), 0);

    // The main thread keeps this first reference through the whole run, so the object's address
    // cannot be freed and reused between rounds.
    IClassFactory* shared = new qsm::ClassFactory(&qsm::JobScheduler::Create<>);
    auto results = RunApartments([&](int t, ThreadResult& result) {
        t_service = services[t].get();
        for (int i = 0; i < kRounds; ++i) {
            ComPtr<IClassFactory> classObject;
            // A failure here ends the thread with fewer rounds than planned, which ExpectAllRounds
            // reports.
            if (FAILED(shared->QueryInterface(IID_PPV_ARGS(&classObject)))) return;
            result.classObjects.insert(classObject.Get());
            Round(classObject.Get(), result);
            if (FAILED(result.failure)) return;
        }
    });

    ExpectAllRounds(results, kRounds, 0);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[t].classObjects, std::set<IClassFactory*>{shared}) << "thread " << t;
        // Each round opens the task once, so each service must have seen exactly 2,000
        // activations. A thread that strayed once to another service would leave 1,999 on its own
        // and 2,001 on the other.
        EXPECT_EQ((*services[t])->CountOf(L"Activate"), kRounds)
            << "thread " << t << " used a service other than its own";
        EXPECT_EQ((*services[t])->LiveReferences(), 0) << "thread " << t << " left references";
    }
    // `shared` is still alive here, so the zero also shows that a class object by itself does not
    // count as a lock.
    EXPECT_EQ(qsm::ModuleLockCount(), 0) << "objects or locks outlived their clients";
    // std::vector does not promise the order in which it destroys its elements, so the services
    // are popped from the back by hand once the class object is released.
    shared->Release();
    while (!services.empty()) services.pop_back();
}

// ---- The registered module against Wine's Task Scheduler ----------------------------------

HRESULT StoreTask() {
    // NewWorkItem only builds the task in memory; until Save at the end runs, the threads could
    // not open it by name.
    ComPtr<ITaskScheduler> scheduler;
    HRESULT hr = CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ITaskScheduler, reinterpret_cast<void**>(scheduler.GetAddressOf()));
    if (FAILED(hr)) return hr;
    ComPtr<ITask> task;
    hr = scheduler->NewWorkItem(kTaskName.c_str(), CLSID_CTask, IID_ITask,
                                reinterpret_cast<IUnknown**>(task.GetAddressOf()));
    if (FAILED(hr)) return hr;
    hr = task->SetApplicationName(L"stress.exe");
    if (FAILED(hr)) return hr;
    WORD index = 0;
    ComPtr<ITaskTrigger> trigger;
    hr = task->CreateTrigger(&index, &trigger);
    if (FAILED(hr)) return hr;
    TASK_TRIGGER record = qsm::support::DailyTrigger(2030, 6, 15, 10, 30);
    hr = trigger->SetTrigger(&record);
    if (FAILED(hr)) return hr;
    ComPtr<IPersistFile> file;
    hr = task.As(&file);
    // A null file name saves the task to its own file in the Tasks folder.
    return SUCCEEDED(hr) ? file->Save(nullptr, TRUE) : hr;
}

// Best effort: up to six tries, 100 ms apart, as long as the file is held by someone else. Any
// other answer ends the loop, and no failure is reported.
void RemoveTask() {
    ComPtr<ITaskScheduler> scheduler;
    if (FAILED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskScheduler, reinterpret_cast<void**>(scheduler.GetAddressOf()))))
        return;
    for (int i = 0; i < 6 && scheduler->Delete(kTaskName.c_str()) ==
                                 HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
         ++i)
        Sleep(100);
}

TEST(Apartments, RegisteredModuleHandsOutOneClassObjectToEveryApartment) {
    constexpr int kRounds = 50;
    // StoreTask and RemoveTask need COM on this thread. The inner block ends first, so the module
    // goes before the apartment does.
    const ComApartment com;
    {
        ModuleUnderTest dll;
        ASSERT_TRUE(dll.module && dll.getClassObject && dll.canUnloadNow)
            << "cannot load the registered module";
        // Checked before the threads start, as without the stored task every round would fail in
        // EditTask.
        ASSERT_EQ(StoreTask(), S_OK);

        auto results = RunApartments([&](int, ThreadResult& result) {
            for (int i = 0; i < kRounds; ++i) {
                ComPtr<IClassFactory> classObject;
                const HRESULT hr =
                    dll.getClassObject(CLSID_JobScheduler, IID_IClassFactory,
                                       reinterpret_cast<void**>(classObject.GetAddressOf()));
                if (FAILED(hr)) {
                    result.failure = hr;
                    result.failedStep = "DllGetClassObject";
                    return;
                }
                result.classObjects.insert(classObject.Get());
                Round(classObject.Get(), result);
                if (FAILED(result.failure)) return;
            }
        });
        RemoveTask();

        // Allows a tenth of the rounds to be refused: 8 * 50 / 10 = 40 of 400.
        ExpectAllRounds(results, kRounds, kThreads * kRounds / 10);
        // A set per thread shows only that the thread saw one address; merging them shows that all
        // threads saw the same one.
        std::set<IClassFactory*> all;
        for (const auto& r : results) all.insert(r.classObjects.begin(), r.classObjects.end());
        EXPECT_EQ(all.size(), 1u) << "class objects handed out: " << all.size();
        // The threads have been joined and their pointers released, so nothing may keep the module
        // loaded.
        EXPECT_EQ(dll.canUnloadNow(), S_OK);
    }
}

}  // namespace
