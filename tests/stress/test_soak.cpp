// Long runs of mixed member calls: the heap in use at the end stays within a small fixed
// bound of what it was after the first 1,000 calls, and no handle is left open.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <functional>
#include <string>

#include "QuarnelScheduleMgr.h"
#include "scheduler/job_scheduler.h"
#include "tests/support/com_test.h"
#include "tests/support/in_memory_service.h"

using Microsoft::WRL::ComPtr;

namespace {

// RunSoak repeats a unit of work and compares the heap and the open handles after a warm-up with
// those at the end. ServerUnit makes ten calls through the server; DirectUnit makes the platform
// calls they stand for. Against the in-memory service the growth is bounded outright, against Wine
// only the part beyond what DirectUnit grows counts. A Tally passes through the units, counts
// calls and keeps the first failure, which ends the run. Units have to run in order from 0,
// because a deleting unit removes what the unit before it added.
constexpr long kCallsPerUnit = 10;
// 100 units, five full cycles of the mix, so no added task is stored when the first measurement is
// made. Memory taken once, on first use, falls into this phase and is not taken for growth.
constexpr long kWarmUpUnits = 1000 / kCallsPerUnit;
const std::wstring kPrefix = L"stress_soak_" + std::to_wstring(GetCurrentProcessId()) + L"_";
const std::wstring kTaskName = kPrefix + L"task";
const std::wstring kMissingName = kPrefix + L"missing";

// Bytes in use in all heaps of the process (busy blocks only).
long long HeapInUse() {
    // GetProcessHeaps returns the number of heaps even when it exceeds the array, so the loop
    // below also stops at 256.
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    long long total = 0;
    for (DWORD h = 0; h < count && h < 256; ++h) {
        // The lock keeps other threads from changing the heap during the walk. A heap that cannot
        // be locked is left out of the sum.
        if (!HeapLock(heaps[h])) continue;
        // HeapWalk starts at the first block when lpData is null, so the entry must be zeroed for
        // each heap.
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[h], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[h]);
    }
    return total;
}

