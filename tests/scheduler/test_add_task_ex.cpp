// AddTaskEx through the registered module against the platform's own Task Scheduler; what it
// stored is read back through the platform.
#include <windows.h>
#include <oleauto.h>
#include <mstask.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstring>
#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "server/failure.h"
#include "server/owners.h"
#include "taskservice/task_service.h"
#include "tests/support/com_test.h"
#include "tests/support/error_object.h"

namespace {

using Microsoft::WRL::ComPtr;
using qsm::Bstr;

constexpr wchar_t kPrefix[] = L"schedule_text_addtaskex_";
constexpr wchar_t kProgram[] = L"C:\\qsmtest\\nightly_backup.cmd";

class AddTaskExTest : public ComTest {
protected:

    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_JobScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IJobScheduler, reinterpret_cast<void**>(jobs.GetAddressOf())),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskScheduler, reinterpret_cast<void**>(platform.GetAddressOf())),
                  S_OK);
    }
    void TearDown() override {
        for (const auto& name : names) qsm::taskservice::DeleteTask(platform.Get(), name.c_str());
    }

    // A task name of this program; deleted at the end of the test.
    std::wstring Name(const wchar_t* suffix) {
        names.push_back(std::wstring(kPrefix) + suffix);
        return names.back();
    }

    HRESULT Add(const std::wstring& name, long runType, const wchar_t* time, const wchar_t* date,
                const wchar_t* end, long periodicity, const wchar_t* parameters = nullptr,
                const wchar_t* program = kProgram) {
        Bstr n(name), p(program), params(parameters), t(time), d(date), e(end);
        return jobs->AddTaskEx(n.get(), p.get(), params.get(), nullptr, nullptr,
                               TaskRunType(runType), t.get(), d.get(), e.get(),
                               TaskPeriodicity(periodicity));
    }

    ComPtr<ITask> Open(const std::wstring& name, HRESULT* hr = nullptr) {
        ComPtr<ITask> task;
        HRESULT r = platform->Activate(name.c_str(), IID_ITask,
                                       reinterpret_cast<IUnknown**>(task.GetAddressOf()));
        if (hr) *hr = r;
        return task;
    }

    // The stored task's only trigger, zeroed before the platform fills it.
    TASK_TRIGGER StoredTrigger(const std::wstring& name) {
        TASK_TRIGGER record;
        std::memset(&record, 0xCD, sizeof record);
        ComPtr<ITask> task = Open(name);
        EXPECT_TRUE(task) << "task " << name << " was not stored";
        if (!task) return record;
        WORD count = 0;
        EXPECT_EQ(task->GetTriggerCount(&count), S_OK);
        EXPECT_EQ(count, 1) << "one trigger";
        ComPtr<ITaskTrigger> trigger;
        EXPECT_EQ(task->GetTrigger(0, &trigger), S_OK);
        std::memset(&record, 0, sizeof record);
        if (trigger) {
            EXPECT_EQ(trigger->GetTrigger(&record), S_OK);
        }
        return record;
    }

    // The stored tasks whose names start with `start`, one per line.
    std::wstring StoredNamesStartingWith(const std::wstring& start) {
        ComPtr<IEnumWorkItems> items;
        EXPECT_EQ(platform->Enum(&items), S_OK);
        std::wstring found;
        qsm::taskservice::NameBatch batch;
        while (items && SUCCEEDED(batch.Next(items.Get(), qsm::taskservice::kBatchSize)) && batch.Count() > 0)
            for (ULONG i = 0; i < batch.Count(); ++i)
                if (std::wstring(batch.Name(i)).rfind(start, 0) == 0) found += std::wstring(batch.Name(i)) + L"\n";
        return found;
    }

    static std::wstring ErrorText() { return TakeErrorDescription().value_or(L"(no error object)"); }

    ComPtr<IJobScheduler> jobs;
    ComPtr<ITaskScheduler> platform;
    std::vector<std::wstring> names;
};

