// Every platform call of the Job's schedule members and of the Schedule object fails once,
// against the in-memory task service: the result, the error object, the out values, the
// stored task and the references left behind.
#include <windows.h>
#include <mstask.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "job/job.h"
#include "schedule/trigger_description.h"
#include "server/failure.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/error_object.h"
#include "tests/support/in_memory_service.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::Variant;
using qsm::support::DailyTrigger;

namespace {

constexpr wchar_t kTask[] = L"schedule_faults";
constexpr HRESULT kCode = E_FAIL;  // marked: 0x80044005

std::string Hex(HRESULT hr) {
    char text[16];
    wsprintfA(text, "0x%08lX", ULONG(hr));
    return text;
}

// Reduces an out value to its kind, with the number only for VT_I4: a VT_I4 of 3 gives "3", a
// VT_I2 gives "vt2". What a string or an array holds is not compared here, and an array type with
// a null pointer reads "no array".
std::string Out(const VARIANT* v) {
    if (V_VT(v) == VT_I4) return std::to_string(V_I4(v));
    if (V_VT(v) == VT_EMPTY) return "empty";
    if (V_VT(v) == VT_BSTR) return "text";
    if (V_VT(v) == (VT_ARRAY | VT_VARIANT)) return V_ARRAY(v) ? "array" : "no array";
    return "vt" + std::to_string(V_VT(v));
}

// Compares the records byte for byte. The check for empty keeps memcmp from getting the null
// pointer that data() of an empty vector may return.
bool SameTriggers(const std::vector<TASK_TRIGGER>& a, const std::vector<TASK_TRIGGER>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TASK_TRIGGER)) == 0);
}

// A Job over a stored task with two triggers, in a service of its own.
struct World {
    // Declared first so that it is destroyed last: members go in reverse order, and the two
    // pointers below still release their objects into a living service.
    qsm::support::InMemoryService service;
    ComPtr<IJob> job;
    ComPtr<ISchedule> schedule;

    // EXPECT rather than ASSERT, because ASSERT's return is not allowed in a constructor. The
    // calls made while opening are cleared at the end, so a test begins with an empty record.
    World() {
        qsm::support::StoredTask task;
        task.triggers = {DailyTrigger(2031, 3, 14, 9, 0), DailyTrigger(2031, 3, 15, 10, 0, 2)};
        service->Put(kTask, task);
        ComPtr<ITask> opened;
        EXPECT_EQ(service.OpenTask(kTask, opened.GetAddressOf()), S_OK);
        EXPECT_EQ(qsm::Job::New(&job, opened.Get(), kTask), S_OK);
        service->ClearCalls();
    }
    std::vector<TASK_TRIGGER> Stored() { return service->Find(kTask)->triggers; }
    // Releases the objects of the test; what the service still counts was leaked.
    long Leaked() {
        schedule.Reset();
        job.Reset();
        return service->LiveReferences();
    }
};

struct Result {
    HRESULT hr;
    std::string out;
};

// One platform call and what the member returns when that call fails. An hr of kMarked with
// reported set is a failure passed on; the plain kCode comes without an error object, and S_OK
// means the failure was absorbed.
struct Expected {
    const wchar_t* op;  // the failing call
    HRESULT hr;
    bool reported;
    std::string out;
};

// The faults list serves twice: a clean run must make exactly these calls in this order, and then
// each of them is failed in a world of its own. A member that gains or drops a platform call needs
// its rows changed.
struct Member {
    const char* name;
    std::function<void(World&)> prepare;  // runs before the calls are recorded
    std::function<Result(World&)> call;
    std::vector<Expected> faults;  // every platform call the member makes, in order
};

const HRESULT kMarked = qsm::Marked(kCode);

// Schedule indexes in IJob count from 1, so 2 is the second stored trigger.
void OpenSecond(World& w) { EXPECT_EQ(w.job->EditSchedule(2, &w.schedule), S_OK); }

// The second trigger moves to the first index: the Schedule fetches its trigger there anew.
void OpenSecondThenDeleteFirst(World& w) {
    OpenSecond(w);
    LONG done = -1;
    EXPECT_EQ(w.job->DeleteSchedule(1, &done), S_OK);
}