// Handles open in this process, each found by asking for its flags. GetProcessHandleCount
// answers 0 on Wine, and reading the system's handle table (every process's handles) has
// crashed Wine's server while other programs of the prefix started and ended.
long HandlesInUse() {
    // Values from 4 to 16,384 give 4,096 probes. The same range is probed before and after a run,
    // and only the difference is used.
    constexpr ULONG_PTR kHighestValue = 1 << 14;  // handle values: multiples of 4 from 4
    long open = 0;
    DWORD flags = 0;
    for (ULONG_PTR value = 4; value <= kHighestValue; value += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
    return open;
}

// Owns a BSTR for the length of one call: a temporary Text lives until the full expression ends,
// so the string outlasts the call and is then freed. Copying is off because two owners would free
// the same string.
class Text {
public:
    explicit Text(const std::wstring& s) : b_(SysAllocString(s.c_str())) {}
    ~Text() { SysFreeString(b_); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    operator BSTR() const { return b_; }

private:
    BSTR b_;
};

// Every call is checked; a failure other than the one the mix asks for stops the run.
struct Tally {
    long calls = 0;
    HRESULT failure = S_OK;
    std::string step;
    // Counts the call whether it worked or not and keeps only the first failure, since later ones
    // in the same unit may follow from it. The return value lets the caller skip calls that need
    // this one's result.
    bool Ok(HRESULT hr, const char* what) {
        ++calls;
        if (FAILED(hr) && SUCCEEDED(failure)) {
            failure = hr;
            step = what;
        }
        return SUCCEEDED(hr);
    }
};

// The tenth call of unit u. Creation and deletion come once in twenty units: each changes the
// Tasks folder, which Wine's service then has to catch up with while other tests use it.
enum class LastCall { Add, Delete, FailingOpen, Schedules };
// Units 20, 21, 22 and 23 give Add, Delete, FailingOpen and Schedules. Each cycle of twenty has
// one Add, one Delete and nine of each of the other two.
LastCall LastCallOf(long u) {
    if (u % 20 == 0) return LastCall::Add;
    if (u % 20 == 1) return LastCall::Delete;
    return u % 2 ? LastCall::Schedules : LastCall::FailingOpen;
}

// One unit of ten member calls of the server, mixed over the three classes: open, read,
// change, schedules, the list, late binding, creation and deletion, and a failing call.
void ServerUnit(IJobScheduler* scheduler, long u, Tally& t) {
    ComPtr<IJob> job;
    // Without the job the rest of the unit has nothing to work on. The call count then falls
    // short, but the recorded failure ends the run anyway.
    if (!t.Ok(scheduler->EditTask(Text(kTaskName), &job), "EditTask")) return;
    // Null at first, so that freeing it is harmless if the getter fails without setting it.
    BSTR text = nullptr;
    t.Ok(job->get_ApplicationName(&text), "ApplicationName");
    SysFreeString(text);
    // Seven texts of equal length take turns: each unit changes the comment, yet the stored text
    // does not get longer.
    t.Ok(job->put_Comment(Text(L"soak comment " + std::to_wstring(u % 7))), "Comment (put)");

    // The interface query and the name lookup stay out of the tally, which keeps the unit at ten
    // calls; only Invoke is counted.
    ComPtr<IDispatch> late;
    job.As(&late);
    LPOLESTR member = const_cast<LPOLESTR>(L"Comment");
    DISPID id = 0;
    late->GetIDsOfNames(IID_NULL, &member, 1, LOCALE_USER_DEFAULT, &id);
    DISPPARAMS none{};
    VARIANT comment;
    VariantInit(&comment);
    t.Ok(late->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &comment,
                      nullptr, nullptr),
         "Invoke(Comment)");
    VariantClear(&comment);

    VARIANT enabled, disabled;
    // VariantClear reads the type field even after a failed call, so each VARIANT has to be
    // initialised first.
    VariantInit(&enabled);
    VariantInit(&disabled);
    t.Ok(job->GetFlags(&enabled, &disabled), "GetFlags");
    VariantClear(&enabled);
    VariantClear(&disabled);

    ComPtr<ISchedule> schedule;
    if (t.Ok(job->get_Schedule(1, &schedule), "Schedule")) {
        t.Ok(schedule->get_StartTime(&text), "StartTime (get)");
        SysFreeString(text);
        // The two times alternate, so each unit writes a value other than the one the unit before
        // it left.
        t.Ok(schedule->put_StartTime(Text(u % 2 ? L"10:30" : L"11:45")), "StartTime (put)");
    }

    VARIANT count, names;
    VariantInit(&count);
    VariantInit(&names);
    t.Ok(scheduler->GetTasks(&count, &names), "GetTasks");
    VariantClear(&count);
    VariantClear(&names);

    LONG done = 0;
    switch (LastCallOf(u)) {
        case LastCall::Add:
            t.Ok(scheduler->AddTaskEx(Text(kPrefix + std::to_wstring(u)), Text(L"soak.exe"),
                                      Text(L"a b"), Text(L"SYSTEM"), Text(L""), RUN_DAILY,
                                      Text(L"10:30"), Text(L"6/15/2030"), nullptr, NON_PERIODIC),
                 "AddTaskEx");
            break;
        case LastCall::Delete:
            // Unit 21 deletes the task that unit 20 added; run out of order, this call would fail.
            t.Ok(scheduler->DeleteTask(Text(kPrefix + std::to_wstring(u - 1)), &done), "DeleteTask");
            break;
        case LastCall::FailingOpen: {
            // A failing call: the error object is made, and replaced by the next one.
            ComPtr<IJob> none;
            const HRESULT hr = scheduler->EditTask(Text(kMissingName), &none);
            // The expected code is 0x80070002, which already contains the bits of 0x80040000. It
            // is passed on as S_OK so that the run continues; any other failure is recorded and
            // ends it.
            t.Ok(hr == HRESULT(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) | 0x80040000) ? S_OK : hr,
                 "EditTask of a missing task");
            break;
        }
        case LastCall::Schedules: {
            VARIANT number, list;
            VariantInit(&number);
            VariantInit(&list);
            t.Ok(job->GetSchedules(&number, &list), "GetSchedules");
            VariantClear(&number);
            VariantClear(&list);
        }
    }
}

