// The Job against Wine's real Task Scheduler, early-bound through the registered module.
// What a Job stores is read back by opening the task through the platform itself.
#include <windows.h>
#include <oleauto.h>
#include <mstask.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <functional>
#include <set>
#include <string>

#include "QuarnelScheduleMgr.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/contract_members.h"
#include "tests/support/error_object.h"
#include "tests/support/narrow.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::Variant;

namespace {

// E_NOTIMPL is 0x80004001; this value has the bit 0x00040000 set as well, so a plain E_NOTIMPL
// would not match it.
constexpr HRESULT kNotImplementedMarked = HRESULT(0x80044001);
// 72 hours of 3,600,000 ms each, the limit a new task has and the one that STOP_JOB_AT_MAX_TIME
// sets again.
constexpr DWORD kLimit72h = 259200000;
// Stored as the maximum run time when an overwriting SetFlags does not name STOP_JOB_AT_MAX_TIME.
constexpr DWORD kNoLimit = 0xFFFFFFFF;
// Compared as one whole string, so the order of the names, the " | " between them and the space
// after the last one all count.
const std::wstring kEightOff =
    L"DISABLE_JOB | DELETE_JOB_WHEN_DONE | RUN_ONLY_IF_LOGGED_ON | START_ONLY_IF_IDLE | "
    L"STOP_ON_IDLE_END | DONT_START_IF_ON_BATTERY | STOP_IF_BATTERYMODE_STARTS | "
    L"WAKE_COMPUTER_TO_RUN ";

// A variant of another type gives a marker text, so the comparison fails readably instead of
// reading the wrong union member as a BSTR.
std::wstring Text(const VARIANT* v) { return V_VT(v) == VT_BSTR ? qsm::TextOf(V_BSTR(v)) : L"<not a string>"; }

// Gives a test its own stored task, a scheduler and an open Job on that task. Puts on job_ change
// the task in memory, scheduler_->SaveTask() writes the scheduler's current task to its file, and
// the Stored helpers load that file afresh through the platform. A check on stored values
// therefore needs a SaveTask before it. StoreDirectly goes the other way: the platform writes the
// file and a new Job reads it.
class JobOnWine : public ComTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(ComStarted()));
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The task name carries the test's name, so tests do not meet each other's files. A test
        // name is a C++ identifier, hence plain ASCII, and can be widened character by character.
        name_ = L"job_on_wine_tests_";
        for (const char* c = info->name(); *c; ++c) name_ += wchar_t(*c);
        ASSERT_EQ(CoCreateInstance(CLSID_JobScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IJobScheduler, &scheduler_), S_OK);
        // An interrupted run may have left a task of this name, so it goes before AddTask creates
        // the new one.
        RemoveStored();
        ASSERT_EQ(scheduler_->AddTask(Bstr(name_).get()), S_OK);
        job_ = Open();
        ASSERT_TRUE(job_);
    }
    // The Job and the scheduler are released before the file is deleted, so that they no longer
    // hold the task. The thread's error object is cleared last, or the next test on this thread
    // could find it.
    void TearDown() override {
        job_.Reset();
        scheduler_.Reset();
        RemoveStored();
        SetErrorInfo(0, nullptr);
    }

    // A new Job on the stored task; it also becomes the scheduler's current task.
    ComPtr<IJob> Open() {
        ComPtr<IJob> job;
        EXPECT_EQ(scheduler_->get_Job(Bstr(name_).get(), &job), S_OK);
        return job;
    }

    // A platform scheduler of its own for the caller, independent of scheduler_, so that checks do
    // not go through the code under test.
    static ComPtr<ITaskScheduler> Platform() {
        ComPtr<ITaskScheduler> ts;
        EXPECT_EQ(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskScheduler, &ts), S_OK);
        return ts;
    }

    // The task as the platform stored it.
    ComPtr<ITask> Stored() {
        ComPtr<ITask> task;
        EXPECT_EQ(Platform()->Activate(name_.c_str(), IID_ITask,
                                       reinterpret_cast<IUnknown**>(task.GetAddressOf())), S_OK);
        return task;
    }

    // Changes the stored task directly through the platform, then opens a new Job on it.
    void StoreDirectly(const std::function<void(ITask*)>& change) {
        ComPtr<ITask> task = Stored();
        // ASSERT macros need a function returning void, and a failure leaves this helper only, not
        // the test that called it.
        ASSERT_TRUE(task);
        change(task.Get());
        ComPtr<IPersistFile> file;
        ASSERT_EQ(task.As(&file), S_OK);
        // A null file name saves to the file the task was loaded from.
        ASSERT_EQ(file->Save(nullptr, TRUE), S_OK);
        // The Job opened earlier still holds the task as it was before the change, so it is
        // replaced.
        job_ = Open();
        ASSERT_TRUE(job_);
    }

    // Takes the ITask getter as a member pointer, so one helper serves the five text properties.
    std::wstring StoredText(HRESULT (STDMETHODCALLTYPE ITask::*get)(LPWSTR*)) {
        // The platform returns these strings in CoTaskMemAlloc memory that the caller must free,
        // hence the owner object.
        qsm::CoTaskMem<LPWSTR> text;
        ComPtr<ITask> task = Stored();
        EXPECT_EQ((task.Get()->*get)(text.put()), S_OK);
        return qsm::TextOf(text.get());
    }
    DWORD StoredFlags() {
        // Starts nonzero, so a getter that writes nothing cannot pass for a task without flags.
        DWORD flags = 0xDEAD;
        EXPECT_EQ(Stored()->GetFlags(&flags), S_OK);
        return flags;
    }
    DWORD StoredMaxRunTime() {
        DWORD ms = 0xDEAD;
        EXPECT_EQ(Stored()->GetMaxRunTime(&ms), S_OK);
        return ms;
    }

    void RemoveStored() {
        ComPtr<ITaskScheduler> ts = Platform();
        // Only a sharing violation (0x80070020) is tried again, at most 10 times with 200 ms
        // between, about two seconds. Success, a missing task or another error ends the loop at
        // once.
        for (int i = 0; ts && i < 10 && ts->Delete(name_.c_str()) == HRESULT(0x80070020); ++i) Sleep(200);
    }

    std::wstring name_;
    // Has one current task, set by get_Job; SaveTask takes no name and saves that one.
    ComPtr<IJobScheduler> scheduler_;
    ComPtr<IJob> job_;
};

