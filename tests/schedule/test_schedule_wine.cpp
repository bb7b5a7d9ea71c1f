// The Schedule object against Wine's real Task Scheduler, through the registered module:
// what each getter reports for a stored trigger, and what each setter changes, checked in
// the stored job file through the platform.
#include <windows.h>
#include <mstask.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "tests/support/wine_tasks.h"

using namespace schedtest;
using qsm::Bstr;
using qsm::Variant;

namespace {

// Marks an output that a getter did not write. The results expected in these tests are zero or
// positive, so a negative number cannot be mistaken for an interval, an enum value or a day.
constexpr LONG kUntouched = -77;

// Report reuses its variants from getter to getter, so a string left by the last call has to be
// freed by VariantClear before the type is overwritten; setting VT_I4 directly would leak it.
void Preset(VARIANT* v) {
    VariantClear(v);
    V_VT(v) = VT_I4;
    V_I4(v) = kUntouched;
}

// "-" for an output left as the client passed it.
std::string Text(const VARIANT* v) {
    // An integer other than the marker prints as a plain number, so 15 gives "15" and -77 gives
    // "-".
    if (V_VT(v) == VT_I4) return V_I4(v) == kUntouched ? "-" : std::to_string(V_I4(v));
    // Strings are put in quotes so that an empty one, shown as '', differs from an output that was
    // left alone.
    std::string text(1, '\'');
    if (V_VT(v) == VT_BSTR) return text.append(Narrow(qsm::TextOf(V_BSTR(v)))).append(1, '\'');
    // A type other than integer or string prints its number, for example vt0 for VT_EMPTY, so an
    // unexpected kind of output shows up in the comparison instead of being hidden.
    return std::string("vt").append(std::to_string(V_VT(v)));
}

// Every getter of one Schedule, in one line.
std::string Report(ISchedule* s) {
    // The getters are checked with EXPECT, not ASSERT, so one failing call still leaves a complete
    // line to compare. They must answer S_OK even where they have nothing to report for the
    // trigger's kind.
    std::ostringstream out;
    // The type is a plain enum rather than a VARIANT, so the marker is cast into it here and
    // compared by hand below. A trigger kind without a matching run type then shows as "type=-".
    auto type = TaskRunType(kUntouched);
    Bstr start, begin, end;
    Variant a, b, c;
    // Has to run before each getter with VARIANT outputs. Otherwise a value from the previous
    // getter would still be in a, b or c, and an output that was left alone would look as if it
    // had been written.
    auto three = [&] { Preset(a.get()); Preset(b.get()); Preset(c.get()); };
    EXPECT_EQ(s->get_ScheduleType(&type), S_OK);
    EXPECT_EQ(s->get_StartTime(start.put()), S_OK);
    EXPECT_EQ(s->get_StartDate(begin.put()), S_OK);
    EXPECT_EQ(s->get_EndDate(end.put()), S_OK);
    out << "type=" << (type == kUntouched ? std::string("-") : std::to_string(type))
        << " start='" << Narrow(qsm::TextOf(start.get())) << "' begin='"
        << Narrow(qsm::TextOf(begin.get())) << "' end='" << Narrow(qsm::TextOf(end.get())) << "'";
    three();
    EXPECT_EQ(s->GetDaysInterval(a.get()), S_OK);
    out << " days=" << Text(a.get());
    three();
    EXPECT_EQ(s->GetWeekInfo(a.get(), b.get()), S_OK);
    out << " week=" << Text(a.get()) << "/" << Text(b.get());
    three();
    EXPECT_EQ(s->GetMonthlyDateInfo(a.get(), b.get()), S_OK);
    out << " date=" << Text(a.get()) << "/" << Text(b.get());
    three();
    EXPECT_EQ(s->GetMonthlyDOWInfo(a.get(), b.get(), c.get()), S_OK);
    out << " dow=" << Text(a.get()) << "/" << Text(b.get()) << "/" << Text(c.get());
    three();
    // The repetition is reported for every kind of trigger, so these outputs are 0/0/0 rather than
    // "-" when there is none. The interval comes first here, while SetRepeatTask takes the
    // duration first.
    EXPECT_EQ(s->GetRepeatTask(a.get(), b.get(), c.get()), S_OK);
    out << " repeat=" << Text(a.get()) << "/" << Text(b.get()) << "/" << Text(c.get());
    return out.str();
}

// Input for SetMonthlyDOWInfo, in the same form that the getters give back: names joined by " | "
// with one space at the end. Feeding it in also checks that the setter accepts that trailing
// space.
const wchar_t kAllMonthNames[] =
    L"JANUARY | FEBRUARY | MARCH | APRIL | MAY | JUNE | JULY | AUGUST | SEPTEMBER | OCTOBER | "
    L"NOVEMBER | DECEMBER ";
// The same list as Text shows it, with quotes around it and the trailing space inside them.
const char kAllMonthsShown[] =
    "'JANUARY | FEBRUARY | MARCH | APRIL | MAY | JUNE | JULY | AUGUST | SEPTEMBER | OCTOBER | "
    "NOVEMBER | DECEMBER '";

using Edit = std::function<void(TASK_TRIGGER&)>;

// The record is taken by value, so the edit works on a copy and a base record such as daily can
// serve many cases without one case affecting the next.
TASK_TRIGGER With(TASK_TRIGGER r, const Edit& edit) {
    edit(r);
    return r;
}

// A trigger with every flag, an end date and a repetition, for the flag rules.
TASK_TRIGGER Flagged() {
    // The disabled flag is set so that its loss can be seen: put_EndDate and SetRepeatTask drop
    // it, while put_ScheduleType keeps it. The end date and kill flags show which of the two each
    // setter carries over.
    return With(Record(TASK_TIME_TRIGGER_DAILY), [](TASK_TRIGGER& r) {
        r.wEndYear = 2031, r.wEndMonth = 1, r.wEndDay = 31;
        r.MinutesDuration = 120, r.MinutesInterval = 60;
        r.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE | TASK_TRIGGER_FLAG_KILL_AT_DURATION_END |
                    TASK_TRIGGER_FLAG_DISABLED;
    });
}

using WineSchedule = WineTasks;

// Each case stores one trigger and compares the whole Report line. This checks the outputs that
// belong to the trigger's kind and also that those of the other kinds stay as the client passed
// them.
TEST_F(WineSchedule, GettersReportTheStoredTriggerAndLeaveOtherKindsOutputsAlone) {
    // The tail of the line for kinds that have no interval, days or months. The case that needs a
    // days value cuts off the first 7 characters, " days=-", and puts its own "days=1" in front of
    // the rest.
    const std::string none = " days=- week=-/- date=-/- dow=-/-/- repeat=0/0/0";
    struct Case {
        const char* what;
        TASK_TRIGGER stored;
        std::string expected;
    } cases[] = {
        {"weekly every 2 weeks on Sunday and Friday",
         With(Record(TASK_TIME_TRIGGER_WEEKLY), [](TASK_TRIGGER& r) {
             // The day names come out in calendar order from Sunday, each list ending in a space.
             r.Type.Weekly.WeeksInterval = 2;
             r.Type.Weekly.rgfDaysOfTheWeek = TASK_SUNDAY | TASK_FRIDAY;
         }),
         "type=1 start='10:30 AM' begin='6/15/2030' end='' days=- week=2/'SUNDAY | FRIDAY ' "
         "date=-/- dow=-/-/- repeat=0/0/0"},
        {"daily every 3 days with an end date and a killing repetition",
         With(Record(TASK_TIME_TRIGGER_DAILY, 23, 59), [](TASK_TRIGGER& r) {
             r.Type.Daily.DaysInterval = 3;
             r.wEndYear = 2032, r.wEndMonth = 12, r.wEndDay = 31;
             r.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE | TASK_TRIGGER_FLAG_KILL_AT_DURATION_END;
             // Stored as duration 120 and interval 60, but expected as "repeat=60/120/1":
             // interval, duration, then 1 for the kill flag.
             r.MinutesDuration = 120, r.MinutesInterval = 60;
         }),
         "type=0 start='11:59 PM' begin='6/15/2030' end='12/31/2032' days=3 week=-/- date=-/- "
         "dow=-/-/- repeat=60/120/1"},
        {"end fields without the end date flag",
         With(Record(TASK_TIME_TRIGGER_DAILY, 12, 0), [](TASK_TRIGGER& r) {
             // The end fields hold a valid date, yet the end text is empty because
             // TASK_TRIGGER_FLAG_HAS_END_DATE decides whether they count. The start at 12:00 also
             // pins noon as "12:00 PM".
             r.wEndYear = 2032, r.wEndMonth = 12, r.wEndDay = 31;
         }),
         "type=0 start='12:00 PM' begin='6/15/2030' end='' days=1" + none.substr(7)},
        {"monthly on days 1 and 15 of January and July",
         With(Record(TASK_TIME_TRIGGER_MONTHLYDATE), [](TASK_TRIGGER& r) {
             // Bit n stands for day n + 1, so bits 0 and 14 are days 1 and 15. The getter has a
             // single day output, and for this pair it gives 15.
             r.Type.MonthlyDate.rgfDays = 1 | (1 << 14);
             r.Type.MonthlyDate.rgfMonths = TASK_JANUARY | TASK_JULY;
         }),
         "type=2 start='10:30 AM' begin='6/15/2030' end='' days=- week=-/- "
         "date=15/'JANUARY | JULY ' dow=-/-/- repeat=0/0/0"},
        {"monthly on bit 31 alone: no day to tell",
         With(Record(TASK_TIME_TRIGGER_MONTHLYDATE), [](TASK_TRIGGER& r) {
             // Bit 31 would be day 32, which does not exist, so the day output is left alone. The
             // months are independent of it and are still reported.
             r.Type.MonthlyDate.rgfDays = 0x80000000;
             r.Type.MonthlyDate.rgfMonths = TASK_MARCH;
         }),
         "type=2 start='10:30 AM' begin='6/15/2030' end='' days=- week=-/- date=-/'MARCH ' "
         "dow=-/-/- repeat=0/0/0"},
        {"the last Friday of every month",
         With(Record(TASK_TIME_TRIGGER_MONTHLYDOW), [](TASK_TRIGGER& r) {
             // The reported numbers are not the stored ones: TASK_LAST_WEEK is 5 but comes out as
             // 4, and TASK_FRIDAY is bit 5 but also comes out as 4. The months are not set here,
             // so the expected twelve names come from what Record fills in.
             r.Type.MonthlyDOW.wWhichWeek = TASK_LAST_WEEK;
             r.Type.MonthlyDOW.rgfDaysOfTheWeek = TASK_FRIDAY;
         }),
         std::string("type=3 start='10:30 AM' begin='6/15/2030' end='' days=- week=-/- date=-/- "
                     "dow=4/4/") + kAllMonthsShown + " repeat=0/0/0"},
        {"week 0 and two weekdays have no enum values",
         With(Record(TASK_TIME_TRIGGER_MONTHLYDOW), [](TASK_TRIGGER& r) {
             // The week and weekday outputs each hold one enum value. Week 0 is below
             // TASK_FIRST_WEEK and two weekday bits do not make one weekday, so both are left
             // alone while the month text is still given.
             r.Type.MonthlyDOW.wWhichWeek = 0;
             r.Type.MonthlyDOW.rgfDaysOfTheWeek = TASK_MONDAY | TASK_FRIDAY;
             r.Type.MonthlyDOW.rgfMonths = TASK_JANUARY;
         }),
         "type=3 start='10:30 AM' begin='6/15/2030' end='' days=- week=-/- date=-/- "
         "dow=-/-/'JANUARY ' repeat=0/0/0"},
        {"once", Record(TASK_TIME_TRIGGER_ONCE, 9, 5),
         "type=4 start='9:05 AM' begin='6/15/2030' end=''" + none},
        {"at system start", Record(TASK_EVENT_TRIGGER_AT_SYSTEMSTART),
         "type=5 start='10:30 AM' begin='6/15/2030' end=''" + none},
        {"at logon, starting 0:05", Record(TASK_EVENT_TRIGGER_AT_LOGON, 0, 5),
         "type=6 start='12:05 AM' begin='6/15/2030' end=''" + none},
        {"when idle", Record(TASK_EVENT_TRIGGER_ON_IDLE),
         "type=7 start='10:30 AM' begin='6/15/2030' end=''" + none},
        {"a kind outside the table",
         With(Record(TASK_TRIGGER_TYPE(8)), [](TASK_TRIGGER& r) { r.rgFlags = TASK_TRIGGER_FLAG_DISABLED; }),
         "type=- start='10:30 AM' begin='6/15/2030' end=''" + none},
    };
    // Each case opens its own job. The ASSERTs end the whole test, because Report would otherwise
    // call through a null schedule.
    for (const auto& c : cases) {
        auto job = Open({c.stored});
        ASSERT_TRUE(job) << c.what;
        auto schedule = ScheduleOf(job.Get(), 1);
        ASSERT_TRUE(schedule) << c.what;
        EXPECT_EQ(Report(schedule.Get()), c.expected) << c.what;
    }
}

// Every case follows the same path: call one setter, check that the stored file is still the old
// one, save, then compare the file with the old record plus the expected edit. S_OK does not mean
// that something changed: a repeat duration of -1, an interval of 0, weekday 7 or RUN_WEEKLY
// passed to put_ScheduleType is ignored with S_OK, while a bad start time or start date gives
// E_INVALIDARG.
TEST_F(WineSchedule, EachSetterChangesOnlyItsOwnFieldsAndNothingIsStoredUntilSaveTask) {
    const TASK_TRIGGER daily = Record(TASK_TIME_TRIGGER_DAILY);
    // The end date and repetition are there to be kept: a setter that turns this trigger into
    // another kind must not lose them.
    const TASK_TRIGGER weekly = With(Record(TASK_TIME_TRIGGER_WEEKLY), [](TASK_TRIGGER& r) {
        r.wEndYear = 2031, r.wEndMonth = 1, r.wEndDay = 31;
        r.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE;
        r.MinutesDuration = 120, r.MinutesInterval = 60;
    });
    const TASK_TRIGGER monthly = Record(TASK_TIME_TRIGGER_MONTHLYDATE);
    // Used both for rejected input and for input that is ignored with S_OK.
    const Edit unchanged = [](TASK_TRIGGER&) {};
    struct Case {
        const char* what;
        TASK_TRIGGER stored;
        std::function<HRESULT(ISchedule*)> set;
        HRESULT result;
        // Describes only the fields that should differ. It is applied to a copy of the stored
        // record, so a setter that touches anything else fails the comparison.
        Edit expected;
    } cases[] = {
        {"StartTime 14:30", daily, [](ISchedule* s) { return s->put_StartTime(Bstr(L"14:30").get()); },
         S_OK, [](TASK_TRIGGER& r) { r.wStartHour = 14, r.wStartMinute = 30; }},
        {"StartTime 2:30 PM reads as 2:30",
         daily, [](ISchedule* s) { return s->put_StartTime(Bstr(L"2:30 PM").get()); }, S_OK,
         [](TASK_TRIGGER& r) { r.wStartHour = 2, r.wStartMinute = 30; }},
        {"StartTime 25:00", daily, [](ISchedule* s) { return s->put_StartTime(Bstr(L"25:00").get()); },
         E_INVALIDARG, unchanged},
        {"StartTime empty", daily, [](ISchedule* s) { return s->put_StartTime(Bstr(L"").get()); },
         E_INVALIDARG, unchanged},
        {"StartTime absent", daily, [](ISchedule* s) { return s->put_StartTime(nullptr); }, S_OK,
         unchanged},
        {"StartDate 3/7/2031", daily,
         [](ISchedule* s) { return s->put_StartDate(Bstr(L"3/7/2031").get()); }, S_OK,
         [](TASK_TRIGGER& r) { r.wBeginYear = 2031, r.wBeginMonth = 3, r.wBeginDay = 7; }},
        {"StartDate 13/1/2031", daily,
         [](ISchedule* s) { return s->put_StartDate(Bstr(L"13/1/2031").get()); }, E_INVALIDARG,
         unchanged},
        {"EndDate 12/31/2032 keeps only the kill flag besides the end date", Flagged(),
         [](ISchedule* s) { return s->put_EndDate(Bstr(L"12/31/2032").get()); }, S_OK,
         [](TASK_TRIGGER& r) {
             r.wEndYear = 2032, r.wEndMonth = 12, r.wEndDay = 31;
             // The kill flag was already set and is carried over; the disabled flag in Flagged()
             // is not.
             r.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE | TASK_TRIGGER_FLAG_KILL_AT_DURATION_END;
         }},
        {"EndDate that fails the check removes the end date", Flagged(),
         [](ISchedule* s) { return s->put_EndDate(Bstr(L"31/12/2032").get()); }, S_OK,
         [](TASK_TRIGGER& r) { r.rgFlags = TASK_TRIGGER_FLAG_KILL_AT_DURATION_END; }},
        {"EndDate empty removes the end date", Flagged(),
         [](ISchedule* s) { return s->put_EndDate(Bstr(L"").get()); }, S_OK,
         [](TASK_TRIGGER& r) { r.rgFlags = TASK_TRIGGER_FLAG_KILL_AT_DURATION_END; }},
        {"SetRepeatTask 120, 60, kill", daily,
         [](ISchedule* s) { return s->SetRepeatTask(120, 60, KILL_JOB_AT_DURATION_END); }, S_OK,
         [](TASK_TRIGGER& r) {
             r.MinutesDuration = 120, r.MinutesInterval = 60;
             r.rgFlags = TASK_TRIGGER_FLAG_KILL_AT_DURATION_END;
         }},
        {"SetRepeatTask without kill keeps only the end date flag", Flagged(),
         [](ISchedule* s) { return s->SetRepeatTask(180, 30, DONT_KILL_JOB_AT_DURATION_END); }, S_OK,
         [](TASK_TRIGGER& r) {
             r.MinutesDuration = 180, r.MinutesInterval = 30;
             // Passing DONT_KILL clears the kill flag, and the disabled flag goes as well. Only
             // the end date flag survives.
             r.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE;
         }},
        {"SetRepeatTask with a negative duration", daily,
         [](ISchedule* s) { return s->SetRepeatTask(-1, 60, KILL_JOB_AT_DURATION_END); }, S_OK,
         unchanged},
        {"SetDaysInterval 3 turns a weekly trigger daily", weekly,
         [](ISchedule* s) { return s->SetDaysInterval(3); }, S_OK,
         [](TASK_TRIGGER& r) {
             // An interval setter also changes the trigger's kind, so the weekly data in the Type
             // union gives way to the daily interval.
             r.TriggerType = TASK_TIME_TRIGGER_DAILY;
             r.Type.Daily.DaysInterval = 3;
         }},
        {"SetDaysInterval 65537 keeps the low 16 bits", weekly,
         [](ISchedule* s) { return s->SetDaysInterval(65537); }, S_OK,
         [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_DAILY;
             // 65537 is 0x10001, and the stored field is a 16-bit WORD, so 1 remains. The
             // conversion to WORD does not turn the call into an error or a no-op.
             r.Type.Daily.DaysInterval = 1;
         }},
        {"SetDaysInterval 0", weekly, [](ISchedule* s) { return s->SetDaysInterval(0); }, S_OK,
         unchanged},
        {"SetWeekInfo 1 on Monday and Friday", daily,
         [](ISchedule* s) { return s->SetWeekInfo(1, Bstr(L"MONDAY | FRIDAY ").get()); }, S_OK,
         [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
             r.Type.Weekly.WeeksInterval = 1;
             r.Type.Weekly.rgfDaysOfTheWeek = TASK_MONDAY | TASK_FRIDAY;
         }},
        {"SetWeekInfo 2 on Sunday and Wednesday replaces the days", weekly,
         [](ISchedule* s) { return s->SetWeekInfo(2, Bstr(L"SUNDAY|WEDNESDAY").get()); }, S_OK,
         [](TASK_TRIGGER& r) {
             // The new days replace the stored ones instead of being added to them.
             r.Type.Weekly.WeeksInterval = 2;
             r.Type.Weekly.rgfDaysOfTheWeek = TASK_SUNDAY | TASK_WEDNESDAY;
         }},
        {"SetWeekInfo 0", daily, [](ISchedule* s) { return s->SetWeekInfo(0, Bstr(L"MONDAY").get()); },
         S_OK, unchanged},
        {"SetMonthlyDateInfo 15 in January and July", monthly,
         [](ISchedule* s) { return s->SetMonthlyDateInfo(15, Bstr(L"JANUARY | JULY").get()); }, S_OK,
         [](TASK_TRIGGER& r) {
             // Day 15 becomes bit 14, the reverse of what the getter does.
             r.Type.MonthlyDate.rgfDays = 1 << 14;
             r.Type.MonthlyDate.rgfMonths = TASK_JANUARY | TASK_JULY;
         }},
        {"SetMonthlyDOWInfo last Friday of every month", daily,
         [](ISchedule* s) { return s->SetMonthlyDOWInfo(LAST_WEEK, FRIDAY, Bstr(kAllMonthNames).get()); },
         S_OK,
         [](TASK_TRIGGER& r) {
             r.TriggerType = TASK_TIME_TRIGGER_MONTHLYDOW;
             // The interface's LAST_WEEK, which the getters show as 4, is translated to the
             // platform's TASK_LAST_WEEK, which is 5.
             r.Type.MonthlyDOW.wWhichWeek = TASK_LAST_WEEK;
             r.Type.MonthlyDOW.rgfDaysOfTheWeek = TASK_FRIDAY;
             // Twelve low bits, one for each month name in the list.
             r.Type.MonthlyDOW.rgfMonths = 0xFFF;
         }},
        {"SetMonthlyDOWInfo with weekday 7", daily,
         [](ISchedule* s) { return s->SetMonthlyDOWInfo(FIRST_WEEK, weekDays(7), Bstr(L"MAY").get()); },
         S_OK, unchanged},
        {"ScheduleType RUN_WEEKLY", daily, [](ISchedule* s) { return s->put_ScheduleType(RUN_WEEKLY); },
         S_OK, unchanged},
        {"ScheduleType 8", daily, [](ISchedule* s) { return s->put_ScheduleType(TaskRunType(8)); }, S_OK,
         unchanged},
        {"ScheduleType RUN_AT_LOGON keeps dates, times and flags", Flagged(),
         [](ISchedule* s) { return s->put_ScheduleType(RUN_AT_LOGON); }, S_OK,
         [](TASK_TRIGGER& r) { r.TriggerType = TASK_EVENT_TRIGGER_AT_LOGON; }},
        {"ScheduleType RUN_ON_IDLE", weekly, [](ISchedule* s) { return s->put_ScheduleType(RUN_ON_IDLE); },
         S_OK, [](TASK_TRIGGER& r) { r.TriggerType = TASK_EVENT_TRIGGER_ON_IDLE; }},
        {"ScheduleType RUN_ONCE", daily, [](ISchedule* s) { return s->put_ScheduleType(RUN_ONCE); }, S_OK,
         [](TASK_TRIGGER& r) { r.TriggerType = TASK_TIME_TRIGGER_ONCE; }},
    };
    for (const auto& c : cases) {
        auto job = Open({c.stored});
        ASSERT_TRUE(job) << c.what;
        auto schedule = ScheduleOf(job.Get(), 1);
        ASSERT_TRUE(schedule) << c.what;
        EXPECT_EQ(c.set(schedule.Get()), c.result) << c.what;
        // Read before SaveTask, so this shows the file as it was when the setter returned: setters
        // change only the task in memory.
        auto stored = Stored();
        // Must be an ASSERT, since stored[0] is read next.
        ASSERT_EQ(stored.size(), 1u) << c.what;
        EXPECT_TRUE(Same(stored[0], c.stored))
            << c.what << ": the file changed before SaveTask\n  now  " << Show(stored[0]);

        // Runs for the rejected and ignored cases too, so they prove that nothing was changed in
        // memory either, not just that the file was left alone.
        ASSERT_EQ(scheduler->SaveTask(), S_OK) << c.what;
        // Built from the case's own record and not from what was read back, so an error in the
        // first read cannot slip into the expectation.
        const TASK_TRIGGER expected = With(c.stored, c.expected);
        stored = Stored();
        ASSERT_EQ(stored.size(), 1u) << c.what;
        EXPECT_TRUE(Same(stored[0], expected)) << c.what << "\n  expected " << Show(expected)
                                               << "\n  stored   " << Show(stored[0]);
    }
}

TEST_F(WineSchedule, GettersSeeASetterAtOnceAndRejectedTextsAreReported) {
    auto job = Open({Record(TASK_TIME_TRIGGER_DAILY)});
    auto schedule = ScheduleOf(job.Get(), 1);
    ASSERT_TRUE(schedule);

    // Error information belongs to the thread and may be left over from earlier calls. Clearing it
    // makes the "(none)" below say something about this setter alone.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(schedule->put_StartTime(Bstr(L"14:30").get()), S_OK);
    EXPECT_EQ(TakeError(), L"(none)");
    Bstr text;
    ASSERT_EQ(schedule->get_StartTime(text.put()), S_OK);
    // No SaveTask has run, so the getter reads the changed trigger in memory. The text is made
    // anew from the hour and minute: "14:30" goes in and "2:30 PM" comes out.
    EXPECT_STREQ(text.get(), L"2:30 PM");

    EXPECT_EQ(schedule->put_StartTime(Bstr(L"25:00").get()), E_INVALIDARG);
    // A rejected text gives both E_INVALIDARG and an error description, which ends in a line
    // break.
    EXPECT_EQ(TakeError(), L"Invalid parameter.\r\n");
    ASSERT_EQ(schedule->get_StartTime(text.put()), S_OK);
    // The refused time leaves the previous one in place.
    EXPECT_STREQ(text.get(), L"2:30 PM");

    // A failing end date is no error: it takes the end date away, quietly.
    EXPECT_EQ(schedule->put_EndDate(Bstr(L"12/31/2032").get()), S_OK);
    // A valid end date is set first, so that the empty text further down proves a removal and not
    // just a date that was never there.
    ASSERT_EQ(schedule->get_EndDate(text.put()), S_OK);
    EXPECT_STREQ(text.get(), L"12/31/2032");
    EXPECT_EQ(schedule->put_EndDate(Bstr(L"someday").get()), S_OK);
    EXPECT_EQ(TakeError(), L"(none)");
    ASSERT_EQ(schedule->get_EndDate(text.put()), S_OK);
    EXPECT_STREQ(text.get(), L"");

    // The trigger was daily until here, so this also shows that a change of kind is visible to the
    // matching getter before saving.
    EXPECT_EQ(schedule->SetMonthlyDOWInfo(LAST_WEEK, FRIDAY, Bstr(kAllMonthNames).get()), S_OK);
    Variant week, day, months;
    ASSERT_EQ(schedule->GetMonthlyDOWInfo(week.get(), day.get(), months.get()), S_OK);
    // The names that went in come back in the same form, trailing space included.
    EXPECT_EQ(Text(week.get()) + "/" + Text(day.get()) + "/" + Text(months.get()),
              std::string("4/4/") + kAllMonthsShown);
}

TEST_F(WineSchedule, AScheduleOutlivesItsJob) {
    auto job = Open({Record(TASK_TIME_TRIGGER_DAILY)});
    auto schedule = ScheduleOf(job.Get(), 1);
    ASSERT_TRUE(schedule);
    // Drops the test's reference to the job while the schedule is still in use. The calls that
    // follow must work without it, for both writing and reading.
    job.Reset();
    EXPECT_EQ(schedule->SetDaysInterval(4), S_OK);
    Variant days;
    ASSERT_EQ(schedule->GetDaysInterval(days.get()), S_OK);
    EXPECT_EQ(Text(days.get()), "4");
    // The task in memory is still the scheduler's current task.
    ASSERT_EQ(scheduler->SaveTask(), S_OK);
    // Reads the file back to show that the change made after the job was released reached the task
    // that SaveTask writes. at() throws if no trigger was stored, which fails the test instead of
    // reading past the end.
    EXPECT_EQ(Stored().at(0).Type.Daily.DaysInterval, 4);
}

}  // namespace
