/*
 * Performs the same job-scheduling work through three routes, so that their costs can be compared
 * call by call. The direct functions open their own scheduler through a Connector, the server
 * functions call the server's interfaces, and LateBound reaches those interfaces through IDispatch
 * with DISPIDs it keeps. Failures of the measured calls go to Check, and strings, variants and
 * interface pointers are released within each operation so that repeated runs do not pile up.
 * Tasks must be stored before the edit and schedule operations can open them, while the
 * add-and-delete operations leave the store as they found it.
 */
#include "bench/operations.h"

#include "bench/timing.h"

namespace bench {
namespace {

constexpr HRESULT kSharingViolation = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);

// The service reads job files right after they are written; a save or delete that meets it
// is tried again, as the server does.
template <class Call>
HRESULT Retried(Call call) {
    // The first call is made without waiting. Up to six more follow, each after 100 ms, so a file
    // that stays locked costs seven calls and about 600 ms before the sharing violation is
    // returned. Any other result, good or bad, ends the loop at once.
    HRESULT hr = call();
    for (int i = 0; i < 6 && hr == kSharingViolation; ++i) {
        Sleep(100);
        hr = call();
    }
    return hr;
}

// The caller owns the returned reference, and the connection ends when that pointer goes.
// Functions that call this twice, directly or through RemoveTask, therefore pay for two
// connections.
ComPtr<ITaskScheduler> Connect(Connector connect) {
    ComPtr<ITaskScheduler> scheduler;
    Check(connect(&scheduler), "connecting to the scheduler");
    return scheduler;
}

// Takes the getter as a member pointer so that one body serves all the text properties. The task
// allocates the text and the caller frees it with CoTaskMemFree, which accepts null; a null text
// counts as length 0. The length is in characters, without the terminator.
size_t ReadText(HRESULT (STDMETHODCALLTYPE ITask::*get)(LPWSTR*), ITask* task) {
    LPWSTR text = nullptr;
    Check((task->*get)(&text), "reading a task text");
    const size_t length = text ? wcslen(text) : 0;
    CoTaskMemFree(text);
    return length;
}

// The save guard of the server: the task's texts must fit what a job file reads back.
void Save(ITask* task) {
    ComPtr<IPersistFile> file;
    Check(task->QueryInterface(IID_PPV_ARGS(&file)), "QueryInterface(IPersistFile)");
    using TextRead = HRESULT (STDMETHODCALLTYPE ITask::*)(LPWSTR*);
    // Only the texts kept in the job file are listed. The account name is not among them.
    constexpr TextRead kFileTexts[] = {&ITask::GetApplicationName, &ITask::GetParameters,
                                       &ITask::GetWorkingDirectory, &ITask::GetCreator, &ITask::GetComment};
    size_t texts = 0;
    for (const TextRead get : kFileTexts) texts += ReadText(get, task);
    // The limit applies to the sum of the five lengths, not to each one: five texts of 6400
    // characters give exactly 32000 and pass, one character more throws before anything is
    // written.
    if (texts > 32000) throw std::runtime_error("the texts of a benchmark task are too long");
    // A null file name tells IPersistFile to save to the task's current file, the one it got from
    // NewWorkItem or Activate.
    Check(Retried([&] { return file->Save(nullptr, TRUE); }), "Save");
}

// The name guard of the server: the job file's path must fit (it reads the Windows folder)
// and the name must not name a stored task.
void ExpectFree(ITaskScheduler* scheduler, const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetWindowsDirectoryW(folder, MAX_PATH);
    ComPtr<ITask> existing;
    // Success is the bad case here: a task that can be opened already has the name. Any failure of
    // Activate counts as a free name, and the opened task is released when the exception unwinds.
    if (SUCCEEDED(scheduler->Activate(name, IID_ITask,
                                      reinterpret_cast<IUnknown**>(existing.GetAddressOf()))))
        throw std::runtime_error("a task name of the benchmark is in use");
}

// Owns one BSTR for the length of a scope, so the string is freed even when a Check in between
// throws. Copying is deleted because two owners would free the same string twice.
class Owned {
public:
    // The length is passed explicitly, so the copy does not depend on finding a terminator.
    explicit Owned(const std::wstring& s) : b_(SysAllocStringLen(s.data(), UINT(s.size()))) {}
    explicit Owned(const wchar_t* s) : b_(SysAllocString(s)) {}
    ~Owned() { SysFreeString(b_); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    // Lends the string without giving it up; the result must not be freed or used after this
    // object is gone.
    BSTR get() const { return b_; }

private:
    BSTR b_;
};

// Asks for one name without parameter names, so the array has one entry. The const_cast is needed
// because the COM signature takes non-const strings.
DISPID IdOf(IDispatch* object, const wchar_t* name) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    Check(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), "GetIDsOfNames");
    return id;
}

