// GetTasks, DeleteTask, StartTask, StopTask and GetPermissions against Wine's real Task
// Scheduler, through the registered module. Expected values come from the platform's own view.
#include <windows.h>
#include <aclapi.h>
#include <mstask.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "server/owners.h"
#include "tests/support/error_object.h"
#include "tests/support/stored_tasks.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;

namespace {

constexpr HRESULT kRunning = HRESULT(0x00041301);
constexpr HRESULT kTerminated = HRESULT(0x00041306);

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return Folder(path);
}

// The elements of an array of VT_BSTR variants.
std::vector<std::wstring> Texts(const VARIANT& list) {
    std::vector<std::wstring> texts;
    EXPECT_EQ(V_VT(&list), VT_ARRAY | VT_VARIANT);
    if (V_VT(&list) != (VT_ARRAY | VT_VARIANT) || !V_ARRAY(&list)) return texts;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(V_ARRAY(&list), 1, &low);
    SafeArrayGetUBound(V_ARRAY(&list), 1, &high);
    EXPECT_EQ(low, 0);
    for (LONG i = low; i <= high; ++i) {
        qsm::Variant element;
        SafeArrayGetElement(V_ARRAY(&list), &i, element.get());
        EXPECT_EQ(V_VT(element.get()), VT_BSTR) << "element " << i;
        texts.push_back(V_VT(element.get()) == VT_BSTR ? qsm::TextOf(V_BSTR(element.get()))
                                                       : L"<not a text>");
    }
    return texts;
}