std::vector<Member> Members() {
    // The task has two triggers, so a successful add gives index 3, and index=0 stands for a
    // failed one. AddSchedule still answers 3, with the plain code, when a call after
    // QueryInterface fails.
    auto index = [](World& w, std::function<HRESULT(IJob*, VARIANT*)> add) {
        Variant v;
        const HRESULT hr = add(w.job.Get(), v.get());
        return Result{hr, "index=" + Out(v.get())};
    };
    return {
        {"EditSchedule", nullptr,
         [](World& w) {
             // A non-null start value proves that a failing EditSchedule writes null itself. If it
             // left the value alone, the Release below would run on address 1.
             ISchedule* s = reinterpret_cast<ISchedule*>(1);
             const HRESULT hr = w.job->EditSchedule(2, &s);
             if (s) s->Release();
             return Result{hr, s ? "object" : "null"};
         },
         {{L"GetTriggerCount", kMarked, true, "null"}, {L"GetTrigger", kMarked, true, "null"}}},
        {"AddSchedule", nullptr,
         [=](World& w) { return index(w, [](IJob* j, VARIANT* v) { return j->AddSchedule(v); }); },
         {{L"CreateTrigger", kMarked, true, "index=0"},
          {L"SetTrigger", kMarked, true, "index=0"},
          {L"QueryInterface(IPersistFile)", kMarked, true, "index=0"},
          {L"GetApplicationName", kCode, false, "index=3"},
          {L"GetParameters", kCode, false, "index=3"},
          {L"GetWorkingDirectory", kCode, false, "index=3"},
          {L"GetCreator", kCode, false, "index=3"},
          {L"GetComment", kCode, false, "index=3"},
          {L"Save", kCode, false, "index=3"}}},
        {"AddScheduleEx", nullptr,
         [=](World& w) {
             // The same nine calls as AddSchedule, but here a failure in the last six is marked,
             // reported and gives index 0, where AddSchedule returns the plain code and 3. The
             // temporary Bstr lives until the end of the return statement, so it outlasts the
             // call.
             return index(w, [](IJob* j, VARIANT* v) {
                 return j->AddScheduleEx(RUN_WEEKLY, Bstr(L"8:00").get(), nullptr, nullptr, PERIODIC, v);
             });
         },
         {{L"CreateTrigger", kMarked, true, "index=0"},
          {L"SetTrigger", kMarked, true, "index=0"},
          {L"QueryInterface(IPersistFile)", kMarked, true, "index=0"},
          {L"GetApplicationName", kMarked, true, "index=0"},
          {L"GetParameters", kMarked, true, "index=0"},
          {L"GetWorkingDirectory", kMarked, true, "index=0"},
          {L"GetCreator", kMarked, true, "index=0"},
          {L"GetComment", kMarked, true, "index=0"},
          {L"Save", kMarked, true, "index=0"}}},
        {"DeleteSchedule", nullptr,
         [](World& w) {
             // The -1 shows whether done was written. A failure up to DeleteTrigger gives 0; a
             // later one gives 1 along with the failure code, since the deletion itself had
             // succeeded by then.
             LONG done = -1;
             const HRESULT hr = w.job->DeleteSchedule(1, &done);
             return Result{hr, "done=" + std::to_string(done)};
         },
         {{L"GetTriggerCount", kMarked, true, "done=0"},
          {L"DeleteTrigger", kMarked, true, "done=0"},
          {L"QueryInterface(IPersistFile)", kMarked, true, "done=1"},
          {L"GetApplicationName", kMarked, true, "done=1"},
          {L"GetParameters", kMarked, true, "done=1"},
          {L"GetWorkingDirectory", kMarked, true, "done=1"},
          {L"GetCreator", kMarked, true, "done=1"},
          {L"GetComment", kMarked, true, "done=1"},
          {L"Save", kMarked, true, "done=1"}}},
        {"GetSchedules: the count", nullptr,
         [](World& w) {
             // A failed count leaves both values empty. A failed text does not fail the member:
             // the call is made once per trigger, and with either one failing the result is still
             // S_OK, a count of 2 and an array.
             Variant count, list;
             const HRESULT hr = w.job->GetSchedules(count.get(), list.get());
             return Result{hr, Out(count.get()) + "/" + Out(list.get())};
         },
         {{L"GetTriggerCount", kMarked, true, "empty/empty"},
          {L"GetTriggerString", S_OK, false, "2/array"},
          {L"GetTriggerString", S_OK, false, "2/array"}}},
    };
}