// One Invoke; `args` in the order of the member's parameters (Invoke wants them reversed).
HRESULT Invoke(IDispatch* object, DISPID id, WORD flags, VARIANTARG* args, UINT count,
               VARIANT* result) {
    // Room for twelve arguments, so `count` must not exceed 12; the longest call here, AddTaskEx,
    // passes ten. With three arguments, args[0] lands in reversed[2] and args[2] in reversed[0].
    VARIANTARG reversed[12];
    for (UINT i = 0; i < count; ++i) reversed[count - 1 - i] = args[i];
    // Automation requires the new value of a property put to be passed as a named argument with
    // this DISPID. Without it, a put is rejected or not recognised as one. The variable has to
    // outlive the call because params only points to it.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed, nullptr, count, 0};
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    EXCEPINFO exception{};
    UINT argError = 0;
    const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                                      &exception, &argError);
    // When a member raises an exception, the caller owns these three strings. They start as null,
    // which SysFreeString ignores, so the same lines serve a call that succeeded.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

// Wraps the string without copying it: the variant borrows it from the caller. Such an argument
// must not go through VariantClear, or the owner would free the string a second time.
VARIANTARG Text(BSTR s) {
    VARIANTARG v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = s;
    return v;
}

VARIANTARG Number(LONG n) {
    VARIANTARG v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
    return v;
}

// In the same order as the getters in ServerEdit and the reads in DirectEdit, so that all three
// forms read the same properties in the same sequence. LearnJobIds fills jobText_ by these
// indexes.
const wchar_t* const kJobTexts[5] = {L"ApplicationName", L"Parameters", L"WorkingFolder",
                                     L"Comment", L"Creator"};

}  // namespace

const wchar_t kProgram[] = L"notepad.exe";
const wchar_t kParameters[] = L"bench.txt";
const wchar_t kStartTime[] = L"10:30";
const wchar_t kStartDate[] = L"6/15/2030";

// COM must already be initialised on the calling thread. On success the caller owns the one
// reference written to `scheduler`.
HRESULT PlatformConnector(ITaskScheduler** scheduler) {
    return CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                            IID_ITaskScheduler, reinterpret_cast<void**>(scheduler));
}

// The date and time repeat kStartDate and kStartTime as numbers; change them together, or the
// direct and server forms would create different triggers. Zeroing first leaves the end date,
// repetition and flags unset, and the structure size must be filled in for the service to accept
// the record.
TASK_TRIGGER FutureDailyTrigger() {
    TASK_TRIGGER trigger{};
    trigger.cbTriggerSize = sizeof(TASK_TRIGGER);
    trigger.wBeginYear = 2030;
    trigger.wBeginMonth = 6;
    trigger.wBeginDay = 15;
    trigger.wStartHour = 10;
    trigger.wStartMinute = 30;
    trigger.TriggerType = TASK_TIME_TRIGGER_DAILY;
    trigger.Type.Daily.DaysInterval = 1;
    return trigger;
}

// ---- Direct ------------------------------------------------------------------------------

void DirectAddDelete(Connector connect, const std::wstring& name) {
    ComPtr<ITask> task;
    {
        // The scheduler lives only in this block, so the connection is released once the task
        // object exists. The task keeps working without it.
        ComPtr<ITaskScheduler> scheduler = Connect(connect);
        ExpectFree(scheduler.Get(), name.c_str());
        Check(scheduler->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                     reinterpret_cast<IUnknown**>(task.GetAddressOf())),
              "NewWorkItem");
    }
    Check(task->SetApplicationName(kProgram), "SetApplicationName");
    Check(task->SetParameters(kParameters), "SetParameters");
    Check(task->SetAccountInformation(L"", nullptr), "SetAccountInformation");
    WORD index = 0;
    ComPtr<ITaskTrigger> trigger;
    Check(task->CreateTrigger(&index, &trigger), "CreateTrigger");
    TASK_TRIGGER record = FutureDailyTrigger();
    Check(trigger->SetTrigger(&record), "SetTrigger");
    Save(task.Get());
    // Both references are dropped before the delete, so no object of this function still holds the
    // task when RemoveTask opens its own connection and removes it.
    task.Reset();
    trigger.Reset();

    RemoveTask(connect, name);
}

