// The in-memory service answers as the platform does, so tests of the server can trust it.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <memory>

#include "server/failure.h"
#include "taskservice/task_service.h"
#include "tests/support/com_test.h"
#include "tests/support/in_memory_service.h"

using Microsoft::WRL::ComPtr;
using qsm::support::InMemoryService;
using qsm::support::StoredTask;

namespace {

// Each test reaches the in-memory service through the server's own Connect, and inspects or steers
// its state through `service`. The check in TearDown makes every test a leak test too, for the
// interfaces it used.
class InMemoryServiceTest : public ComTest {
protected:
    void SetUp() override {
        ASSERT_EQ(qsm::taskservice::Connect(std::nullopt, scheduler), S_OK);
    }
    void TearDown() override {
        // Released before the count is read, or the fixture's own reference would show up as a
        // leak. Pointers local to a test body are already gone by now.
        scheduler.Reset();
        EXPECT_EQ(service->LiveReferences(), 0);
    }
    ComPtr<ITask> NewTask(const wchar_t* name) {
        ComPtr<ITask> task;
        EXPECT_EQ(scheduler->NewWorkItem(name, CLSID_CTask, IID_ITask,
                                         reinterpret_cast<IUnknown**>(task.GetAddressOf())), S_OK);
        return task;
    }
    // Takes the expected result, so that a test can also check a refused open; the returned
    // pointer is then of no interest.
    ComPtr<ITask> Open(const wchar_t* name, HRESULT expected = S_OK) {
        ComPtr<ITask> task;
        EXPECT_EQ(scheduler->Activate(name, IID_ITask, reinterpret_cast<IUnknown**>(task.GetAddressOf())),
                  expected);
        return task;
    }
    // Passes on a failed QueryInterface as it is, so a test can tell a task without IPersistFile
    // from a failing Save. The null file name saves the task under its own name.
    static HRESULT Save(ITask* task) {
        ComPtr<IPersistFile> file;
        HRESULT hr = task->QueryInterface(IID_PPV_ARGS(&file));
        return FAILED(hr) ? hr : file->Save(nullptr, TRUE);
    }

    InMemoryService service;
    ComPtr<ITaskScheduler> scheduler;
};

// Follows a task from creation to the store: its setters work on the object alone, and the name is
// not taken until Save.
TEST_F(InMemoryServiceTest, OnlySaveReachesTheStore) {
    ComPtr<ITask> task = NewTask(L"Alpha");
    ASSERT_EQ(task->SetApplicationName(L"app.exe"), S_OK);
    ASSERT_EQ(task->SetAccountInformation(L"user", L"secret"), S_OK);
    EXPECT_FALSE(service->Has(L"Alpha"));
    ASSERT_EQ(Save(task.Get()), S_OK);
    // Looked up in another case than it was saved in, which must find the same task.
    const StoredTask* stored = service->Find(L"ALPHA");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->application, L"app.exe");
    EXPECT_EQ(stored->account, L"user");

    // An opened task is a copy: changes are not stored before its own Save.
    ComPtr<ITask> copy = Open(L"alpha");
    ASSERT_EQ(copy->SetComment(L"changed"), S_OK);
    EXPECT_EQ(service->Find(L"Alpha")->comment, L"");
    // A name that differs from a stored one in case alone is already taken. ReleaseAndGetAddressOf
    // drops the old task first, which would otherwise leak and fail TearDown.
    EXPECT_EQ(scheduler->NewWorkItem(L"ALPHA", CLSID_CTask, IID_ITask,
                                     reinterpret_cast<IUnknown**>(task.ReleaseAndGetAddressOf())),
              HRESULT(0x80070050));
    Open(L"Missing", HRESULT(0x80070002));
    EXPECT_EQ(scheduler->Delete(L"Missing"), HRESULT(0x80070002));
}

// Checks the result codes call by call: first on a task without account, triggers or saved file,
// then on one that has a trigger and is saved, run and terminated.
TEST_F(InMemoryServiceTest, AnswersAsWindows) {
    ComPtr<ITask> task = NewTask(L"Beta");
    LPWSTR text = nullptr;
    EXPECT_EQ(task->GetAccountInformation(&text), HRESULT(0x8004130F));
    EXPECT_EQ(task->SetIdleWait(5, 20), S_OK);
    WORD idle = 0, deadline = 0;
    EXPECT_EQ(task->GetIdleWait(&idle, &deadline), S_OK);
    EXPECT_EQ(idle, 5);
    EXPECT_EQ(deadline, 20);
    ComPtr<ITaskTrigger> trigger;
    EXPECT_EQ(task->GetTrigger(0, &trigger), HRESULT(0x80041309));
    EXPECT_EQ(task->DeleteTrigger(0), HRESULT(0x80041309));
    EXPECT_EQ(task->Run(), HRESULT(0x8004130A));  // not saved

    // Starts at 9, so that the 0 checked below must have been written by CreateTrigger.
    WORD index = 9;
    ASSERT_EQ(task->CreateTrigger(&index, &trigger), S_OK);
    EXPECT_EQ(index, 0);
    TASK_TRIGGER record = qsm::support::DailyTrigger(2030, 6, 15, 10, 30);
    // The in-memory store keeps this value, whereas Normalized in wine_tasks.cpp clears it before
    // comparing records.
    record.wRandomMinutesInterval = 33;
    ASSERT_EQ(trigger->SetTrigger(&record), S_OK);
    ASSERT_EQ(task->GetTriggerString(0, &text), S_OK);
    EXPECT_GT(wcslen(text), 0u);
    // The string was allocated for the caller, who has to free it.
    CoTaskMemFree(text);

    ASSERT_EQ(Save(task.Get()), S_OK);
    EXPECT_EQ(service->Find(L"Beta")->triggers.at(0).wRandomMinutesInterval, 33);
    HRESULT status = 0;
    // Being saved is not enough for Terminate: it fails until Run has succeeded, and the status
    // then changes from running to terminated.
    EXPECT_EQ(task->Terminate(), HRESULT(0x8004130B));
    EXPECT_EQ(task->Run(), S_OK);
    EXPECT_EQ(task->GetStatus(&status), S_OK);
    EXPECT_EQ(status, HRESULT(0x00041301));
    EXPECT_EQ(task->Terminate(), S_OK);
    EXPECT_EQ(task->GetStatus(&status), S_OK);
    EXPECT_EQ(status, HRESULT(0x00041306));
}

