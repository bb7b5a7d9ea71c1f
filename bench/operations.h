// The member families the benchmark measures, each in three forms: the server called
// early-bound, the server called late-bound (IDispatch::Invoke, as scripts call it), and the
// same platform calls made directly, with no server in between.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <mstask.h>
#include <wrl/client.h>

#include <string>

#include "QuarnelScheduleMgr.h"

namespace bench {

using Microsoft::WRL::ComPtr;

// Where the direct calls get their scheduler: Wine's own, or a test double.
using Connector = HRESULT (*)(ITaskScheduler** scheduler);
HRESULT PlatformConnector(ITaskScheduler** scheduler);

// What every created task carries; the trigger lies far in the future so that the service
// never starts anything.
extern const wchar_t kProgram[];
extern const wchar_t kParameters[];
extern const wchar_t kStartTime[];
extern const wchar_t kStartDate[];
TASK_TRIGGER FutureDailyTrigger();

// ---- Direct platform calls -------------------------------------------------------------

// The calls AddTaskEx makes (name check, new task, program, parameters, account, trigger,
// save), then those of DeleteTask.
void DirectAddDelete(Connector connect, const std::wstring& name);
// Open a task and read program, parameters, working folder, comment and creator.
void DirectEdit(Connector connect, const std::wstring& name);
// Trigger 1 of an open task: read its start time, then change it (read, change, write).
void DirectSchedule(ITask* task);
// Two enumeration passes over all names, each name freed; gives the count of the first.
ULONG DirectEnumerateTwice(Connector connect);

// A stored task with every text property set and one future daily trigger.
void StoreTask(Connector connect, const std::wstring& name);
// Stores `count` plain tasks name + number (from `first`) through one scheduler.
void StoreTasks(Connector connect, const std::wstring& prefix, int first, int count);
void RemoveTasks(Connector connect, const std::wstring& prefix, int first, int count);
void RemoveTask(Connector connect, const std::wstring& name);
ComPtr<ITask> OpenTask(Connector connect, const std::wstring& name);

// ---- The server, early-bound -------------------------------------------------------------

void ServerAddDelete(IJobScheduler* scheduler, const std::wstring& name);
void ServerEdit(IJobScheduler* scheduler, const std::wstring& name);
void ServerSchedule(IJob* job);
ULONG ServerGetTasks(IJobScheduler* scheduler);

// ---- The server, late-bound --------------------------------------------------------------

// Names are looked up once, when the object is made; every call is one Invoke.
class LateBound {
public:
    explicit LateBound(IJobScheduler* scheduler);
    void AddDelete(const std::wstring& name);
    void Edit(const std::wstring& name);
    // Schedule family on a Job opened once, through its IDispatch.
    void Schedule(IDispatch* job);
    ULONG GetTasks();

private:
    ComPtr<IDispatch> scheduler_;
    DISPID addTaskEx_, deleteTask_, editTask_, getTasks_;
    DISPID jobText_[5] = {};
    DISPID schedule_ = 0, startTime_ = 0;
    bool jobIdsKnown_ = false;
    void LearnJobIds(IDispatch* job);
};

}  // namespace bench