void DirectEdit(Connector connect, const std::wstring& name) {
    // The task was opened through a scheduler that is already released when OpenTask returns. The
    // lengths ReadText gives are of no use here; the reads are made for their cost.
    ComPtr<ITask> task = OpenTask(connect, name);
    ReadText(&ITask::GetApplicationName, task.Get());
    ReadText(&ITask::GetParameters, task.Get());
    ReadText(&ITask::GetWorkingDirectory, task.Get());
    ReadText(&ITask::GetComment, task.Get());
    ReadText(&ITask::GetCreator, task.Get());
}

void DirectSchedule(ITask* task) {
    WORD count = 0;
    Check(task->GetTriggerCount(&count), "GetTriggerCount");
    ComPtr<ITaskTrigger> trigger;
    // Triggers count from 0 here, while the server's Schedule counts from 1, so both forms touch
    // the same trigger.
    Check(task->GetTrigger(0, &trigger), "GetTrigger");
    TASK_TRIGGER record{};
    Check(trigger->GetTrigger(&record), "ITaskTrigger::GetTrigger");
    // The first read stands for getting the start time, the second for the read that precedes a
    // change. Starting again from an empty record keeps the two independent.
    record = TASK_TRIGGER{};
    Check(trigger->GetTrigger(&record), "ITaskTrigger::GetTrigger");
    // Only hour and minute are replaced; the date, type and interval go back as they were read.
    // The new time equals the one stored by StoreTask, so repeated calls leave the trigger
    // unchanged. Without a save, the job file is not touched.
    record.wStartHour = 10;
    record.wStartMinute = 30;
    Check(trigger->SetTrigger(&record), "SetTrigger");
}

ULONG DirectEnumerateTwice(Connector connect) {
    ComPtr<ITaskScheduler> scheduler = Connect(connect);
    ULONG first = 0;
    for (int pass = 0; pass < 2; ++pass) {
        // A fresh enumerator for each pass, since the previous one has reached its end.
        ComPtr<IEnumWorkItems> items;
        Check(scheduler->Enum(&items), "Enum");
        ULONG total = 0;
        for (;;) {
            LPWSTR* names = nullptr;
            ULONG fetched = 0;
            // Names come in blocks of up to 1000. With 1001 stored tasks the blocks hold 1000, 1
            // and 0 names, and the empty block ends the loop. Each name and the array around them
            // are separate allocations, so both must be freed.
            const HRESULT hr = items->Next(1000, &names, &fetched);
            if (FAILED(hr) || !names) break;
            for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(names[i]);
            CoTaskMemFree(names);
            total += fetched;
            if (fetched == 0) break;
        }
        if (pass == 0) first = total;
    }
    return first;
}

// The name must be free, as NewWorkItem refuses one in use. The task exists in the store only
// after Save; a failure before that leaves nothing behind.
void StoreTask(Connector connect, const std::wstring& name) {
    ComPtr<ITaskScheduler> scheduler = Connect(connect);
    ComPtr<ITask> task;
    Check(scheduler->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                 reinterpret_cast<IUnknown**>(task.GetAddressOf())),
          "NewWorkItem");
    Check(task->SetApplicationName(kProgram), "SetApplicationName");
    Check(task->SetParameters(kParameters), "SetParameters");
    Check(task->SetWorkingDirectory(L"C:\\windows"), "SetWorkingDirectory");
    Check(task->SetComment(L"benchmark task"), "SetComment");
    Check(task->SetCreator(L"qsm_bench"), "SetCreator");
    WORD index = 0;
    ComPtr<ITaskTrigger> trigger;
    Check(task->CreateTrigger(&index, &trigger), "CreateTrigger");
    TASK_TRIGGER record = FutureDailyTrigger();
    Check(trigger->SetTrigger(&record), "SetTrigger");
    Save(task.Get());
}

// The numbers run from `first` up to but not including first + count: prefix "g", first 100 and
// count 900 store g100 to g999. These tasks have no program and no trigger, only a name.
void StoreTasks(Connector connect, const std::wstring& prefix, int first, int count) {
    ComPtr<ITaskScheduler> scheduler = Connect(connect);
    for (int i = first; i < first + count; ++i) {
        const std::wstring name = prefix + std::to_wstring(i);
        ComPtr<ITask> task;
        Check(scheduler->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                     reinterpret_cast<IUnknown**>(task.GetAddressOf())),
              "NewWorkItem");
        Save(task.Get());
    }
}