class ControlOnWine : public testing::Test {
protected:
    static void SetUpTestSuite() { CoInitialize(nullptr); }
    static void TearDownTestSuite() { CoUninitialize(); }
    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_JobScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IJobScheduler,
                                   reinterpret_cast<void**>(scheduler.GetAddressOf())), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskScheduler,
                                   reinterpret_cast<void**>(platform.GetAddressOf())), S_OK);
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override {
        for (const auto& name : created) DeleteStoredTask(platform.Get(), name.c_str());
    }

    // A task name of this program's own, free when it is handed out.
    std::wstring Name(const wchar_t* what) {
        created.push_back(std::wstring(L"control_wine_") + what);
        DeleteStoredTask(platform.Get(), created.back().c_str());
        return created.back();
    }

    // Stores a task through the platform: a one-time trigger in 2035 unless `trigger` is false,
    // and the waiting program with its folder as working folder.
    void Store(const std::wstring& name, bool trigger = true) {
        ComPtr<ITask> task;
        ASSERT_EQ(platform->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                        reinterpret_cast<IUnknown**>(task.GetAddressOf())), S_OK);
        const std::wstring waiter = OwnFolder() + L"\\control_waiter.exe";
        ASSERT_EQ(task->SetApplicationName(waiter.c_str()), S_OK);
        ASSERT_EQ(task->SetWorkingDirectory(OwnFolder().c_str()), S_OK);
        ASSERT_EQ(task->SetParameters(L"control_waiter"), S_OK);  // the program's argv[0]
        if (trigger) {
            ComPtr<ITaskTrigger> t;
            WORD index = 0;
            ASSERT_EQ(task->CreateTrigger(&index, &t), S_OK);
            TASK_TRIGGER record{};
            record.cbTriggerSize = sizeof(record);
            record.wBeginYear = 2035;
            record.wBeginMonth = 1;
            record.wBeginDay = 1;
            record.wStartHour = 10;
            record.TriggerType = TASK_TIME_TRIGGER_ONCE;
            ASSERT_EQ(t->SetTrigger(&record), S_OK);
        }
        ComPtr<IPersistFile> file;
        ASSERT_EQ(task.As(&file), S_OK);
        ASSERT_EQ(file->Save(nullptr, TRUE), S_OK);
    }

    bool Exists(const std::wstring& name) {
        ComPtr<ITask> task;
        return SUCCEEDED(platform->Activate(name.c_str(), IID_ITask,
                                            reinterpret_cast<IUnknown**>(task.GetAddressOf())));
    }

    HRESULT Status(const std::wstring& name) {
        ComPtr<ITask> task;
        HRESULT status = E_FAIL;
        if (SUCCEEDED(platform->Activate(name.c_str(), IID_ITask,
                                         reinterpret_cast<IUnknown**>(task.GetAddressOf()))))
            task->GetStatus(&status);
        return status;
    }

    // Polls the status every 50 ms, `polls` times at most, until `done` holds; the last status.
    template <class Done>
    HRESULT WaitForStatus(const std::wstring& name, Done done, int polls = 200) {
        HRESULT status = Status(name);
        for (int i = 0; i < polls && !done(status); ++i) {
            Sleep(50);
            status = Status(name);
        }
        return status;
    }

    // The platform's enumeration, each batch of 1000 reversed: what GetTasks should give.
    std::vector<std::wstring> PlatformListReversed() {
        std::vector<std::wstring> all;
        ComPtr<IEnumWorkItems> items;
        EXPECT_EQ(platform->Enum(&items), S_OK);
        if (!items) return all;
        for (;;) {
            LPWSTR* names = nullptr;
            ULONG fetched = 0;
            const HRESULT hr = items->Next(1000, &names, &fetched);
            std::vector<std::wstring> batch;
            for (ULONG i = 0; i < fetched && names; ++i) {
                batch.push_back(names[i]);
                CoTaskMemFree(names[i]);
            }
            CoTaskMemFree(names);
            all.insert(all.end(), batch.rbegin(), batch.rend());
            if (FAILED(hr) || fetched == 0) break;
        }
        return all;
    }

    // GetTasks compared with the platform's list; repeated a few times, since other test
    // programs may add or remove their tasks in the same store meanwhile.
    void ExpectTasksAsThePlatformListsThem(std::vector<std::wstring>& got) {
        std::vector<std::wstring> expected;
        for (int attempt = 0; attempt < 5; ++attempt) {
            qsm::Variant count, list;
            ASSERT_EQ(scheduler->GetTasks(count.get(), list.get()), S_OK);
            ASSERT_EQ(V_VT(count.get()), VT_I4);
            got = Texts(*list.get());
            EXPECT_EQ(V_I4(count.get()), LONG(got.size()));
            expected = PlatformListReversed();
            if (got == expected) return;
            Sleep(200);
        }
        EXPECT_EQ(got, expected);
    }

    std::vector<std::wstring> created;
    ComPtr<IJobScheduler> scheduler;
    ComPtr<ITaskScheduler> platform;
};

TEST_F(ControlOnWine, GetTasksGivesThePlatformEnumerationReversedWithExtensions) {
    const std::wstring b = Name(L"list_b"), a = Name(L"list_A"), c = Name(L"list_c");
    std::vector<std::wstring> got;
    ExpectTasksAsThePlatformListsThem(got);
    for (const auto& name : {a, b, c})
        EXPECT_EQ(std::count(got.begin(), got.end(), name + L".job"), 0) << "left over: " << name;

    Store(b);
    Store(a);
    Store(c);
    ExpectTasksAsThePlatformListsThem(got);
    std::vector<std::wstring> mine;
    for (const auto& name : got)
        if (name.rfind(L"control_wine_list_", 0) == 0) mine.push_back(name);
    // The platform sorts without regard to case; the list holds that order reversed.
    EXPECT_EQ(mine, (std::vector<std::wstring>{c + L".job", b + L".job", a + L".job"}));
}

TEST_F(ControlOnWine, DeleteTaskRemovesAStoredTaskAndReportsAMissingOne) {
    const std::wstring name = Name(L"delete");
    Store(name);
    // The current task stays as it was, even when it is the deleted one.
    ComPtr<IJob> job;
    ASSERT_EQ(scheduler->EditTask(Bstr(name.c_str()).get(), &job), S_OK);

    LONG ok = -1;
    EXPECT_EQ(scheduler->DeleteTask(Bstr(name.c_str()).get(), &ok), S_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_FALSE(Exists(name));

    ok = -1;
    EXPECT_EQ(scheduler->DeleteTask(Bstr(name.c_str()).get(), &ok), HRESULT(0x80070002));
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ErrorDescription(), PlatformText(0x80070002));

    EXPECT_EQ(scheduler->SaveTask(), S_OK);  // saves the current task again
    EXPECT_TRUE(Exists(name));
}