// Differences, so either may be negative when the run gave something back.
struct Growth {
    long long heap = 0;  // bytes
    long handles = 0;
};

// Runs `units` units of ten member calls; gives the growth of the heap and of the open
// handles from the end of the warm-up (the first 1,000 calls) to the end.
Growth RunSoak(long units, const std::function<void(long, Tally&)>& unit,
               const std::function<void()>& settle, Tally& t) {
    // One counter runs through both loops. Starting again at 0 after the warm-up would break the
    // pairing of added and deleted tasks if the warm-up's length ever changed.
    long u = 0;
    while (u < kWarmUpUnits && SUCCEEDED(t.failure)) unit(u++, t);
    // Drops what is held only for the moment, so that both measurements are taken in the same
    // state.
    settle();
    const long handles = HandlesInUse();
    const long long heap = HeapInUse();
    while (u < units && SUCCEEDED(t.failure)) unit(u++, t);
    settle();
    const long long heapAfter = HeapInUse();
    return {heapAfter - heap, HandlesInUse() - handles};
}

// COM keeps the last error object, with its text, until it is replaced or cleared. A failing open
// leaves one behind, which would otherwise show up as heap in use.
void ClearErrorObject() { SetErrorInfo(0, nullptr); }

class Soak : public ComTest {};

TEST_F(Soak, HundredThousandCallsAgainstTheInMemoryServiceLeaveTheHeapAsItWas) {
    // 99,000 calls, or 9,900 units, are measured against 16,384 bytes. A leak of just 2 bytes per
    // unit would come to 19,800 and fail.
    constexpr long long kBound = 16 * 1024;
    qsm::support::InMemoryService service;
    qsm::support::StoredTask task;
    task.application = L"soak.exe";
    task.triggers.push_back(qsm::support::DailyTrigger(2030, 6, 15, 10, 30));
    service->Put(kTaskName, task);
    ComPtr<IJobScheduler> scheduler;
    // Created straight from the linked class, so this test needs no registration.
    ASSERT_EQ(qsm::JobScheduler::Create(nullptr, IID_IJobScheduler,
                                        reinterpret_cast<void**>(scheduler.GetAddressOf())),
              S_OK);

    // The service's record of calls is cleared as the run goes (it is not the server's memory);
    // what the units asked of it is counted first.
    long opened = 0, created = 0, deleted = 0;
    // Counts before clearing, or the totals would be lost. It runs after each unit because the
    // growing record would itself count as heap growth.
    const auto countAndClear = [&] {
        opened += service->CountOf(L"Activate");
        created += service->CountOf(L"NewWorkItem");
        deleted += service->CountOf(L"Delete");
        service->ClearCalls();
    };
    constexpr long kUnits = 100000 / kCallsPerUnit;
    Tally t;
    const Growth growth = RunSoak(
        kUnits,
        [&](long u, Tally& tally) {
            ServerUnit(scheduler.Get(), u, tally);
            countAndClear();
        },
        [&] {
            ClearErrorObject();
            countAndClear();
        },
        t);

    EXPECT_EQ(t.failure, S_OK) << t.step << " failed after " << t.calls << " calls";
    EXPECT_EQ(t.calls, 100000);
    // At least, not exactly: the failing opens can add activations of their own.
    EXPECT_GE(opened, kUnits) << "every unit opens the task through the service";
    EXPECT_EQ(created, kUnits / 20) << "tasks the units created";
    EXPECT_EQ(deleted, kUnits / 20) << "tasks the units deleted";
    EXPECT_LE(growth.heap, kBound) << "heap grew by " << growth.heap << " bytes over "
                                   << t.calls - 1000 << " calls";
    EXPECT_LE(growth.handles, 0) << "handles left open";
    // The last unit is 9,999, the end of a cycle, so each added task has been deleted again.
    EXPECT_EQ(service->Count(), 1u) << "the mix leaves only its own task stored";
    // The test's own reference has to go before the service can report that none is left.
    scheduler.Reset();
    EXPECT_EQ(service->LiveReferences(), 0);
    std::printf("in-memory soak: %ld calls, heap growth %lld bytes, handles %+ld\n", t.calls,
                growth.heap, growth.handles);
}