TEST_F(JobOnWine, TextPropertiesPutAndSavedAreStored) {
    const std::wstring app = L"C:\\windows\\system32\\winver.exe";
    const std::wstring params = L"dummy /x \"a b\"";
    const std::wstring folder = L"C:\\windows\\temp";
    // The last two characters lie outside ASCII, so a detour through a narrow code page could show
    // as a changed text.
    const std::wstring comment = L"made by job_on_wine_tests \u00e9\u4e2d";
    const std::wstring creator = L"job_on_wine_tests";
    EXPECT_EQ(job_->put_ApplicationName(Bstr(app).get()), S_OK);
    EXPECT_EQ(job_->put_Parameters(Bstr(params).get()), S_OK);
    EXPECT_EQ(job_->put_WorkingFolder(Bstr(folder).get()), S_OK);
    EXPECT_EQ(job_->put_Comment(Bstr(comment).get()), S_OK);
    EXPECT_EQ(job_->put_Creator(Bstr(creator).get()), S_OK);
    ASSERT_EQ(scheduler_->SaveTask(), S_OK);

    EXPECT_EQ(StoredText(&ITask::GetApplicationName), app);
    EXPECT_EQ(StoredText(&ITask::GetParameters), params);
    EXPECT_EQ(StoredText(&ITask::GetWorkingDirectory), folder);
    EXPECT_EQ(StoredText(&ITask::GetComment), comment);
    EXPECT_EQ(StoredText(&ITask::GetCreator), creator);

    // A new Job reads the same texts back; the working folder's get answers S_OK.
    ComPtr<IJob> again = Open();
    // The want members refer to the strings above, which live until the test ends.
    struct Get { HRESULT (STDMETHODCALLTYPE IJob::*get)(BSTR*); const std::wstring& want; } gets[] = {
        {&IJob::get_ApplicationName, app}, {&IJob::get_Parameters, params},
        {&IJob::get_WorkingFolder, folder}, {&IJob::get_Comment, comment},
        {&IJob::get_Creator, creator},
    };
    for (const auto& g : gets) {
        Bstr value;
        EXPECT_EQ((again.Get()->*g.get)(value.put()), S_OK);
        EXPECT_EQ(qsm::TextOf(value.get()), g.want);
    }

    // No string changes nothing; the empty string empties the property.
    EXPECT_EQ(again->put_ApplicationName(nullptr), S_OK);
    EXPECT_EQ(again->put_Comment(Bstr(L"").get()), S_OK);
    // Open made the task behind again the current one, so this saves its changes and not those of
    // job_.
    ASSERT_EQ(scheduler_->SaveTask(), S_OK);
    EXPECT_EQ(StoredText(&ITask::GetApplicationName), app);
    EXPECT_EQ(StoredText(&ITask::GetComment), L"");
}

