// Tasks a test stores straight through Wine's real Task Scheduler under names of its own,
// removed after the test, each running the waiting program beside the test program; the
// JobScheduler of the registered module to work on them; and the texts of a list it hands out.
#pragma once
#include <windows.h>
#include <mstask.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/stored_tasks.h"

// The elements of an array of VT_BSTR variants.
// The list's elements as texts, "<not a text>" for any other element; checks nothing.
inline std::vector<std::wstring> ElementTexts(const VARIANT& list) {
    std::vector<std::wstring> texts;
    if (V_VT(&list) != (VT_ARRAY | VT_VARIANT) || !V_ARRAY(&list)) return texts;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(V_ARRAY(&list), 1, &low);
    SafeArrayGetUBound(V_ARRAY(&list), 1, &high);
    for (LONG i = low; i <= high; ++i) {
        qsm::Variant element;
        SafeArrayGetElement(V_ARRAY(&list), &i, element.get());
        texts.push_back(V_VT(element.get()) == VT_BSTR ? qsm::TextOf(V_BSTR(element.get()))
                                                       : L"<not a text>");
    }
    return texts;
}

// The same, for a list that must be an array of texts from element 0.
inline std::vector<std::wstring> Texts(const VARIANT& list) {
    EXPECT_EQ(V_VT(&list), VT_ARRAY | VT_VARIANT);
    if (V_VT(&list) == (VT_ARRAY | VT_VARIANT) && V_ARRAY(&list)) {
        LONG low = -1;
        SafeArrayGetLBound(V_ARRAY(&list), 1, &low);
        EXPECT_EQ(low, 0);
    }
    std::vector<std::wstring> texts = ElementTexts(list);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_NE(texts[i], L"<not a text>") << "element " << i;
    return texts;
}

class PlatformTasks : public ComTest {
protected:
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
    // and the waiting program with its folder as working folder. The programs that start tasks
    // have the waiting program built beside them (tests/scheduler/waiter.cpp).
    void Store(const std::wstring& name, bool trigger = true) {
        Microsoft::WRL::ComPtr<ITask> task;
        ASSERT_EQ(platform->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                        reinterpret_cast<IUnknown**>(task.GetAddressOf())), S_OK);
        const std::wstring waiter = OwnFolder() + L"\\control_waiter.exe";
        ASSERT_EQ(task->SetApplicationName(waiter.c_str()), S_OK);
        ASSERT_EQ(task->SetWorkingDirectory(OwnFolder().c_str()), S_OK);
        ASSERT_EQ(task->SetParameters(L"control_waiter"), S_OK);  // the program's argv[0]
        if (trigger) {
            Microsoft::WRL::ComPtr<ITaskTrigger> t;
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
        Microsoft::WRL::ComPtr<IPersistFile> file;
        ASSERT_EQ(task.As(&file), S_OK);
        ASSERT_EQ(file->Save(nullptr, TRUE), S_OK);
    }

    // The folder of the test program.
    static std::wstring OwnFolder() {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        const std::wstring program(path);
        return program.substr(0, program.find_last_of(L'\\'));
    }

    std::vector<std::wstring> created;
    Microsoft::WRL::ComPtr<IJobScheduler> scheduler;
    Microsoft::WRL::ComPtr<ITaskScheduler> platform;
};