// ---- Against Wine's Task Scheduler, net of the platform's own growth ----------------------

HRESULT Connect(ComPtr<ITaskScheduler>& scheduler) {
    // Expects an empty pointer: GetAddressOf does not release what a ComPtr already holds.
    return CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                            IID_ITaskScheduler, reinterpret_cast<void**>(scheduler.GetAddressOf()));
}

void Delete(ITaskScheduler* scheduler, const std::wstring& name, Tally& t, const char* what) {
    HRESULT hr;
    // Up to seven tries with six pauses of 100 ms, as long as the task's file is in use. Only the
    // last answer reaches the tally, so a deletion counts as one call however many tries it took.
    for (int i = 0; (hr = scheduler->Delete(name.c_str())) ==
                        HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) && i < 6;
         ++i)
        Sleep(100);
    t.Ok(hr, what);
}

// The Task Scheduler allocates its strings with the COM task allocator, so they are not freed with
// SysFreeString as the server's are.
void Free(LPWSTR text) { CoTaskMemFree(text); }

// The platform calls the server makes for one ServerUnit, made directly, one count per
// member call they stand for.
void DirectUnit(long u, Tally& t) {
    ComPtr<ITaskScheduler> scheduler;
    ComPtr<ITask> task;
    wchar_t folder[MAX_PATH];
    GetWindowsDirectoryW(folder, MAX_PATH);
    if (!t.Ok(Connect(scheduler), "connect")) return;
    if (!t.Ok(scheduler->Activate(kTaskName.c_str(), IID_ITask,
                                  reinterpret_cast<IUnknown**>(task.GetAddressOf())),
              "Activate"))
        return;
    // The variable is filled again by Connect below; without this release the first connection
    // would leak and make the platform's own growth look larger.
    scheduler.Reset();
    LPWSTR text = nullptr;
    t.Ok(task->GetApplicationName(&text), "GetApplicationName");
    Free(text);
    t.Ok(task->SetComment((L"soak comment " + std::to_wstring(u % 7)).c_str()), "SetComment");
    t.Ok(task->GetComment(&text), "GetComment");
    Free(text);
    DWORD flags = 0;
    t.Ok(task->GetFlags(&flags), "GetFlags");
    WORD triggers = 0;
    task->GetTriggerCount(&triggers);
    ComPtr<ITaskTrigger> trigger;
    // The platform numbers triggers from 0, so this is the trigger ServerUnit reaches as schedule
    // 1.
    if (t.Ok(task->GetTrigger(0, &trigger), "GetTrigger")) {
        TASK_TRIGGER record{};
        t.Ok(trigger->GetTrigger(&record), "ITaskTrigger::GetTrigger");
        record = TASK_TRIGGER{};
        trigger->GetTrigger(&record);
        // The record was read again just before, so the hour changes and the trigger's other
        // fields are written back as they were.
        record.wStartHour = u % 2 ? 10 : 11;
        t.Ok(trigger->SetTrigger(&record), "SetTrigger");
    }

    if (t.Ok(Connect(scheduler), "connect")) {
        // Two full listings stand for the one GetTasks call of ServerUnit.
        for (int pass = 0; pass < 2; ++pass) {
            ComPtr<IEnumWorkItems> items;
            if (FAILED(scheduler->Enum(&items))) break;
            LPWSTR* names = nullptr;
            ULONG fetched = 0;
            // Next reports the end with S_FALSE, which passes SUCCEEDED, so the loop also needs
            // names and a count to go on. Each name and the array that holds them are separate
            // allocations, and both are freed.
            while (SUCCEEDED(items->Next(1000, &names, &fetched)) && names && fetched) {
                for (ULONG i = 0; i < fetched; ++i) Free(names[i]);
                CoTaskMemFree(names);
                names = nullptr;
            }
        }
        scheduler.Reset();
    }

    // Handled before the switch because the other three last calls need another connection first.
    if (LastCallOf(u) == LastCall::Schedules) {  // no connection
        task->GetTriggerCount(&triggers);
        for (WORD i = 0; i < triggers; ++i) {
            if (SUCCEEDED(task->GetTriggerString(i, &text))) Free(text);
            ComPtr<ITaskTrigger> each;
            TASK_TRIGGER record{};
            if (SUCCEEDED(task->GetTrigger(i, &each))) each->GetTrigger(&record);
        }
        // The reads above are not tallied one by one; this counts them as the single member call
        // they replace.
        t.Ok(S_OK, "GetSchedules");
        return;
    }
    ComPtr<ITaskScheduler> other;
    if (!t.Ok(Connect(other), "connect")) return;
    switch (LastCallOf(u)) {
        case LastCall::Add: {
            const std::wstring name = kPrefix + std::to_wstring(u);
            ComPtr<ITask> existing, fresh;
            // Looks for a task of that name first. None is expected, so the failure is neither
            // checked nor counted.
            other->Activate(name.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(existing.GetAddressOf()));
            if (!t.Ok(other->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                         reinterpret_cast<IUnknown**>(fresh.GetAddressOf())),
                      "NewWorkItem"))
                return;
            other.Reset();
            fresh->SetApplicationName(L"soak.exe");
            fresh->SetParameters(L"a b");
            fresh->SetAccountInformation(L"", nullptr);
            WORD index = 0;
            ComPtr<ITaskTrigger> first;
            fresh->CreateTrigger(&index, &first);
            TASK_TRIGGER record{};
            // SetTrigger requires the structure's size to be filled in. The fields give the start
            // that ServerUnit passes as text: 6/15/2030 at 10:30, every day.
            record.cbTriggerSize = sizeof(record);
            record.wBeginYear = 2030;
            record.wBeginMonth = 6;
            record.wBeginDay = 15;
            record.wStartHour = 10;
            record.wStartMinute = 30;
            record.TriggerType = TASK_TIME_TRIGGER_DAILY;
            record.Type.Daily.DaysInterval = 1;
            first->SetTrigger(&record);
            ComPtr<IPersistFile> file;
            fresh.As(&file);
            // Only now does the task exist in the Tasks folder, where the next unit's Delete looks
            // for it.
            t.Ok(file->Save(nullptr, TRUE), "Save");
            break;
        }
        case LastCall::Delete:
            Delete(other.Get(), kPrefix + std::to_wstring(u - 1), t, "Delete");
            break;
        default: {  // the failing open
            ComPtr<ITask> none;
            const HRESULT hr = other->Activate(kMissingName.c_str(), IID_ITask,
                                               reinterpret_cast<IUnknown**>(none.GetAddressOf()));
            // The platform's own code is compared here, without the server's marking.
            t.Ok(hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr, "Activate missing");
            break;
        }
    }
}