// Wine's save reports success for a task whose texts pass about 32,700 characters together,
// and the file then reads back empty or not at all. Such a save is refused and the stored
// task stays as it was.
TEST_F(JobOnWine, TextsPastWhatAJobFileHoldsAreNotSaved) {
    // A comment of 32,000 characters is still accepted on its own.
    const std::wstring full(32000, L'c');
    EXPECT_EQ(job_->put_Comment(Bstr(full).get()), S_OK);
    ASSERT_EQ(scheduler_->SaveTask(), S_OK);
    EXPECT_EQ(StoredText(&ITask::GetComment), full);

    // One more character in another text: the five texts count together.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(job_->put_Parameters(Bstr(L"p").get()), S_OK);
    // The put before it succeeds, as the size is checked at the save: 32,000 + 1 characters are
    // refused. The code is the HRESULT form of Win32 error 223, ERROR_FILE_TOO_LARGE.
    EXPECT_EQ(scheduler_->SaveTask(), HRESULT(0x800700DF));
    ErrorObject error;
    ASSERT_TRUE(TakeErrorObject(error));
    EXPECT_EQ(error.description, SystemText(0x800700DF));  // Wine's message table has none
    EXPECT_EQ(StoredText(&ITask::GetComment), full);
    // The "p" exists only in the Job's memory; the file still comes from the first save.
    EXPECT_EQ(StoredText(&ITask::GetParameters), L"");
}

TEST_F(JobOnWine, PasswordNeedsAnAccountAndNeverShowsInTheError) {
    const wchar_t* secret = L"Zq7-job-secret-9Xv";
    // A stored task comes back without its account; Wine answers "file not found" for it.
    EXPECT_EQ(job_->put_Password(Bstr(secret).get()), HRESULT(0x80070002));
    ErrorObject error;
    ASSERT_TRUE(TakeErrorObject(error));
    // The failing call was on IJob, yet the error object carries the scheduler's interface and
    // ProgID.
    EXPECT_TRUE(IsEqualGUID(error.guid, IID_IJobScheduler));
    EXPECT_EQ(error.source, L"QuarnelScheduleMgr.JobScheduler.1");
    // The description must hold some text, otherwise the search for the password below would prove
    // nothing.
    EXPECT_FALSE(error.description.empty());
    EXPECT_EQ(error.description.find(secret), std::wstring::npos);

    Bstr account;
    EXPECT_EQ(job_->get_Account(account.put()), HRESULT(0x80070002));

    // With an account set in memory the password is accepted, and a null account is no call.
    EXPECT_EQ(job_->put_Account(nullptr), S_OK);
    EXPECT_EQ(job_->put_Account(Bstr(L"job_on_wine_user").get()), S_OK);
    // The same call failed above; the account set one line earlier makes the difference, and no
    // save is needed for it.
    EXPECT_EQ(job_->put_Password(Bstr(secret).get()), S_OK);
    EXPECT_EQ(job_->get_Account(account.put()), S_OK);
    EXPECT_EQ(qsm::TextOf(account.get()), L"job_on_wine_user");
}