TEST_F(AddTaskExTest, EveryRunTypeStoresItsTrigger) {
    struct {
        const wchar_t* suffix;
        long runType;
        TASK_TRIGGER_TYPE kind;
        WORD w0, w1, w2;  // the union as three 16-bit words
    } cases[] = {
        {L"daily", RUN_DAILY, TASK_TIME_TRIGGER_DAILY, 1, 0, 0},
        {L"weekly", RUN_WEEKLY, TASK_TIME_TRIGGER_WEEKLY, 1, TASK_MONDAY, 0},
        {L"monthlydate", RUN_MONTHLYDATE, TASK_TIME_TRIGGER_MONTHLYDATE, 0x1, 0, TASK_JANUARY},
        {L"monthlydow", RUN_MONTHLYDOW, TASK_TIME_TRIGGER_MONTHLYDOW, TASK_FIRST_WEEK, TASK_MONDAY,
         TASK_JANUARY},
        {L"once", RUN_ONCE, TASK_TIME_TRIGGER_ONCE, 0, 0, 0},
        {L"systemstart", RUN_AT_SYSTEMSTART, TASK_EVENT_TRIGGER_AT_SYSTEMSTART, 0, 0, 0},
        {L"logon", RUN_AT_LOGON, TASK_EVENT_TRIGGER_AT_LOGON, 0, 0, 0},
        {L"idle", RUN_ON_IDLE, TASK_EVENT_TRIGGER_ON_IDLE, 0, 0, 0},
        {L"eight", 8, TASK_TIME_TRIGGER_ONCE, 0, 0, 0},
        {L"minusone", -1, TASK_TIME_TRIGGER_ONCE, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::wstring name = Name(c.suffix);
        ASSERT_EQ(Add(name, c.runType, L"10:30", L"1/2/2035", L"12/31/2036", 2, L"-x all"), S_OK)
            << c.suffix << ": " << ErrorText();
        const TASK_TRIGGER t = StoredTrigger(name);
        WORD words[3];
        std::memcpy(words, &t.Type, sizeof words);
        EXPECT_EQ(t.TriggerType, c.kind) << c.suffix;
        EXPECT_EQ(words[0], c.w0) << c.suffix;
        EXPECT_EQ(words[1], c.w1) << c.suffix;
        EXPECT_EQ(words[2], c.w2) << c.suffix;
        EXPECT_EQ(t.cbTriggerSize, 48) << c.suffix;
        EXPECT_EQ(t.wBeginYear, 2035) << c.suffix;
        EXPECT_EQ(t.wBeginMonth, 1) << c.suffix;
        EXPECT_EQ(t.wBeginDay, 2) << c.suffix;
        EXPECT_EQ(t.wStartHour, 10) << c.suffix;
        EXPECT_EQ(t.wStartMinute, 30) << c.suffix;
        EXPECT_EQ(t.wEndYear, 2036) << c.suffix;
        EXPECT_EQ(t.wEndMonth, 12) << c.suffix;
        EXPECT_EQ(t.wEndDay, 31) << c.suffix;
        EXPECT_EQ(t.rgFlags, DWORD(TASK_TRIGGER_FLAG_HAS_END_DATE)) << c.suffix;
        EXPECT_EQ(t.MinutesInterval, 60u) << c.suffix;
        EXPECT_EQ(t.MinutesDuration, 120u) << c.suffix;
    }
    ComPtr<ITask> task = Open(names[0]);
    ASSERT_TRUE(task);
    qsm::CoTaskMem<LPWSTR> program, parameters;
    ASSERT_EQ(task->GetApplicationName(program.put()), S_OK);
    ASSERT_EQ(task->GetParameters(parameters.put()), S_OK);
    EXPECT_STREQ(program.get(), kProgram);
    EXPECT_STREQ(parameters.get(), L"-x all");
}

TEST_F(AddTaskExTest, OmittedTextsStartNowWithoutEndOrRepetition) {
    const std::wstring name = Name(L"defaults");
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    ASSERT_EQ(Add(name, RUN_DAILY, nullptr, nullptr, nullptr, NON_PERIODIC), S_OK) << ErrorText();
    GetLocalTime(&after);
    const TASK_TRIGGER t = StoredTrigger(name);
    auto matches = [&](const SYSTEMTIME& s) {
        return t.wBeginYear == s.wYear && t.wBeginMonth == s.wMonth && t.wBeginDay == s.wDay &&
               t.wStartHour == s.wHour && t.wStartMinute == s.wMinute;
    };
    EXPECT_TRUE(matches(before) || matches(after))
        << "start " << t.wBeginYear << "-" << t.wBeginMonth << "-" << t.wBeginDay << " "
        << t.wStartHour << ":" << t.wStartMinute;
    EXPECT_EQ(t.TriggerType, TASK_TIME_TRIGGER_DAILY);
    EXPECT_EQ(t.Type.Daily.DaysInterval, 1);
    EXPECT_EQ(t.rgFlags, 0u);
    EXPECT_EQ(t.wEndYear, 0);
    EXPECT_EQ(t.MinutesInterval, 0u);
    EXPECT_EQ(t.MinutesDuration, 0u);
}

// A rejected text, or a record the platform refuses, leaves nothing in the store.
TEST_F(AddTaskExTest, RefusedTextOrRecordStoresNoTask) {
    struct {
        const wchar_t* suffix;
        const wchar_t *time, *date, *end;
    } cases[] = {
        {L"badtime", L"25:00", L"1/2/2035", nullptr},
        {L"baddate", L"10:30", L"13/1/2035", nullptr},
        {L"badend", L"10:30", L"1/2/2035", L"1/2/999"},
        {L"hour24", L"24:00", L"1/2/2035", nullptr},  // passes the text check; the platform refuses
    };
    for (const auto& c : cases) {
        const std::wstring name = Name(c.suffix);
        EXPECT_EQ(Add(name, RUN_WEEKLY, c.time, c.date, c.end, PERIODIC), E_INVALIDARG) << c.suffix;
        EXPECT_NE(ErrorText(), L"") << c.suffix << ": the system text of E_INVALIDARG";
        HRESULT hr = S_OK;
        EXPECT_FALSE(Open(name, &hr)) << c.suffix;
        EXPECT_EQ(hr, HRESULT(0x80070002)) << c.suffix;
    }
}

// A name that the platform cannot store as a job file fails where any save fails: access
// denied, and nothing in the store.
TEST_F(AddTaskExTest, ANameThePlatformCannotStoreFailsAsItsSave) {
    for (const wchar_t* character : {L"*", L"?", L"\"", L"<", L">", L"|", L"\x01", L"\x1F"}) {
        const std::wstring name = Name((std::wstring(L"unstorable") + character + L"x").c_str());
        EXPECT_EQ(Add(name, RUN_DAILY, L"10:30", L"1/2/2035", nullptr, NON_PERIODIC), E_ACCESSDENIED)
            << "character " << int(character[0]);
        const std::string denied = qsm::FormatSystemMessage(DWORD(E_ACCESSDENIED));
        EXPECT_EQ(ErrorText(), std::wstring(denied.begin(), denied.end())) << "character " << int(character[0]);
    }
    EXPECT_EQ(StoredNamesStartingWith(std::wstring(kPrefix) + L"unstorable"), L"");
}

TEST_F(AddTaskExTest, NameInUseLeavesTheFirstTaskAlone) {
    const std::wstring name = Name(L"duplicate");
    ASSERT_EQ(Add(name, RUN_MONTHLYDATE, L"8:15", L"3/4/2035", nullptr, NON_PERIODIC, L"first"), S_OK);
    EXPECT_EQ(Add(name, RUN_ON_IDLE, L"9:00", L"5/6/2036", nullptr, PERIODIC, L"second",
                  L"C:\\qsmtest\\other.cmd"),
              HRESULT(0x80070050));
    EXPECT_NE(ErrorText(), L"");

    ComPtr<ITask> task = Open(name);
    ASSERT_TRUE(task);
    qsm::CoTaskMem<LPWSTR> program, parameters;
    ASSERT_EQ(task->GetApplicationName(program.put()), S_OK);
    ASSERT_EQ(task->GetParameters(parameters.put()), S_OK);
    EXPECT_STREQ(program.get(), kProgram);
    EXPECT_STREQ(parameters.get(), L"first");
    const TASK_TRIGGER t = StoredTrigger(name);
    EXPECT_EQ(t.TriggerType, TASK_TIME_TRIGGER_MONTHLYDATE);
    EXPECT_EQ(t.wStartHour, 8);
    EXPECT_EQ(t.wBeginYear, 2035);
}

}  // namespace
