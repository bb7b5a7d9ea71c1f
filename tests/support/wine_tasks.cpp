/*
 * Gives each test one task in the real scheduler, with helpers to build, compare and print its
 * trigger records. SetUp names the task after the test, creates both schedulers and deletes a
 * leftover of that name. Store writes triggers through the platform, Open does so and then opens
 * the task through the JobScheduler, and Stored reads the saved triggers back for comparison.
 * TearDown expects to delete the task, so a test must have stored it and left it in place.
 */
#include "tests/support/wine_tasks.h"

#include <cstring>
#include <sstream>

#include "tests/support/error_object.h"

namespace schedtest {
namespace {

constexpr HRESULT kSharingViolation = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);

// The service reads job files right after they are written.
template <class Call>
HRESULT Retried(Call call) {
    // Tries up to eleven times with 100 ms between, about a second in all. A result other than a
    // sharing violation is returned at once.
    HRESULT hr = call();
    for (int i = 0; i < 10 && hr == kSharingViolation; ++i) {
        Sleep(100);
        hr = call();
    }
    return hr;
}

}  // namespace

// Fills the union member that belongs to the type, because a daily or weekly trigger needs an
// interval and the others need days and months. The twelve low bits in 0xFFF stand for the twelve
// months.
TASK_TRIGGER Record(TASK_TRIGGER_TYPE type, WORD hour, WORD minute) {
    TASK_TRIGGER r{};
    r.cbTriggerSize = sizeof(TASK_TRIGGER);
    r.wBeginYear = 2030;
    r.wBeginMonth = 6;
    r.wBeginDay = 15;
    r.wStartHour = hour;
    r.wStartMinute = minute;
    r.TriggerType = type;
    switch (type) {
    case TASK_TIME_TRIGGER_DAILY: r.Type.Daily.DaysInterval = 1; break;
    case TASK_TIME_TRIGGER_WEEKLY:
        r.Type.Weekly.WeeksInterval = 1;
        r.Type.Weekly.rgfDaysOfTheWeek = TASK_MONDAY | TASK_FRIDAY;
        break;
    case TASK_TIME_TRIGGER_MONTHLYDATE:
        r.Type.MonthlyDate.rgfDays = 1 | (1 << 19);  // days 1 and 20
        r.Type.MonthlyDate.rgfMonths = 0xFFF;
        break;
    case TASK_TIME_TRIGGER_MONTHLYDOW:
        r.Type.MonthlyDOW.wWhichWeek = TASK_FIRST_WEEK;
        r.Type.MonthlyDOW.rgfDaysOfTheWeek = TASK_MONDAY;
        r.Type.MonthlyDOW.rgfMonths = 0xFFF;
        break;
    // The remaining types take nothing from the union, which stays zero.
    default: break;
    }
    return r;
}

// Makes two records comparable byte by byte.
TASK_TRIGGER Normalized(const TASK_TRIGGER& record) {
    TASK_TRIGGER r = record;
    r.cbTriggerSize = sizeof(TASK_TRIGGER);
    r.Reserved1 = r.Reserved2 = r.wRandomMinutesInterval = 0;
    // Clears the whole union first and then copies back the member in use: a daily record keeps
    // DaysInterval, and whatever lay behind it becomes zero.
    std::memset(&r.Type, 0, sizeof r.Type);
    switch (record.TriggerType) {
    case TASK_TIME_TRIGGER_DAILY: r.Type.Daily = record.Type.Daily; break;
    case TASK_TIME_TRIGGER_WEEKLY: r.Type.Weekly = record.Type.Weekly; break;
    case TASK_TIME_TRIGGER_MONTHLYDATE: r.Type.MonthlyDate = record.Type.MonthlyDate; break;
    case TASK_TIME_TRIGGER_MONTHLYDOW: r.Type.MonthlyDOW = record.Type.MonthlyDOW; break;
    default: break;
    }
    return r;
}

// Prints the record as it is, not normalized, so a failure message also shows differences that
// Same ignores.
std::string Show(const TASK_TRIGGER& r) {
    std::ostringstream out;
    out << "type " << r.TriggerType << ", begin " << r.wBeginYear << "-" << r.wBeginMonth << "-"
        << r.wBeginDay << ", end " << r.wEndYear << "-" << r.wEndMonth << "-" << r.wEndDay
        << ", start " << r.wStartHour << ":" << r.wStartMinute << ", duration "
        << r.MinutesDuration << ", interval " << r.MinutesInterval << ", flags 0x" << std::hex
        << r.rgFlags << ", union";
    // Raw bytes, whatever the type, so that leftovers of another kind can be seen. They come out
    // in hexadecimal, since std::hex is still set from the flags.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r.Type);
    for (size_t i = 0; i < sizeof r.Type; ++i) out << " " << unsigned(bytes[i]);
    out << std::dec << ", random " << r.wRandomMinutesInterval;
    return out.str();
}