// Every Schedule member: each reads the record once; each setter then writes it once.
void AddScheduleMembers(std::vector<Member>& members) {
    using Getter = std::function<HRESULT(ISchedule*, VARIANT*, VARIANT*, VARIANT*)>;
    // One signature with three VARIANTs fits all getters. Those a getter does not use stay empty,
    // and a failing getter leaves its own empty too, so one expected text serves for each row.
    const std::pair<const char*, Getter> getters[] = {
        {"ScheduleType", [](ISchedule* s, VARIANT*, VARIANT*, VARIANT*) {
             TaskRunType t;
             return s->get_ScheduleType(&t);
         }},
        {"StartTime", [](ISchedule* s, VARIANT*, VARIANT*, VARIANT*) { Bstr t; return s->get_StartTime(t.put()); }},
        {"StartDate", [](ISchedule* s, VARIANT*, VARIANT*, VARIANT*) { Bstr t; return s->get_StartDate(t.put()); }},
        {"EndDate", [](ISchedule* s, VARIANT*, VARIANT*, VARIANT*) { Bstr t; return s->get_EndDate(t.put()); }},
        {"GetDaysInterval", [](ISchedule* s, VARIANT* a, VARIANT*, VARIANT*) { return s->GetDaysInterval(a); }},
        {"GetWeekInfo", [](ISchedule* s, VARIANT* a, VARIANT* b, VARIANT*) { return s->GetWeekInfo(a, b); }},
        {"GetMonthlyDateInfo",
         [](ISchedule* s, VARIANT* a, VARIANT* b, VARIANT*) { return s->GetMonthlyDateInfo(a, b); }},
        {"GetMonthlyDOWInfo",
         [](ISchedule* s, VARIANT* a, VARIANT* b, VARIANT* c) { return s->GetMonthlyDOWInfo(a, b, c); }},
        {"GetRepeatTask", [](ISchedule* s, VARIANT* a, VARIANT* b, VARIANT* c) { return s->GetRepeatTask(a, b, c); }},
    };
    for (const auto& [name, get] : getters) {
        // The capture get = get copies the function into the lambda, which runs after the getters
        // array is gone; C++17 also does not allow a structured binding to be captured by its bare
        // name.
        members.push_back({name, OpenSecond,
                           [get = get](World& w) {
                               Variant a, b, c;
                               const HRESULT hr = get(w.schedule.Get(), a.get(), b.get(), c.get());
                               return Result{hr, Out(a.get()) + "/" + Out(b.get()) + "/" + Out(c.get())};
                           },
                           {{L"ITaskTrigger::GetTrigger", kMarked, true, "empty/empty/empty"}}});
    }
    using Setter = std::function<HRESULT(ISchedule*)>;
    const std::pair<const char*, Setter> setters[] = {
        {"ScheduleType", [](ISchedule* s) { return s->put_ScheduleType(RUN_ONCE); }},
        {"StartTime", [](ISchedule* s) { return s->put_StartTime(Bstr(L"7:15").get()); }},
        {"StartDate", [](ISchedule* s) { return s->put_StartDate(Bstr(L"4/1/2031").get()); }},
        {"EndDate", [](ISchedule* s) { return s->put_EndDate(Bstr(L"4/1/2032").get()); }},
        {"SetDaysInterval", [](ISchedule* s) { return s->SetDaysInterval(5); }},
        {"SetWeekInfo", [](ISchedule* s) { return s->SetWeekInfo(1, Bstr(L"TUESDAY").get()); }},
        {"SetMonthlyDateInfo", [](ISchedule* s) { return s->SetMonthlyDateInfo(3, Bstr(L"MAY").get()); }},
        {"SetMonthlyDOWInfo",
         [](ISchedule* s) { return s->SetMonthlyDOWInfo(SECOND_WEEK, SUNDAY, Bstr(L"MAY").get()); }},
        {"SetRepeatTask", [](ISchedule* s) { return s->SetRepeatTask(30, 5, KILL_JOB_AT_DURATION_END); }},
    };
    for (const auto& [name, set] : setters) {
        members.push_back({name, OpenSecond,
                           [set = set](World& w) { return Result{set(w.schedule.Get()), ""}; },
                           {{L"ITaskTrigger::GetTrigger", kMarked, true, ""},
                            {L"SetTrigger", kMarked, true, ""}}});
    }
    // With the index shifted, the member makes one more call in front: GetTrigger fetches the
    // trigger object from the task, then ITaskTrigger::GetTrigger reads the record from that
    // object. The two names are counted apart.
    members.push_back({"GetRepeatTask after an earlier trigger was deleted", OpenSecondThenDeleteFirst,
                       [](World& w) {
                           Variant a, b, c;
                           const HRESULT hr = w.schedule->GetRepeatTask(a.get(), b.get(), c.get());
                           return Result{hr, Out(a.get()) + "/" + Out(b.get()) + "/" + Out(c.get())};
                       },
                       {{L"GetTrigger", kMarked, true, "empty/empty/empty"},
                        {L"ITaskTrigger::GetTrigger", kMarked, true, "empty/empty/empty"}}});
    members.push_back({"SetDaysInterval after an earlier trigger was deleted", OpenSecondThenDeleteFirst,
                       [](World& w) { return Result{w.schedule->SetDaysInterval(5), ""}; },
                       {{L"GetTrigger", kMarked, true, ""},
                        {L"ITaskTrigger::GetTrigger", kMarked, true, ""},
                        {L"SetTrigger", kMarked, true, ""}}});
}