TEST_F(ControlOnWine, StartTaskRunsTheProgramAndStopTaskEndsIt) {
    const std::wstring name = Name(L"run");
    Store(name);
    LONG ok = -1;
    // Not running: nothing to end, and that is success.
    EXPECT_EQ(scheduler->StopTask(Bstr(name.c_str()).get(), &ok), S_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_NE(Status(name), kRunning);

    // Wine's service sometimes misses a run request made within a second or so of storing the
    // task while it catches up with other changes in the Tasks folder: Run succeeds and
    // nothing starts. A later request is seen.
    // A pause first makes a missed request rare; a request is repeated only after a long wait,
    // because a busy service may still honour a request it seemed to miss.
    Sleep(1500);
    HRESULT status = E_FAIL;
    int requests = 0;
    for (; requests < 4 && status != kRunning; ++requests) {
        ok = -1;
        ASSERT_EQ(scheduler->StartTask(Bstr(name.c_str()).get(), &ok), S_OK);
        EXPECT_EQ(ok, 1);
        status = WaitForStatus(name, [](HRESULT s) { return s == kRunning; }, 200);
        if (status != kRunning) printf("start request %d not seen by the service\n", requests + 1);
    }
    ASSERT_EQ(status, kRunning);

    // A request seen late leaves one more instance running; each StopTask ends the instance
    // the task records.
    for (int attempt = 0; attempt < requests + 1 && status == kRunning; ++attempt) {
        ok = -1;
        EXPECT_EQ(scheduler->StopTask(Bstr(name.c_str()).get(), &ok), S_OK);
        EXPECT_EQ(ok, 1);
        status = WaitForStatus(name, [](HRESULT s) { return s != kRunning; }, 100);
    }
    EXPECT_EQ(status, kTerminated);
}

TEST_F(ControlOnWine, StartTaskTheServiceRefusesGivesItsOwnCode) {
    const std::wstring name = Name(L"notrigger");
    Store(name, false);  // without a trigger the platform will not run it
    LONG ok = -1;
    EXPECT_EQ(scheduler->StartTask(Bstr(name.c_str()).get(), &ok), HRESULT(0x80040005));
    EXPECT_EQ(ok, 0);
    EXPECT_NE(Status(name), kRunning);
}

TEST_F(ControlOnWine, StartAndStopOfAMissingTaskGiveThePlatformCode) {
    const std::wstring name = Name(L"missing");
    LONG ok = -1;
    EXPECT_EQ(scheduler->StartTask(Bstr(name.c_str()).get(), &ok), HRESULT(0x80070002));
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ErrorDescription(), PlatformText(0x80070002));
    ok = -1;
    EXPECT_EQ(scheduler->StopTask(Bstr(name.c_str()).get(), &ok), HRESULT(0x80070002));
    EXPECT_EQ(ok, 0);
}

TEST_F(ControlOnWine, NullOutParametersAreRefused) {
    qsm::Variant one;
    EXPECT_EQ(scheduler->GetTasks(nullptr, one.get()), E_POINTER);
    EXPECT_EQ(scheduler->GetTasks(one.get(), nullptr), E_POINTER);
    const Bstr name(L"control_wine_null");
    EXPECT_EQ(scheduler->DeleteTask(name.get(), nullptr), E_POINTER);
    EXPECT_EQ(scheduler->StartTask(name.get(), nullptr), E_POINTER);
    EXPECT_EQ(scheduler->StopTask(name.get(), nullptr), E_POINTER);
}

