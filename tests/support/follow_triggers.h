// Three Schedules of one Job while triggers of its task are deleted and added: each Schedule
// keeps reading and changing its own trigger, or answers that its trigger is gone, also after
// the Job is released. The same case runs against Wine's Task Scheduler and the in-memory one.
#pragma once
#include <windows.h>
#include <mstask.h>

#include <wrl/client.h>

#include <functional>
#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"

namespace schedtest {

// Where the case runs: `open` stores the task with exactly these triggers and opens it through
// `scheduler`; `stored` reads the triggers of the stored task through the service itself.
struct TaskUnderTest {
    IJobScheduler* scheduler;
    std::function<Microsoft::WRL::ComPtr<IJob>(const std::vector<TASK_TRIGGER>&)> open;
    std::function<std::vector<TASK_TRIGGER>()> stored;
};

// A daily trigger far in the future (the service never runs it), starting at hour:minute.
TASK_TRIGGER DailyAt(WORD hour, WORD minute);

// Opens the task with triggers starting at 10:01, 10:02 and 10:03, takes a Schedule for each
// (through Schedule and EditSchedule), deletes the schedule indexes in `deletions` one after
// the other, and follows the three Schedules through AddSchedule, AddScheduleEx, the release
// of the Job and SaveTask, checking what they read and what reaches the stored task.
void FollowSchedulesThroughDeletions(const TaskUnderTest& task, const std::vector<LONG>& deletions);

// The cases: the first, the middle and the last trigger deleted, and two deletions in a row.
const std::vector<std::vector<LONG>>& DeletionCases();

}  // namespace schedtest
