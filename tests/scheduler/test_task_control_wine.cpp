// GetTasks, DeleteTask, StartTask and StopTask against Wine's real Task Scheduler, through the
// registered module. Expected values come from the platform's own view.
#include <windows.h>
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
#include "tests/support/platform_tasks.h"
#include "tests/support/stored_tasks.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;

namespace {

constexpr HRESULT kRunning = HRESULT(0x00041301);
constexpr HRESULT kTerminated = HRESULT(0x00041306);

class ControlOnWine : public PlatformTasks {
protected:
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
    // A store that changes between GetTasks' two passes gives a list that is neither the
    // one before nor the one after; only the last attempt's list is checked element by element.
    void ExpectTasksAsThePlatformListsThem(std::vector<std::wstring>& got) {
        std::vector<std::wstring> expected;
        for (int attempt = 0;; ++attempt) {
            qsm::Variant count, list;
            ASSERT_EQ(scheduler->GetTasks(count.get(), list.get()), S_OK);
            ASSERT_EQ(V_VT(count.get()), VT_I4);
            const bool last = attempt == 4;
            got = last ? Texts(*list.get()) : ElementTexts(*list.get());
            expected = PlatformListReversed();
            if (last || (got == expected && V_I4(count.get()) == LONG(got.size()))) {
                EXPECT_EQ(V_I4(count.get()), LONG(got.size()));
                EXPECT_EQ(got, expected);
                return;
            }
            Sleep(200);
        }
    }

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
}  // namespace