// Must be given a range that is stored completely, because the first name that cannot be deleted
// ends the loop through Check and the later ones stay.
void RemoveTasks(Connector connect, const std::wstring& prefix, int first, int count) {
    ComPtr<ITaskScheduler> scheduler = Connect(connect);
    for (int i = first; i < first + count; ++i) {
        const std::wstring name = prefix + std::to_wstring(i);
        Check(Retried([&] { return scheduler->Delete(name.c_str()); }), "Delete");
    }
}

void RemoveTask(Connector connect, const std::wstring& name) {
    ComPtr<ITaskScheduler> scheduler = Connect(connect);
    Check(Retried([&] { return scheduler->Delete(name.c_str()); }), "Delete");
}

ComPtr<ITask> OpenTask(Connector connect, const std::wstring& name) {
    ComPtr<ITaskScheduler> scheduler = Connect(connect);
    ComPtr<ITask> task;
    Check(scheduler->Activate(name.c_str(), IID_ITask,
                              reinterpret_cast<IUnknown**>(task.GetAddressOf())),
          "Activate");
    return task;
}

// ---- Early-bound ----------------------------------------------------------------------------

void ServerAddDelete(IJobScheduler* scheduler, const std::wstring& name) {
    Owned taskName(name), program(kProgram), parameters(kParameters), user(L"SYSTEM"),
        password(L""), time(kStartTime), date(kStartDate);
    // The two null and NON_PERIODIC arguments leave out what DirectAddDelete leaves unset as well,
    // so both create a plain daily task.
    Check(scheduler->AddTaskEx(taskName.get(), program.get(), parameters.get(), user.get(),
                               password.get(), RUN_DAILY, time.get(), date.get(), nullptr,
                               NON_PERIODIC),
          "AddTaskEx");
    LONG done = 0;
    Check(scheduler->DeleteTask(taskName.get(), &done), "DeleteTask");
}

void ServerEdit(IJobScheduler* scheduler, const std::wstring& name) {
    Owned taskName(name);
    ComPtr<IJob> job;
    Check(scheduler->EditTask(taskName.get(), &job), "EditTask");
    // Pointers to the property getters let one loop make the five calls. Each getter hands over a
    // new BSTR that must be freed here.
    HRESULT (STDMETHODCALLTYPE IJob::*reads[5])(BSTR*) = {
        &IJob::get_ApplicationName, &IJob::get_Parameters, &IJob::get_WorkingFolder,
        &IJob::get_Comment, &IJob::get_Creator};
    for (auto read : reads) {
        BSTR text = nullptr;
        Check((job.Get()->*read)(&text), "reading a Job property");
        SysFreeString(text);
    }
}

void ServerSchedule(IJob* job) {
    ComPtr<ISchedule> schedule;
    Check(job->get_Schedule(1, &schedule), "Schedule");
    BSTR time = nullptr;
    Check(schedule->get_StartTime(&time), "StartTime (get)");
    SysFreeString(time);
    Owned value(kStartTime);
    Check(schedule->put_StartTime(value.get()), "StartTime (put)");
}

ULONG ServerGetTasks(IJobScheduler* scheduler) {
    VARIANT count, names;
    VariantInit(&count);
    VariantInit(&names);
    Check(scheduler->GetTasks(&count, &names), "GetTasks");
    // The number is read before VariantClear wipes it. The server must return it as VT_I4, since
    // V_I4 reads the field without checking the type. Clearing `names` frees the whole list.
    const ULONG n = ULONG(V_I4(&count));
    VariantClear(&count);
    VariantClear(&names);
    return n;
}

// ---- Late-bound -----------------------------------------------------------------------------

LateBound::LateBound(IJobScheduler* scheduler) {
    // Takes a reference of its own, so this object keeps the server alive whatever the caller does
    // with its pointer.
    Check(scheduler->QueryInterface(IID_PPV_ARGS(&scheduler_)), "QueryInterface(IDispatch)");
    addTaskEx_ = IdOf(scheduler_.Get(), L"AddTaskEx");
    deleteTask_ = IdOf(scheduler_.Get(), L"DeleteTask");
    editTask_ = IdOf(scheduler_.Get(), L"EditTask");
    getTasks_ = IdOf(scheduler_.Get(), L"GetTasks");
}