TEST_F(JobOnWine, MaxRunTimeReadsAsHoursAndMinutes) {
    // Hours are ms / 3,600,000 and minutes the rest / 60,000, both rounded down: 5,400,000 gives 1
    // and 30, and 59,999 gives 0 and 0. The no-limit value gets no special treatment:
    // 4,294,967,295 gives 1193 hours with 167,295 ms left, so 2 minutes.
    struct Case { DWORD ms; LONG hours, minutes; } cases[] = {
        {259200000, 72, 0}, {5400000, 1, 30}, {59999, 0, 0}, {0, 0, 0}, {0xFFFFFFFF, 1193, 2},
    };
    for (const auto& c : cases) {
        StoreDirectly([&](ITask* t) { ASSERT_EQ(t->SetMaxRunTime(c.ms), S_OK); });
        Variant hours, minutes;
        EXPECT_EQ(job_->GetMaxRunTime(hours.get(), minutes.get()), S_OK);
        // The types are checked first, since V_I4 reads the union whatever the variant holds.
        EXPECT_EQ(V_VT(hours.get()), VT_I4);
        EXPECT_EQ(V_VT(minutes.get()), VT_I4);
        EXPECT_EQ(V_I4(hours.get()), c.hours) << c.ms << " ms";
        EXPECT_EQ(V_I4(minutes.get()), c.minutes) << c.ms << " ms";
    }
}

TEST_F(JobOnWine, SetMaxRunTimeStoresMilliseconds) {
    // Hours and minutes are added with their signs: 60 - 30 = 30 minutes, or 1,800,000 ms.
    EXPECT_EQ(job_->SetMaxRunTime(1, -30), S_OK);
    ASSERT_EQ(scheduler_->SaveTask(), S_OK);
    EXPECT_EQ(StoredMaxRunTime(), 1800000u);

    // Totals of zero or less, here 0 and -65 minutes, answer S_OK but leave the earlier limit in
    // place.
    EXPECT_EQ(job_->SetMaxRunTime(0, 0), S_OK);
    EXPECT_EQ(job_->SetMaxRunTime(-1, -5), S_OK);
    ASSERT_EQ(scheduler_->SaveTask(), S_OK);
    EXPECT_EQ(StoredMaxRunTime(), 1800000u);

    // Minutes may exceed 59: 90 × 60,000 = 5,400,000 ms.
    EXPECT_EQ(job_->SetMaxRunTime(0, 90), S_OK);
    ASSERT_EQ(scheduler_->SaveTask(), S_OK);
    EXPECT_EQ(StoredMaxRunTime(), 5400000u);
}

TEST_F(JobOnWine, SetTaskIdleTimeSetsTheIdleFlagAndReportsWinesRefusal) {
    // With an idle time of 0 the call succeeds and the idle flag stays off.
    EXPECT_EQ(job_->SetTaskIdleTime(0, 0), S_OK);
    ASSERT_EQ(scheduler_->SaveTask(), S_OK);
    EXPECT_EQ(StoredFlags() & TASK_FLAG_START_ONLY_IF_IDLE, 0u);

    // Wine does not implement SetIdleWait; the flag set before stays set in memory.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(job_->SetTaskIdleTime(10, 0), kNotImplementedMarked);
    ErrorObject error;
    ASSERT_TRUE(TakeErrorObject(error));
    EXPECT_FALSE(error.description.empty());
    // The failed call is not rolled back, so this save writes the flag to the file.
    ASSERT_EQ(scheduler_->SaveTask(), S_OK);
    EXPECT_EQ(StoredFlags() & TASK_FLAG_START_ONLY_IF_IDLE, DWORD(TASK_FLAG_START_ONLY_IF_IDLE));

    // Wine's idle wait always reads 10 and 60.
    Variant idle, deadline;
    EXPECT_EQ(job_->GetTaskIdleTime(idle.get(), deadline.get()), S_OK);
    EXPECT_EQ(V_VT(idle.get()), VT_I4);
    EXPECT_EQ(V_VT(deadline.get()), VT_I4);
    EXPECT_EQ(V_I4(idle.get()), 10);
    // The call above passed 0 as its second value, so the 60 is not something it stored.
    EXPECT_EQ(V_I4(deadline.get()), 60);
}