// Records that differ in their random delay, reserved fields or unused union bytes count as the
// same; a different type, date, time or flag does not.
bool Same(const TASK_TRIGGER& a, const TASK_TRIGGER& b) {
    const TASK_TRIGGER x = Normalized(a), y = Normalized(b);
    return std::memcmp(&x, &y, sizeof x) == 0;
}

std::wstring TakeError() { return TakeErrorDescription().value_or(L"(none)"); }

void WineTasks::SetUp() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info->name();
    // Widens the name character by character, which is right for ASCII test names.
    name = L"schedule_object_wine_tests_" + std::wstring(test.begin(), test.end());
    ASSERT_EQ(CoCreateInstance(CLSID_JobScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_IJobScheduler,
                               reinterpret_cast<void**>(scheduler.GetAddressOf())), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                               IID_ITaskScheduler, reinterpret_cast<void**>(platform.GetAddressOf())),
              S_OK);
    // The result is ignored, because normally there is no leftover to delete.
    Retried([&] { return platform->Delete(name.c_str()); });
}

void WineTasks::TearDown() {
    scheduler.Reset();
    // Still null if SetUp failed before creating it, as googletest runs TearDown even then.
    if (platform) {
        const HRESULT hr = Retried([&] { return platform->Delete(name.c_str()); });
        EXPECT_EQ(hr, S_OK) << "the test's task could not be deleted";
    }
    platform.Reset();
}

void WineTasks::Store(const std::vector<TASK_TRIGGER>& triggers) {
    ComPtr<ITask> task;
    // An existing task is opened and keeps its other properties; a new one is created if opening
    // fails. A test can therefore call Store again to replace the triggers.
    HRESULT hr = platform->Activate(name.c_str(), IID_ITask,
                                    reinterpret_cast<IUnknown**>(task.GetAddressOf()));
    if (FAILED(hr))
        hr = platform->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                   reinterpret_cast<IUnknown**>(task.GetAddressOf()));
    ASSERT_EQ(hr, S_OK);
    // Index 0 is deleted `count` times, because the remaining triggers move down after each
    // delete.
    WORD count = 0;
    ASSERT_EQ(task->GetTriggerCount(&count), S_OK);
    while (count--) ASSERT_EQ(task->DeleteTrigger(0), S_OK);
    // A copy for each trigger, since SetTrigger takes a pointer to a record that is not const.
    for (TASK_TRIGGER record : triggers) {
        WORD index = 0;
        ComPtr<ITaskTrigger> trigger;
        ASSERT_EQ(task->CreateTrigger(&index, &trigger), S_OK);
        ASSERT_EQ(trigger->SetTrigger(&record), S_OK) << Show(record);
    }
    ComPtr<IPersistFile> file;
    ASSERT_EQ(task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.GetAddressOf())), S_OK);
    ASSERT_EQ(Retried([&] { return file->Save(nullptr, TRUE); }), S_OK);
}

std::vector<TASK_TRIGGER> WineTasks::Stored() {
    std::vector<TASK_TRIGGER> records;
    ComPtr<ITask> task;
    const HRESULT hr = platform->Activate(name.c_str(), IID_ITask,
                                          reinterpret_cast<IUnknown**>(task.GetAddressOf()));
    // EXPECT and an explicit return, because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(hr, S_OK) << "the stored task cannot be opened";
    if (FAILED(hr)) return records;
    WORD count = 0;
    task->GetTriggerCount(&count);
    for (WORD i = 0; i < count; ++i) {
        ComPtr<ITaskTrigger> trigger;
        TASK_TRIGGER record{};
        if (SUCCEEDED(task->GetTrigger(i, &trigger))) trigger->GetTrigger(&record);
        // A trigger that cannot be read is added as an all-zero record, so the result still has
        // one element per trigger.
        records.push_back(record);
    }
    return records;
}

ComPtr<IJob> WineTasks::Open(const std::vector<TASK_TRIGGER>& triggers) {
    // A failed ASSERT in Store ends Store alone; Open goes on and may report EditTask as a second
    // failure.
    Store(triggers);
    ComPtr<IJob> job;
    qsm::Bstr task(name);
    EXPECT_EQ(scheduler->EditTask(task.get(), &job), S_OK);
    return job;
}

ComPtr<ISchedule> WineTasks::ScheduleOf(IJob* job, LONG index) {
    ComPtr<ISchedule> schedule;
    EXPECT_EQ(job->get_Schedule(index, &schedule), S_OK) << "schedule " << index;
    return schedule;
}

// Gives -1, which no real count can be, when the count does not come back as VT_I4.
LONG WineTasks::Count(IJob* job) {
    qsm::Variant count, list;
    EXPECT_TRUE(SUCCEEDED(job->GetSchedules(count.get(), list.get())));
    return V_VT(count.get()) == VT_I4 ? V_I4(count.get()) : -1;
}

}  // namespace schedtest
