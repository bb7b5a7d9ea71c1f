// The Schedule's text getters when the text cannot be made at all: every heap allocation fails
// from the moment the trigger has been read. The getter still answers S_OK and the output
// holds no string; nothing is thrown across the interface.
#include <windows.h>
#include <mstask.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstring>
#include <functional>
#include <string>

#include "job/job.h"
#include "schedule/text.h"
#include "schedule/trigger_build.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/in_memory_service.h"
#include "tests/support/no_memory.h"

namespace {

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::Variant;

constexpr wchar_t kTask[] = L"schedule_no_memory";

// Texts long enough to need the heap: "10:30 AM", "12/31/2031", "MONDAY | FRIDAY", "JANUARY | JULY".
std::vector<TASK_TRIGGER> Triggers() {
    TASK_TRIGGER daily = qsm::support::DailyTrigger(2031, 3, 14, 10, 30);
    daily.wEndYear = 2031;
    daily.wEndMonth = 12;
    daily.wEndDay = 31;
    daily.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE;
    TASK_TRIGGER weekly = daily;
    weekly.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
    weekly.Type.Weekly.WeeksInterval = 1;
    weekly.Type.Weekly.rgfDaysOfTheWeek = TASK_MONDAY | TASK_FRIDAY;
    TASK_TRIGGER monthlyDate = daily;
    monthlyDate.TriggerType = TASK_TIME_TRIGGER_MONTHLYDATE;
    monthlyDate.Type.MonthlyDate.rgfDays = 1 << 14;
    monthlyDate.Type.MonthlyDate.rgfMonths = TASK_JANUARY | TASK_JULY;
    TASK_TRIGGER monthlyDow = daily;
    monthlyDow.TriggerType = TASK_TIME_TRIGGER_MONTHLYDOW;
    monthlyDow.Type.MonthlyDOW.wWhichWeek = TASK_LAST_WEEK;
    monthlyDow.Type.MonthlyDOW.rgfDaysOfTheWeek = TASK_FRIDAY;
    monthlyDow.Type.MonthlyDOW.rgfMonths = TASK_JANUARY | TASK_JULY;
    return {daily, weekly, monthlyDate, monthlyDow};
}

struct Getter {
    const char* name;
    LONG schedule;  // 1-based, in Triggers()
    // Calls the getter; gives its result and whether its text output holds a string.
    std::function<std::pair<HRESULT, bool>(ISchedule*)> call;
};

std::pair<HRESULT, bool> Text(HRESULT hr, const Bstr& text) { return {hr, text.get() != nullptr}; }
std::pair<HRESULT, bool> Text(HRESULT hr, const Variant& text) {
    return {hr, V_VT(text.get()) != VT_BSTR || V_BSTR(text.get()) != nullptr};
}

TEST(ScheduleWithoutMemory, TextGettersAnswerWithoutAString) {
    const ComApartment com;
    const Getter getters[] = {
        {"StartTime", 1, [](ISchedule* s) { Bstr t; const HRESULT hr = s->get_StartTime(t.put()); return Text(hr, t); }},
        {"StartDate", 1, [](ISchedule* s) { Bstr t; const HRESULT hr = s->get_StartDate(t.put()); return Text(hr, t); }},
        {"EndDate", 1, [](ISchedule* s) { Bstr t; const HRESULT hr = s->get_EndDate(t.put()); return Text(hr, t); }},
        {"GetWeekInfo", 2, [](ISchedule* s) {
             Variant n, days;
             const HRESULT hr = s->GetWeekInfo(n.get(), days.get());
             return Text(hr, days);
         }},
        {"GetMonthlyDateInfo", 3, [](ISchedule* s) {
             Variant day, months;
             const HRESULT hr = s->GetMonthlyDateInfo(day.get(), months.get());
             return Text(hr, months);
         }},
        {"GetMonthlyDOWInfo", 4, [](ISchedule* s) {
             Variant week, day, months;
             const HRESULT hr = s->GetMonthlyDOWInfo(week.get(), day.get(), months.get());
             return Text(hr, months);
         }},
    };
    for (const Getter& g : getters) {
        qsm::support::InMemoryService service;
        qsm::support::StoredTask task;
        task.triggers = Triggers();
        service->Put(kTask, task);
        {
            ComPtr<ITask> opened;
            ASSERT_EQ(service.OpenTask(kTask, opened.GetAddressOf()), S_OK);
            ComPtr<IJob> job;
            ASSERT_EQ(qsm::Job::New(&job, opened.Get(), kTask), S_OK);
            ComPtr<ISchedule> schedule;
            ASSERT_EQ(job->EditSchedule(g.schedule, &schedule), S_OK);

            EXPECT_EQ(g.call(schedule.Get()), std::make_pair(S_OK, true)) << g.name << " with memory";
            service->Before(L"ITaskTrigger::GetTrigger", 1, [] { qsm::support::SetNoMemory(true); });
            const auto without = g.call(schedule.Get());
            qsm::support::SetNoMemory(false);
            EXPECT_EQ(without, std::make_pair(S_OK, false)) << g.name << " without memory";
        }
        EXPECT_EQ(service->LiveReferences(), 0) << g.name;
    }
}

// Reading a given time, date or list of names needs no memory, so a change or a new schedule
// made from texts cannot run out of it halfway.
TEST(ScheduleWithoutMemory, TextsAreReadWithoutMemory) {
    const SYSTEMTIME now{2031, 3, 5, 14, 9, 26, 53, 0};
    const auto build = [&] {
        return qsm::BuildTriggerFromRunType(RUN_WEEKLY, L"10:30", L"3/7/2031", L"12/31/2031", PERIODIC,
                                            qsm::kMonthsEveryMonth, now);
    };
    const qsm::BuiltTrigger with = build();
    ASSERT_TRUE(with.ok());
    qsm::BuiltTrigger without;
    WORD days = 0, months = 0;
    {
        qsm::support::NoMemory none;
        without = build();
        days = qsm::ParseDayList(L"MONDAY | FRIDAY");
        months = qsm::ParseMonthList(L"JANUARY|JULY|DECEMBER");
    }
    EXPECT_TRUE(without.ok());
    EXPECT_EQ(std::memcmp(&with.record, &without.record, sizeof(TASK_TRIGGER)), 0);
    EXPECT_EQ(days, TASK_MONDAY | TASK_FRIDAY);
    EXPECT_EQ(months, TASK_JANUARY | TASK_JULY | TASK_DECEMBER);
}

}  // namespace