TEST_F(JobOnWine, FlagsOfANewTask) {
    Variant enabled, disabled;
    EXPECT_EQ(job_->GetFlags(enabled.get(), disabled.get()), S_OK);
    // Nine names in all: one on, eight off. STOP_JOB_AT_MAX_TIME has no bit in the flag word; it
    // stands for the run time limit, which a new task has.
    EXPECT_EQ(Text(enabled.get()), L"STOP_JOB_AT_MAX_TIME ");
    EXPECT_EQ(Text(disabled.get()), kEightOff);
}

TEST_F(JobOnWine, SetFlagsAddsOrOverwritesTheStoredWord) {
    // Interactive and hidden have no names: kept when adding, cleared when overwriting.
    StoreDirectly([](ITask* t) { ASSERT_EQ(t->SetFlags(0x0201), S_OK); });
    EXPECT_EQ(job_->SetFlags(Bstr(L"DISABLE_JOB").get(), DONT_OVERWRITE_EXISTING), S_OK);
    ASSERT_EQ(scheduler_->SaveTask(), S_OK);
    // 0x0201 | 0x0004 = 0x0205. Adding also leaves the 72 hour limit alone.
    EXPECT_EQ(StoredFlags(), 0x0205u);
    EXPECT_EQ(StoredMaxRunTime(), kLimit72h);

    EXPECT_EQ(job_->SetFlags(Bstr(L"DISABLE_JOB").get(), OVERWRITE_EXISTING), S_OK);
    ASSERT_EQ(scheduler_->SaveTask(), S_OK);
    EXPECT_EQ(StoredFlags(), 0x0004u);
    // Overwriting without STOP_JOB_AT_MAX_TIME removes the limit as well as the unnamed flags.
    EXPECT_EQ(StoredMaxRunTime(), kNoLimit);

    // Names are accepted without spaces around the bar, though GetFlags writes them with spaces.
    EXPECT_EQ(job_->SetFlags(Bstr(L"STOP_JOB_AT_MAX_TIME|DISABLE_JOB").get(), OVERWRITE_EXISTING), S_OK);
    ASSERT_EQ(scheduler_->SaveTask(), S_OK);
    // The word is the same as before; the added name shows only in the run time limit.
    EXPECT_EQ(StoredFlags(), 0x0004u);
    EXPECT_EQ(StoredMaxRunTime(), kLimit72h);

    Variant enabled, disabled;
    EXPECT_EQ(job_->GetFlags(enabled.get(), disabled.get()), S_OK);
    // The names come out in their fixed order, not in the order they were set.
    EXPECT_EQ(Text(enabled.get()), L"DISABLE_JOB | STOP_JOB_AT_MAX_TIME ");

    // Any setting other than 0 overwrites.
    EXPECT_EQ(job_->SetFlags(Bstr(L"").get(), TaskFlagSetting(2)), S_OK);
    ASSERT_EQ(scheduler_->SaveTask(), S_OK);
    // An empty text names no flag, so overwriting with it clears the word and the limit.
    EXPECT_EQ(StoredFlags(), 0u);
    EXPECT_EQ(StoredMaxRunTime(), kNoLimit);
}

