// The JobScheduler core against Wine's real Task Scheduler, through the registered module.
#include <windows.h>
#include <mstask.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>

#include "QuarnelScheduleMgr.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/error_object.h"
#include "tests/support/stored_tasks.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;

namespace {

// Sets the module's scheduler beside the platform's own ITaskScheduler, so that tests act through
// the first and inspect the result through the second. Task names come from Name, which records
// them and clears leftovers, and TearDown deletes whatever was recorded. Stored opens a task
// straight from the platform and doubles as the test for existence. Later tests use the platform
// to store what the module itself refuses to create.
class SchedulerOnWine : public ComTest {
protected:
    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_JobScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_IJobScheduler,
                                   reinterpret_cast<void**>(scheduler.GetAddressOf())), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                   reinterpret_cast<void**>(platform.GetAddressOf())), S_OK);
    }
    void TearDown() override {
        // When SetUp stops early no name has been recorded, so the loop never uses a null
        // `platform`.
        for (const auto& name : created) DeleteStoredTask(platform.Get(), name.c_str());
    }
    // A task name of this test program's own.
    std::wstring Name(const wchar_t* what) {
        // Recorded before the test creates anything, so a failed ASSERT halfway through still
        // leaves TearDown the name to delete.
        created.push_back(std::wstring(L"scheduler_wine_") + what);
        // A task left by an interrupted run would make AddTask answer 0x80070050, the code for a
        // file that exists.
        DeleteStoredTask(platform.Get(), created.back().c_str());
        return created.back();
    }
    ComPtr<ITask> Stored(const std::wstring& name) {
        ComPtr<ITask> task;
        // The result code is dropped on purpose of the return value: a task that can't be opened
        // comes back as a null pointer, which callers test.
        platform->Activate(name.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(task.GetAddressOf()));
        return task;
    }

    ComPtr<IJobScheduler> scheduler;
    ComPtr<ITaskScheduler> platform;
    std::vector<std::wstring> created;
};

TEST_F(SchedulerOnWine, AddTaskStoresOneDailyTriggerStartingNow) {
    const std::wstring name = Name(L"daily");
    SYSTEMTIME before, after;
    // Read before and after the call, because the clock may move on while AddTask runs.
    GetLocalTime(&before);
    ASSERT_EQ(scheduler->AddTask(Bstr(name).get()), S_OK);
    GetLocalTime(&after);

    ComPtr<ITask> task = Stored(name);
    ASSERT_TRUE(task) << "the task is in the store";
    WORD count = 0;
    ASSERT_EQ(task->GetTriggerCount(&count), S_OK);
    ASSERT_EQ(count, 1);
    ComPtr<ITaskTrigger> trigger;
    ASSERT_EQ(task->GetTrigger(0, &trigger), S_OK);
    TASK_TRIGGER record{};
    ASSERT_EQ(trigger->GetTrigger(&record), S_OK);
    EXPECT_EQ(record.TriggerType, TASK_TIME_TRIGGER_DAILY);
    EXPECT_EQ(record.Type.Daily.DaysInterval, 1);
    // No flag means the trigger is not disabled and has no end date; the two zero values below
    // mean it doesn't repeat within the day.
    EXPECT_EQ(record.rgFlags, 0u);
    EXPECT_EQ(record.MinutesDuration, 0u);
    EXPECT_EQ(record.MinutesInterval, 0u);
    EXPECT_EQ(record.wBeginYear, before.wYear);
    EXPECT_EQ(record.wBeginMonth, before.wMonth);
    EXPECT_EQ(record.wBeginDay, before.wDay);
    // Minute and hour are matched separately. With 10:59 before and 11:00 after, minute 59 or 0
    // and hour 10 or 11 pass.
    EXPECT_TRUE(record.wStartMinute == before.wMinute || record.wStartMinute == after.wMinute);
    EXPECT_TRUE(record.wStartHour == before.wHour || record.wStartHour == after.wHour);
}