TEST_F(Soak, FiveThousandCallsAgainstWineGrowNoMoreThanThePlatformCallsAlone) {
    constexpr long kCalls = 5000;
    // 400 units follow the warm-up, so 11 bytes more per unit than the platform alone, 4,400 in
    // all, would break the bound.
    constexpr long long kBound = 4 * 1024;
    {
        // The block releases the set-up's own objects before the soak starts, so only the saved
        // task remains.
        ComPtr<ITaskScheduler> scheduler;
        ASSERT_EQ(Connect(scheduler), S_OK);
        ComPtr<ITask> task;
        ASSERT_EQ(scheduler->NewWorkItem(kTaskName.c_str(), CLSID_CTask, IID_ITask,
                                         reinterpret_cast<IUnknown**>(task.GetAddressOf())),
                  S_OK);
        task->SetApplicationName(L"soak.exe");
        WORD index = 0;
        ComPtr<ITaskTrigger> trigger;
        ASSERT_EQ(task->CreateTrigger(&index, &trigger), S_OK);
        TASK_TRIGGER record = qsm::support::DailyTrigger(2030, 6, 15, 10, 30);
        ASSERT_EQ(trigger->SetTrigger(&record), S_OK);
        ComPtr<IPersistFile> file;
        ASSERT_EQ(task.As(&file), S_OK);
        ASSERT_EQ(file->Save(nullptr, TRUE), S_OK);
    }

    ComPtr<IJobScheduler> scheduler;
    // Goes through the registration, unlike the in-memory test, so the module has to be
    // registered.
    ASSERT_EQ(CoCreateInstance(CLSID_JobScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_IJobScheduler,
                               reinterpret_cast<void**>(scheduler.GetAddressOf())),
              S_OK);
    const DWORD start = GetTickCount();
    Tally server;
    // Both runs count from 0 and use the same task names. That works because unit 481 deletes what
    // unit 480 added, so the first run leaves no task in the second one's way.
    const Growth serverGrowth = RunSoak(
        kCalls / kCallsPerUnit, [&](long u, Tally& t) { ServerUnit(scheduler.Get(), u, t); }, ClearErrorObject,
        server);
    const DWORD middle = GetTickCount();
    Tally direct;
    const Growth directGrowth = RunSoak(kCalls / kCallsPerUnit, DirectUnit, [] {}, direct);
    std::printf("Wine soak: server calls %lu ms, platform calls alone %lu ms\n", middle - start,
                GetTickCount() - middle);

    {
        ComPtr<ITaskScheduler> cleanup;
        // Delete needs a tally, but a failed clean-up is not meant to fail the test, so this one
        // is not looked at.
        Tally ignored;
        if (SUCCEEDED(Connect(cleanup))) Delete(cleanup.Get(), kTaskName, ignored, "Delete");
    }
    EXPECT_EQ(server.failure, S_OK) << server.step << " failed after " << server.calls << " calls";
    EXPECT_EQ(direct.failure, S_OK) << direct.step << " failed after " << direct.calls << " calls";
    // Each unit's deletion succeeds only when the unit before it created its task.
    EXPECT_EQ(server.calls, kCalls) << "member calls made";
    // Here the connections are tallied too, so a unit counts more than ten.
    EXPECT_GE(direct.calls, kCalls) << "platform calls made";
    // If the server's run grew by 9,000 bytes and the platform's alone by 6,000, the difference of
    // 3,000 would pass the bound of 4,096.
    EXPECT_LE(serverGrowth.heap - directGrowth.heap, kBound)
        << "the server's calls grew the heap by " << serverGrowth.heap << " bytes, the same "
        << "platform calls alone by " << directGrowth.heap << " bytes";
    // Handles get no allowance: the server's run may not leave more open than the platform calls
    // do by themselves.
    EXPECT_LE(serverGrowth.handles - directGrowth.handles, 0)
        << "handles: " << serverGrowth.handles << " more after the server's calls, "
        << directGrowth.handles << " after the platform calls alone";
    std::printf("Wine soak: %ld server calls grew the heap by %lld bytes and the handles by "
                "%ld; %ld platform calls alone by %lld bytes and %ld handles\n",
                server.calls, serverGrowth.heap, serverGrowth.handles, direct.calls,
                directGrowth.heap, directGrowth.handles);
}

}  // namespace