// The platform's own view of a job file's list: account names from LookupAccountSidW.
std::vector<std::wstring> PlatformPermissions(const std::wstring& path) {
    std::vector<std::wstring> texts;
    PACL acl = nullptr;
    qsm::LocalMem<PSECURITY_DESCRIPTOR> descriptor;
    EXPECT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &acl, nullptr, descriptor.put()),
              DWORD(ERROR_SUCCESS));
    if (!acl) return {L"Everyone - FullControl"};
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        EXPECT_TRUE(GetAce(acl, i, reinterpret_cast<void**>(&ace)));
        wchar_t name[512] = {}, domain[512] = {};
        DWORD nameSize = 512, domainSize = 512;
        SID_NAME_USE use;
        EXPECT_TRUE(LookupAccountSidW(nullptr, &ace->SidStart, name, &nameSize, domain,
                                      &domainSize, &use));
        const std::wstring user = domain[0] ? std::wstring(domain) + L"\\" + name : name;
        // The masks Wine gives job files.
        std::wstring right;
        if (ace->Mask == 0x001F01FF && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE)
            right = L"Full Control";
        else if (ace->Mask == 0x001200A9) right = L"Read";
        else ADD_FAILURE() << "a mask this test does not know: " << std::hex << ace->Mask;
        texts.push_back(user + L" - " + right);
    }
    return texts;
}

TEST_F(ControlOnWine, GetPermissionsGivesOneTextPerEntryOfTheJobFile) {
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring folder = std::wstring(windows) + L"\\Tasks\\";
    // The longest name a task can be stored under counts too: its path has 259 characters.
    const std::wstring longest = L"permissions_" + std::wstring(MAX_PATH - 1 - folder.size() - 4 - 25, L'p');
    for (const std::wstring& name : {Name(longest.c_str()), Name(L"permissions")}) {
        Store(name);
        ComPtr<IJob> job;
        ASSERT_EQ(scheduler->EditTask(Bstr(name.c_str()).get(), &job), S_OK);
        qsm::Variant count, list;
        ASSERT_EQ(job->GetPermissions(count.get(), list.get()), S_OK) << name.size() << " characters";
        const auto expected = PlatformPermissions(folder + name + L".job");
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(V_VT(count.get()), VT_I4);
        EXPECT_EQ(V_I4(count.get()), LONG(expected.size()));
        EXPECT_EQ(Texts(*list.get()), expected);
    }

    const std::wstring name = created.back();
    ComPtr<IJob> job;
    ASSERT_EQ(scheduler->EditTask(Bstr(name.c_str()).get(), &job), S_OK);
    qsm::Variant count, list;

    // The file gone (the Job still holds its task): the system's text for code 2.
    ASSERT_EQ(DeleteStoredTask(platform.Get(), name.c_str()), S_OK);
    EXPECT_EQ(job->GetPermissions(count.put(), list.put()), HRESULT(0x80040002));
    EXPECT_EQ(ErrorDescription(), PlatformText(2));
    EXPECT_EQ(V_VT(count.get()), VT_I4);
    EXPECT_EQ(V_I4(count.get()), 0);
    EXPECT_EQ(V_VT(list.get()), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(V_ARRAY(list.get()), nullptr);
}

TEST_F(ControlOnWine, GetPermissionsRefusesANameWithAColonThatWineStores) {
    // Wine keeps "a:b" as a plain file; elsewhere the path would name a stream of the file
    // "a", so the name is refused rather than read.
    const std::wstring name = Name(L"colon:x");
    Store(name);
    ComPtr<IJob> job;
    ASSERT_EQ(scheduler->EditTask(Bstr(name.c_str()).get(), &job), S_OK);
    qsm::Variant count, list;
    EXPECT_EQ(job->GetPermissions(count.get(), list.get()), E_INVALIDARG);
    EXPECT_EQ(ErrorDescription(), PlatformText(DWORD(E_INVALIDARG)));
    EXPECT_EQ(V_I4(count.get()), 0);
}

}  // namespace