TEST_F(SchedulerOnWine, AddTaskOfANameInUseLeavesTheStoredTaskAlone) {
    const std::wstring name = Name(L"taken");
    ASSERT_EQ(scheduler->AddTask(Bstr(name).get()), S_OK);
    // Marks the stored task: a task made anew in its place would not carry the comment.
    {
        ComPtr<ITask> task = Stored(name);
        ASSERT_TRUE(task);
        ASSERT_EQ(task->SetComment(L"the first one"), S_OK);
        ComPtr<IPersistFile> file;
        ASSERT_EQ(task.As(&file), S_OK);
        // A null file name saves to the task's own file. Without this the comment would exist in
        // this object alone and the reopened task would not show it.
        ASSERT_EQ(file->Save(nullptr, TRUE), S_OK);
    }
    EXPECT_EQ(scheduler->AddTask(Bstr(name).get()), HRESULT(0x80070050));
    EXPECT_EQ(ErrorDescription(), PlatformText(0x80070050));
    // Opened afresh, so the comment is read from the store and not from the object that set it.
    ComPtr<ITask> task = Stored(name);
    ASSERT_TRUE(task);
    // GetComment allocates the text with the COM task allocator and leaves freeing it to the
    // caller.
    qsm::CoTaskMem<LPWSTR> comment;
    ASSERT_EQ(task->GetComment(comment.put()), S_OK);
    EXPECT_EQ(std::wstring(comment.get()), L"the first one");
}

TEST_F(SchedulerOnWine, JobAndSaveTask) {
    const std::wstring name = Name(L"open");
    ASSERT_EQ(scheduler->AddTask(Bstr(name).get()), S_OK);
    ComPtr<IJob> job;
    ASSERT_EQ(scheduler->get_Job(Bstr(name).get(), &job), S_OK);
    ASSERT_TRUE(job);
    EXPECT_EQ(scheduler->SaveTask(), S_OK);

    ComPtr<IJob> missing;
    EXPECT_EQ(scheduler->EditTask(Bstr(L"scheduler_wine_nosuchtask").get(), &missing), HRESULT(0x80070002));
    EXPECT_FALSE(missing);
    EXPECT_EQ(ErrorDescription(), PlatformText(0x80070002));
}

TEST_F(SchedulerOnWine, RemoteComputerNames) {
    const std::wstring name = Name(L"remote");
    // The put accepts a host that doesn't exist; the name is first tried when AddTask connects,
    // which then reports 0x80070035, network path not found.
    ASSERT_EQ(scheduler->put_ComputerName(Bstr(L"nosuchhost").get()), S_OK);
    EXPECT_EQ(scheduler->AddTask(Bstr(name).get()), HRESULT(0x80070035));
    EXPECT_EQ(ErrorDescription(), PlatformText(0x80070035));

    // One character too many for the target text: refused before any connection.
    ASSERT_EQ(scheduler->put_ComputerName(Bstr(std::wstring(148, L'h')).get()), S_OK);
    // Unlike the unreachable host above, this refusal carries a fixed text instead of the
    // platform's message for the code.
    EXPECT_EQ(scheduler->AddTask(Bstr(name).get()), HRESULT(0x8004092F));
    EXPECT_EQ(ErrorDescription(), L"This Computer Name is Invalid");

    // The local computer's own name is a valid target.
    wchar_t local[MAX_COMPUTERNAME_LENGTH + 1];
    // On entry the size is the buffer's capacity in characters, terminator included; on return it
    // is the length of the name.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(local, &size);
    ASSERT_EQ(scheduler->put_ComputerName(Bstr(local).get()), S_OK);
    EXPECT_EQ(scheduler->AddTask(Bstr(name).get()), S_OK);
    // Found through the platform pointer, which was never given a target, so naming the local
    // computer reaches the same store.
    EXPECT_TRUE(Stored(name));

    // A null name is accepted and clears the target; reading it back gives the empty text.
    ASSERT_EQ(scheduler->put_ComputerName(nullptr), S_OK);
    Bstr stored;
    ASSERT_EQ(scheduler->get_ComputerName(stored.put()), S_OK);
    EXPECT_EQ(qsm::TextOf(stored.get()), L"");
    EXPECT_EQ(scheduler->get_ComputerName(nullptr), E_POINTER);
}