// Job and Schedule DISPIDs can only be asked of live objects, so they are learned from the first
// job that comes along and reused for later ones. The first Edit or Schedule call therefore costs
// more than the rest.
void LateBound::LearnJobIds(IDispatch* job) {
    if (jobIdsKnown_) return;
    for (int i = 0; i < 5; ++i) jobText_[i] = IdOf(job, kJobTexts[i]);
    schedule_ = IdOf(job, L"Schedule");
    VARIANTARG index = Number(1);
    VARIANT result;
    VariantInit(&result);
    Check(Invoke(job, schedule_, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &index, 1, &result),
          "Invoke(Schedule)");
    startTime_ = IdOf(V_DISPATCH(&result), L"StartTime");
    VariantClear(&result);
    // Set last, so a lookup that fails halfway is done again from the start at the next call.
    jobIdsKnown_ = true;
}

void LateBound::AddDelete(const std::wstring& name) {
    Owned taskName(name), program(kProgram), parameters(kParameters), user(L"SYSTEM"),
        password(L""), time(kStartTime), date(kStartDate);
    // The order is that of AddTaskEx's parameters; Invoke turns it round. The strings stay with
    // the Owned objects above, which outlive both calls.
    VARIANTARG args[10] = {Text(taskName.get()), Text(program.get()), Text(parameters.get()),
                           Text(user.get()),     Text(password.get()), Number(RUN_DAILY),
                           Text(time.get()),     Text(date.get()),     Text(nullptr),
                           Number(NON_PERIODIC)};
    VARIANT result;
    VariantInit(&result);
    Check(Invoke(scheduler_.Get(), addTaskEx_, DISPATCH_METHOD, args, 10, &result),
          "Invoke(AddTaskEx)");
    // Cleared between the two calls because the second one writes over the variant without freeing
    // what it held.
    VariantClear(&result);
    VARIANTARG nameArg = Text(taskName.get());
    Check(Invoke(scheduler_.Get(), deleteTask_, DISPATCH_METHOD, &nameArg, 1, &result),
          "Invoke(DeleteTask)");
    VariantClear(&result);
}

void LateBound::Edit(const std::wstring& name) {
    Owned taskName(name);
    VARIANTARG nameArg = Text(taskName.get());
    VARIANT job;
    VariantInit(&job);
    Check(Invoke(scheduler_.Get(), editTask_, DISPATCH_METHOD, &nameArg, 1, &job),
          "Invoke(EditTask)");
    // A borrowed pointer: the reference belongs to the variant, so `job` must not be cleared
    // before the last property has been read.
    IDispatch* jobObject = V_DISPATCH(&job);
    LearnJobIds(jobObject);
    for (DISPID id : jobText_) {
        VARIANT text;
        VariantInit(&text);
        const HRESULT hr = Invoke(jobObject, id, DISPATCH_PROPERTYGET, nullptr, 0, &text);
        VariantClear(&text);
        // A raw variant has no destructor, so the job is released by hand before Check reports the
        // failure.
        if (FAILED(hr)) VariantClear(&job);
        Check(hr, "Invoke(Job property)");
    }
    VariantClear(&job);
}

void LateBound::Schedule(IDispatch* job) {
    LearnJobIds(job);
    VARIANTARG index = Number(1);
    VARIANT schedule;
    VariantInit(&schedule);
    Check(Invoke(job, schedule_, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &index, 1, &schedule),
          "Invoke(Schedule)");
    IDispatch* object = V_DISPATCH(&schedule);
    VARIANT time;
    VariantInit(&time);
    HRESULT hr = Invoke(object, startTime_, DISPATCH_PROPERTYGET, nullptr, 0, &time);
    VariantClear(&time);
    // The put is tried only when the get worked, and one `hr` carries the first failure past the
    // release of the schedule to the Check at the end.
    if (SUCCEEDED(hr)) {
        Owned value(kStartTime);
        VARIANTARG arg = Text(value.get());
        hr = Invoke(object, startTime_, DISPATCH_PROPERTYPUT, &arg, 1, nullptr);
    }
    VariantClear(&schedule);
    Check(hr, "Invoke(StartTime)");
}

ULONG LateBound::GetTasks() {
    VARIANT count, names;
    VariantInit(&count);
    VariantInit(&names);
    VARIANTARG countArg;
    // The count is an output parameter, so the argument refers to the caller's variant and the
    // server writes into it. The list of names comes back as the result of the call instead.
    V_VT(&countArg) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&countArg) = &count;
    Check(Invoke(scheduler_.Get(), getTasks_, DISPATCH_METHOD, &countArg, 1, &names),
          "Invoke(GetTasks)");
    const ULONG n = ULONG(V_I4(&count));
    VariantClear(&count);
    VariantClear(&names);
    return n;
}

}  // namespace bench