TEST(ScheduleFaults, EveryPlatformCallFailedOnce) {
    const ComApartment com;
    std::vector<Member> members = Members();
    AddScheduleMembers(members);
    for (const Member& m : members) {
        {
            // Without faults: the calls the member makes are exactly the ones the table fails.
            World w;
            if (m.prepare) m.prepare(w);
            w.service->ClearCalls();
            const Result clean = m.call(w);
            EXPECT_TRUE(SUCCEEDED(clean.hr)) << m.name << ": " << Hex(clean.hr);
            const auto calls = w.service->Calls();
            // Fatal, because the loop below indexes faults by the number of calls. It ends the
            // whole test, so the members after this one are not run.
            ASSERT_EQ(calls.size(), m.faults.size()) << m.name;
            for (size_t i = 0; i < calls.size(); ++i)
                EXPECT_EQ(calls[i].op, m.faults[i].op) << m.name << " call " << i;
            EXPECT_EQ(w.Leaked(), 0) << m.name;
        }
        for (size_t i = 0; i < m.faults.size(); ++i) {
            const Expected& e = m.faults[i];
            int nth = 1;
            // Counts the earlier rows with the same call, comparing the text rather than the
            // pointers. For GetSchedules the two GetTriggerString rows give 1 and 2, so the last
            // row fails the second text.
            for (size_t j = 0; j < i; ++j) nth += std::wstring(m.faults[j].op) == e.op;
            std::string site = std::string(m.name) + ", ";
            for (wchar_t c : qsm::support::ToString({e.op, nth})) site += char(c);
            World w;
            if (m.prepare) m.prepare(w);
            const auto before = w.Stored();
            // Set up after prepare, whose own calls, such as the GetTrigger behind EditSchedule,
            // would otherwise use the fault up.
            w.service->Fail(e.op, kCode, nth);
            // The error object belongs to the thread, so one left by an earlier call would pass
            // for this member's.
            SetErrorInfo(0, nullptr);
            const Result r = m.call(w);
            EXPECT_EQ(Hex(r.hr), Hex(e.hr)) << site;
            EXPECT_EQ(TakeErrorObject().has_value(), e.reported) << site;
            EXPECT_EQ(r.out, e.out) << site;
            // Holds for the rows with done=1 or index=3 as well: there the change was made but a
            // call up to the save failed, so the stored task keeps both triggers.
            EXPECT_TRUE(SameTriggers(w.Stored(), before)) << site << ": the stored task changed";
            EXPECT_EQ(w.Leaked(), 0) << site;
        }
    }
}