// A trigger object remembers a position, not a trigger. Days 1, 2 and 3 stand at indexes 0, 1 and
// 2; deleting index 0 moves days 2 and 3 to 0 and 1. The object for index 1 then reads day 3, and
// the one for index 2 finds nothing.
TEST_F(InMemoryServiceTest, TriggerObjectsAreBoundToAnIndex) {
    ComPtr<ITask> task = NewTask(L"Gamma");
    ComPtr<ITaskTrigger> triggers[3];
    for (WORD i = 0; i < 3; ++i) {
        WORD index = 0;
        ASSERT_EQ(task->CreateTrigger(&index, &triggers[i]), S_OK);
        TASK_TRIGGER record = qsm::support::DailyTrigger(2030, 1, WORD(i + 1), 8, 0);
        ASSERT_EQ(triggers[i]->SetTrigger(&record), S_OK);
    }
    ASSERT_EQ(task->DeleteTrigger(0), S_OK);
    TASK_TRIGGER read{};
    ASSERT_EQ(triggers[1]->GetTrigger(&read), S_OK);
    EXPECT_EQ(read.wBeginDay, 3);  // what used to be index 2
    EXPECT_EQ(triggers[2]->GetTrigger(&read), HRESULT(0x80041309));
}

// Names come in the order they were put, not sorted, and with ".job" added. An enumerator reads
// the store at the time of each Next, so a task added between two calls is still found.
TEST_F(InMemoryServiceTest, EnumerationIsLiveAndInStoreOrder) {
    for (const wchar_t* name : {L"c", L"a", L"b"}) service->Put(name, StoredTask{});
    ComPtr<IEnumWorkItems> items;
    ASSERT_EQ(scheduler->Enum(&items), S_OK);
    LPWSTR* names = nullptr;
    ULONG fetched = 0;
    ASSERT_EQ(items->Next(2, &names, &fetched), S_OK);
    ASSERT_EQ(fetched, 2u);
    EXPECT_STREQ(names[0], L"c.job");
    EXPECT_STREQ(names[1], L"a.job");
    // The caller frees each name and then the array that held them.
    for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(names[i]);
    CoTaskMemFree(names);

    // Counted from now, so the hook runs in the second Next of the test. That call finds b and the
    // new d, two of the five asked for, hence S_FALSE.
    service->Before(L"Next", 1, [&] { service->Put(L"d", StoredTask{}); });
    ASSERT_EQ(items->Next(5, &names, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_STREQ(names[1], L"d.job");
    for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(names[i]);
    CoTaskMemFree(names);
    // At the end the count is 0 and the array pointer is null, so there is nothing to free.
    EXPECT_EQ(items->Next(5, &names, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(names, nullptr);
}

TEST_F(InMemoryServiceTest, FailurePlanRecordAndCreation) {
    // Planned before the first Save: that one succeeds, the second fails, and the third succeeds
    // again because a plan is used once.
    service->Fail(L"Save", E_ACCESSDENIED, 2);
    ComPtr<ITask> task = NewTask(L"Delta");
    EXPECT_EQ(Save(task.Get()), S_OK);
    EXPECT_EQ(Save(task.Get()), E_ACCESSDENIED);
    EXPECT_EQ(Save(task.Get()), S_OK);
    service->Fail(L"QueryInterface(IPersistFile)", E_NOINTERFACE);
    EXPECT_EQ(Save(task.Get()), E_NOINTERFACE);
    // Four calls of the helper but three Saves: the refused Save counts, while the last attempt
    // stopped at QueryInterface.
    EXPECT_EQ(service->CountOf(L"Save"), 3);
    EXPECT_EQ(service->Calls().front().op, L"CoCreateInstance");
    // The scheduler's creation in SetUp is call 0, so creating the task is call 1, recorded with
    // its name.
    EXPECT_EQ(service->Calls().at(1).arg, L"Delta");

    service->FailCreation(E_OUTOFMEMORY);
    ComPtr<ITaskScheduler> other;
    // Connect returns the code as Marked makes it, not the bare one, and leaves the pointer null.
    EXPECT_EQ(qsm::taskservice::Connect(std::nullopt, other), qsm::Marked(E_OUTOFMEMORY));
    EXPECT_EQ(other, nullptr);
}

TEST(InMemoryServiceScopes, TheLatestLiveServiceAnswersWhateverOrderTheyEnd) {
    const ComApartment com;
    // Held by pointers, so that the older service can end first, which plain local variables would
    // not allow.
    auto first = std::make_unique<InMemoryService>();
    auto second = std::make_unique<InMemoryService>();
    first.reset();
    ComPtr<ITaskScheduler> scheduler;
    ASSERT_EQ(qsm::taskservice::Connect(std::nullopt, scheduler), S_OK);
    // Shows that the second service answered, and not merely that some scheduler was created.
    EXPECT_TRUE((*second)->Called(qsm::support::kCreateScheduler));
    scheduler.Reset();
    EXPECT_EQ((*second)->LiveReferences(), 0);
}

}  // namespace