TEST_F(JobOnWine, RunStatusOfANeverRunTask) {
    Bstr status;
    EXPECT_EQ(job_->get_Status(status.put()), S_OK);
    HRESULT platformStatus = 0;
    ASSERT_EQ(Stored()->GetStatus(&platformStatus), S_OK);
    // SCHED_S_TASK_HAS_NOT_RUN is a success code; get_Status gives its symbolic name as the text.
    EXPECT_EQ(platformStatus, HRESULT(0x00041303));
    EXPECT_EQ(qsm::TextOf(status.get()), L"SCHED_S_TASK_HAS_NOT_RUN");

    // A reloaded task that never ran: Wine answers S_OK with zeros.
    Bstr last;
    EXPECT_EQ(job_->get_LastRunTime(last.put()), S_OK);
    // The format is month/day/year, a tab, then hour:minute with the minute in two digits, so an
    // all-zero time gives this text.
    EXPECT_EQ(qsm::TextOf(last.get()), L"0/0/0\t0:00");
    Variant result;
    EXPECT_EQ(job_->get_LastResult(result.get()), S_OK);
    EXPECT_EQ(V_VT(result.get()), VT_I4);
    EXPECT_EQ(V_I4(result.get()), 0);

    Variant code, description;
    EXPECT_EQ(job_->GetLastRunStatus(code.get(), description.get()), S_OK);
    EXPECT_EQ(V_VT(code.get()), VT_I4);
    EXPECT_EQ(V_I4(code.get()), 0);
    const std::wstring text = Text(description.get());
    // With fewer than two characters, size() - 2 would wrap around and substr would throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");
}

TEST_F(JobOnWine, NextRunTimeTextAndItsSuccessStatuses) {
    StoreDirectly([](ITask* t) {
        ComPtr<ITaskTrigger> trigger;
        // AddTask has already given the task a trigger, so number 0 is changed in place and none
        // is created.
        ASSERT_EQ(t->GetTrigger(0, &trigger), S_OK);
        TASK_TRIGGER once{};
        // The platform needs the structure's size filled in before SetTrigger.
        once.cbTriggerSize = sizeof(once);
        // The start must lie in the future, or a task that runs once has no next run to report.
        once.wBeginYear = 2035, once.wBeginMonth = 6, once.wBeginDay = 15;
        once.wStartHour = 10, once.wStartMinute = 5;
        once.TriggerType = TASK_TIME_TRIGGER_ONCE;
        ASSERT_EQ(trigger->SetTrigger(&once), S_OK);
    });
    Bstr next;
    EXPECT_EQ(job_->get_NextRunTime(next.put()), S_OK);
    EXPECT_EQ(qsm::TextOf(next.get()), L"6/15/2035\t10:05");

    // A disabled task has no next run: the platform's success status passes through.
    EXPECT_EQ(job_->SetFlags(Bstr(L"DISABLE_JOB").get(), DONT_OVERWRITE_EXISTING), S_OK);
    // SCHED_S_TASK_DISABLED is a success code, so the text is still delivered. The flag counts
    // from memory, without a save.
    EXPECT_EQ(job_->get_NextRunTime(next.put()), HRESULT(0x00041302));
    EXPECT_EQ(qsm::TextOf(next.get()), L"0/0/0\t0:00");
}