class ScheduleWithService : public ComTest {
protected:
    void TearDown() override {
        EXPECT_EQ(world.Leaked(), 0);
    }
    World world;
};

TEST_F(ScheduleWithService, GetSchedulesUsesThePlatformTextAndOwnTextWhereThereIsNone) {
    auto& w = world;
    w.service->Fail(L"GetTriggerString", kCode, 2);
    Variant count, list;
    ASSERT_EQ(w.job->GetSchedules(count.get(), list.get()), S_OK);
    SAFEARRAY* array = V_ARRAY(list.get());
    ASSERT_TRUE(array);
    LONG i = 0;
    Variant first, second;
    SafeArrayGetElement(array, &i, first.get());
    i = 1;
    SafeArrayGetElement(array, &i, second.get());

    ComPtr<ITask> task;
    ASSERT_EQ(w.service.OpenTask(kTask, task.GetAddressOf()), S_OK);
    LPWSTR text = nullptr;
    // The fault set above was used up by GetSchedules, so this call succeeds. ITask counts
    // triggers from 0, and the caller frees the text with CoTaskMemFree.
    ASSERT_EQ(task->GetTriggerString(0, &text), S_OK);
    EXPECT_EQ(qsm::TextOf(V_BSTR(first.get())), text) << "the platform's text, unchanged";
    CoTaskMemFree(text);
    task.Reset();
    EXPECT_EQ(qsm::TextOf(V_BSTR(second.get())), qsm::DescribeTrigger(w.Stored()[1]));

    // Neither text nor record: that element alone is empty.
    w.service->Fail(L"GetTriggerString", kCode, 2);
    // The first read, not the second: the first trigger has its platform text, so its record is
    // not read, and the first read comes from the fallback for the second trigger.
    w.service->Fail(L"ITaskTrigger::GetTrigger", kCode, 1);
    ASSERT_EQ(w.job->GetSchedules(count.get(), list.get()), S_OK);
    array = V_ARRAY(list.get());
    i = 0;
    SafeArrayGetElement(array, &i, first.get());
    i = 1;
    SafeArrayGetElement(array, &i, second.get());
    EXPECT_FALSE(qsm::TextOf(V_BSTR(first.get())).empty());
    EXPECT_EQ(V_VT(second.get()), VT_BSTR);
    EXPECT_EQ(qsm::TextOf(V_BSTR(second.get())), L"");
}

TEST_F(ScheduleWithService, DeleteScheduleBarrierReportsTheLastResultOfAnEscapingFault) {
    auto& w = world;
    // An exception must not leave a COM method. This one strikes after DeleteTrigger and before
    // the save, so done is already 1, and since Save gives no HRESULT the result is the bare
    // kFailureMark.
    w.service->Before(L"Save", 1, [] { throw std::runtime_error("fault inside the service"); });
    LONG done = -1;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(Hex(w.job->DeleteSchedule(1, &done)), Hex(qsm::kFailureMark));
    EXPECT_TRUE(TakeErrorObject());
    EXPECT_EQ(done, 1);
}

TEST_F(ScheduleWithService, AnEscapingFaultInATriggerChangeReportsNothing) {
    auto& w = world;
    ASSERT_EQ(w.job->EditSchedule(1, &w.schedule), S_OK);
    const auto before = w.Stored();
    // The first round throws while the record is read, the second while it is written; the fault
    // of the first is spent by then, so the read gets through. Both times the setter answers S_OK
    // and leaves no error object.
    for (const wchar_t* op : {L"ITaskTrigger::GetTrigger", L"SetTrigger"}) {
        w.service->Before(op, 1, [] { throw std::runtime_error("fault"); });
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(w.schedule->SetDaysInterval(9), S_OK);
        EXPECT_FALSE(TakeErrorObject());
    }
    Variant days;
    ASSERT_EQ(w.schedule->GetDaysInterval(days.get()), S_OK);
    // The trigger's interval is 1; a 9 here would mean that a failed change had stayed in the
    // object.
    EXPECT_EQ(Out(days.get()), "1") << "the trigger in memory is unchanged";
    EXPECT_TRUE(SameTriggers(w.Stored(), before));
}

}  // namespace