// Wine stores a name with ':' as it stands; elsewhere it would name a stream of another file,
// so a task is never created under it. One stored by other means still opens, lists, runs,
// stops and goes.
TEST_F(SchedulerOnWine, ANameWithAColonIsRefusedAtCreationAndStoredOnesStayUsable) {
    const std::wstring refused = Name(L"colon:new");
    // 0x8007007B is the code for an invalid name. AddTask and AddTaskEx are both tried, since each
    // is a way to create a task.
    EXPECT_EQ(scheduler->AddTask(Bstr(refused).get()), HRESULT(0x8007007B));
    EXPECT_EQ(ErrorDescription(), PlatformText(0x8007007B));
    const Bstr program(L"C:\\qsmtest\\none.exe");
    EXPECT_EQ(scheduler->AddTaskEx(Bstr(refused).get(), program.get(), nullptr, nullptr, nullptr, RUN_ONCE,
                                   Bstr(L"10:00").get(), Bstr(L"1/1/2035").get(), nullptr, NON_PERIODIC),
              HRESULT(0x8007007B));
    EXPECT_EQ(ErrorDescription(), PlatformText(0x8007007B));
    EXPECT_FALSE(Stored(refused));

    const std::wstring name = Name(L"colon:stored");
    {
        ComPtr<ITask> task;
        // Goes to the platform directly, past the module's check on names. NewWorkItem makes the
        // object; the Save below puts it in the store.
        ASSERT_EQ(platform->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                        reinterpret_cast<IUnknown**>(task.GetAddressOf())), S_OK);
        ASSERT_EQ(task->SetApplicationName(program.get()), S_OK);
        ASSERT_EQ(task->SetComment(L"stored by the platform"), S_OK);
        ComPtr<ITaskTrigger> trigger;
        WORD index = 0;
        ASSERT_EQ(task->CreateTrigger(&index, &trigger), S_OK);  // disabled: it never runs by itself
        ComPtr<IPersistFile> file;
        ASSERT_EQ(task.As(&file), S_OK);
        ASSERT_EQ(file->Save(nullptr, TRUE), S_OK);
    }
    ComPtr<IJob> job;
    ASSERT_EQ(scheduler->get_Job(Bstr(name).get(), &job), S_OK);
    Bstr comment;
    ASSERT_EQ(job->get_Comment(comment.put()), S_OK);
    EXPECT_EQ(qsm::TextOf(comment.get()), L"stored by the platform");

    qsm::Variant count, list;
    ASSERT_EQ(scheduler->GetTasks(count.get(), list.get()), S_OK);
    bool listed = false;
    // An empty list gives -1 here, so the loop reads nothing and `listed` stays false.
    LONG last = V_I4(count.get()) - 1;
    for (LONG i = 0; i <= last; ++i) {
        qsm::Variant element;
        SafeArrayGetElement(V_ARRAY(list.get()), &i, element.get());
        // The list gives file names, hence the ".job" added to the task name before comparing.
        listed = listed || qsm::TextOf(V_BSTR(element.get())) == name + L".job";
    }
    EXPECT_TRUE(listed) << "GetTasks did not list the task";

    // Set back to 0 before each of the three calls, so a 1 must come from the call just made and
    // not from the one before.
    LONG ok = 0;
    EXPECT_EQ(scheduler->StartTask(Bstr(name).get(), &ok), S_OK);
    EXPECT_EQ(ok, 1);
    ok = 0;
    EXPECT_EQ(scheduler->StopTask(Bstr(name).get(), &ok), S_OK);
    EXPECT_EQ(ok, 1);
    ok = 0;
    EXPECT_EQ(scheduler->DeleteTask(Bstr(name).get(), &ok), S_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_FALSE(Stored(name));
}

TEST_F(SchedulerOnWine, TaskNamesWhoseJobFileCannotExist) {
    // The Windows folder, "\Tasks\", the name and ".job" must fit 259 characters.
    wchar_t folder[MAX_PATH];
    // With a Windows folder of 10 characters, such as "C:\windows", this leaves 259 - 10 - 7 - 4 =
    // 238 for the name.
    const size_t room = 259 - GetWindowsDirectoryW(folder, MAX_PATH) - 7 - 4;
    // Name puts the 15 characters of "scheduler_wine_" in front and "x" is one more, so room - 16
    // fill the rest: for 238 that is 222 times 'n'. The assertion below stops the test if the
    // prefix changes length.
    const std::wstring longest = Name((L"x" + std::wstring(room - 16, L'n')).c_str());
    ASSERT_EQ(longest.size(), room);
    EXPECT_EQ(scheduler->AddTask(Bstr(longest).get()), S_OK);
    // One character past the limit. It isn't recorded for deletion because its creation must fail
    // with 0x800700CE, file name too long.
    const std::wstring tooLong = longest + L"n";
    EXPECT_EQ(scheduler->AddTask(Bstr(tooLong).get()), HRESULT(0x800700CE));
    ComPtr<IJob> job;
    // Opening keeps the limit too: an overlong name gets the length error, not the "file not
    // found" of a missing task.
    EXPECT_EQ(scheduler->EditTask(Bstr(std::wstring(300, L'n')).get(), &job), HRESULT(0x800700CE));
    EXPECT_FALSE(job);
}

}  // namespace