// Each [out] pointer of each member of IJob, null in its turn, keyed "member, out N" with the
// member as the type library names it. The list is checked against the library's members.
TEST_F(JobOnWine, NullOutsGiveEPointer) {
    IJob* j = job_.Get();
    VARIANT v;
    VariantInit(&v);
    Variant before, list;
    ASSERT_EQ(j->GetSchedules(before.get(), list.get()), S_OK);
    const std::pair<const wchar_t*, std::function<HRESULT()>> calls[] = {
        {L"IJob.Schedule get, out 1", [&] { return j->get_Schedule(1, nullptr); }},
        {L"IJob.Account get, out 1", [&] { return j->get_Account(nullptr); }},
        {L"IJob.ApplicationName get, out 1", [&] { return j->get_ApplicationName(nullptr); }},
        {L"IJob.Parameters get, out 1", [&] { return j->get_Parameters(nullptr); }},
        {L"IJob.WorkingFolder get, out 1", [&] { return j->get_WorkingFolder(nullptr); }},
        {L"IJob.Comment get, out 1", [&] { return j->get_Comment(nullptr); }},
        {L"IJob.Creator get, out 1", [&] { return j->get_Creator(nullptr); }},
        {L"IJob.NextRunTime get, out 1", [&] { return j->get_NextRunTime(nullptr); }},
        {L"IJob.LastRunTime get, out 1", [&] { return j->get_LastRunTime(nullptr); }},
        {L"IJob.Status get, out 1", [&] { return j->get_Status(nullptr); }},
        {L"IJob.LastResult get, out 1", [&] { return j->get_LastResult(nullptr); }},
        {L"IJob.GetMaxRunTime, out 1", [&] { return j->GetMaxRunTime(nullptr, &v); }},
        {L"IJob.GetMaxRunTime, out 2", [&] { return j->GetMaxRunTime(&v, nullptr); }},
        {L"IJob.AddSchedule, out 1", [&] { return j->AddSchedule(nullptr); }},
        {L"IJob.AddScheduleEx, out 1",
         [&] { return j->AddScheduleEx(RUN_DAILY, nullptr, nullptr, nullptr, NON_PERIODIC, nullptr); }},
        {L"IJob.EditSchedule, out 1", [&] { return j->EditSchedule(1, nullptr); }},
        {L"IJob.DeleteSchedule, out 1", [&] { return j->DeleteSchedule(1, nullptr); }},
        {L"IJob.GetSchedules, out 1", [&] { return j->GetSchedules(nullptr, &v); }},
        {L"IJob.GetSchedules, out 2", [&] { return j->GetSchedules(&v, nullptr); }},
        {L"IJob.GetPermissions, out 1", [&] { return j->GetPermissions(nullptr, &v); }},
        {L"IJob.GetPermissions, out 2", [&] { return j->GetPermissions(&v, nullptr); }},
        {L"IJob.GetFlags, out 1", [&] { return j->GetFlags(nullptr, &v); }},
        {L"IJob.GetFlags, out 2", [&] { return j->GetFlags(&v, nullptr); }},
        {L"IJob.GetTaskIdleTime, out 1", [&] { return j->GetTaskIdleTime(nullptr, &v); }},
        {L"IJob.GetTaskIdleTime, out 2", [&] { return j->GetTaskIdleTime(&v, nullptr); }},
        {L"IJob.GetLastRunStatus, out 1", [&] { return j->GetLastRunStatus(nullptr, &v); }},
        {L"IJob.GetLastRunStatus, out 2", [&] { return j->GetLastRunStatus(&v, nullptr); }},
    };
    std::vector<qsm::support::ContractMember> outs;  // one per [out] of each member
    for (const qsm::support::ContractMember& member : qsm::support::ContractMembers(L"IJob"))
        for (int n = 1; n <= member.outs; ++n) outs.push_back({member.label + L", out " + std::to_wstring(n)});
    std::set<std::wstring> listed;
    for (const auto& [name, call] : calls) {
        listed.insert(name);
        EXPECT_EQ(call(), E_POINTER) << Narrow(name);
        EXPECT_EQ(V_VT(&v), VT_EMPTY) << Narrow(name);
    }
    qsm::support::ExpectEveryMemberListed(outs, listed, {},
                                          "add your member here: NullOutsGiveEPointer in tests/job/test_job_on_wine.cpp");
    // No schedule was added or deleted on the way.
    Variant after;
    EXPECT_EQ(j->GetSchedules(after.get(), list.get()), S_OK);
    ASSERT_EQ(V_VT(after.get()), VT_I4);
    EXPECT_EQ(V_I4(after.get()), V_I4(before.get())) << "schedules of the task";
}

}  // namespace
