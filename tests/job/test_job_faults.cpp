// The Job over the in-memory task service: every platform call of every member failed once,
// the account and idle rules, and the run status texts for states Wine cannot produce.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "job/job.h"
#include "server/failure.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/contract_members.h"
#include "tests/support/error_object.h"
#include "tests/support/in_memory_service.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::Variant;
using qsm::support::FaultSite;
using qsm::support::InMemoryService;
using qsm::support::StoredTask;

namespace {

constexpr HRESULT kPlanned = E_FAIL;
// E_FAIL, 0x80004005, with bit 0x00040000 added: the form in which the Job's members hand back a
// platform failure they have reported.
constexpr HRESULT kPlannedMarked = HRESULT(0x80044005);
constexpr const wchar_t* kTaskName = L"job_fault_tests";
// Unusual enough that finding it in a description or a recorded argument cannot be chance.
constexpr const wchar_t* kSecret = L"Pw-4471-distinctive-Qx";

// A variant that holds no string gives a text no test expects, so a wrong type shows up as a
// mismatch and the union is not read as a BSTR.
std::wstring Text(const VARIANT* v) { return V_VT(v) == VT_BSTR ? qsm::TextOf(V_BSTR(v)) : L"<not a string>"; }

class JobFaults : public ComTest {
protected:
    // Prepares the stored task but opens nothing, so a test can change stored_ first. The account
    // is there because put_Password is refused without one.
    void SetUp() override {
        SetErrorInfo(0, nullptr);
        stored_.hasAccount = true;
        stored_.account = L"job_fault_user";
        stored_.application = L"app.exe";
        stored_.flags = 0x0201;
        stored_.triggers.push_back(qsm::support::DailyTrigger(2035, 6, 15, 10, 5));
    }
    // Both interfaces must be released before the count is read, or the fixture's own references
    // would look like leaks.
    void TearDown() override {
        job_.Reset();
        task_.Reset();
        EXPECT_EQ(service_->LiveReferences(), 0);
        SetErrorInfo(0, nullptr);
    }

    // Stores the prepared task and opens a new Job on it; the call record starts empty.
    void Open() {
        job_.Reset();
        task_.Reset();
        service_->Put(kTaskName, stored_);
        ASSERT_EQ(service_.OpenTask(kTaskName, task_.GetAddressOf()), S_OK);
        ASSERT_EQ(qsm::Job::New(job_.GetAddressOf(), task_.Get(), kTaskName), S_OK);
        // Cleared last, so that the calls made by opening the task and building the Job are not
        // counted as the tested member's.
        service_->ClearCalls();
    }

    // Reads through the same ITask the Job was built on, so it sees changes in memory that were
    // not saved. It is itself a platform call: tests check the call record before using it.
    DWORD TaskFlags() {
        DWORD flags = 0;
        EXPECT_EQ(task_->GetFlags(&flags), S_OK);
        return flags;
    }
    DWORD TaskMaxRunTime() {
        DWORD ms = 0;
        EXPECT_EQ(task_->GetMaxRunTime(&ms), S_OK);
        return ms;
    }

    InMemoryService service_;
    // The template for the next Open: a change made here has no effect on a Job that is already
    // open.
    StoredTask stored_;
    ComPtr<ITask> task_;
    ComPtr<IJob> job_;
};

// One member call with whatever it hands out released at once.
struct Member {
    const char* name;  // as the type library names it, without "IJob."
    // Runs against a freshly opened Job, once to list its platform calls and once more for each of
    // them. The arguments must therefore make the member succeed when nothing is failed.
    std::function<HRESULT(IJob*)> call;
    const wchar_t* unreportedOp = nullptr;  // a failure returned as it came, without a report
    // For GetLastRunStatus, which answers S_OK and puts the platform's code in its first out
    // value.
    bool neverFails = false;                // the platform's failure is the payload
};

// Covers the getters with one string out value; Bstr frees the text on return, so the reference
// and fault checks can repeat the call freely.
HRESULT GetText(IJob* j, HRESULT (STDMETHODCALLTYPE IJob::*get)(BSTR*)) {
    Bstr out;
    return (j->*get)(out.put());
}
HRESULT TwoOuts(IJob* j, HRESULT (STDMETHODCALLTYPE IJob::*get)(VARIANT*, VARIANT*)) {
    Variant a, b;
    return (j->*get)(a.get(), b.get());
}

const std::vector<Member>& Members() {
    static const std::vector<Member> members = {
        {"Account get", [](IJob* j) { return GetText(j, &IJob::get_Account); }},
        {"Account put", [](IJob* j) { return j->put_Account(Bstr(L"other").get()); }},
        {"Password put", [](IJob* j) { return j->put_Password(Bstr(kSecret).get()); }},
        {"ApplicationName get", [](IJob* j) { return GetText(j, &IJob::get_ApplicationName); }},
        {"ApplicationName put", [](IJob* j) { return j->put_ApplicationName(Bstr(L"b.exe").get()); }},
        {"Parameters get", [](IJob* j) { return GetText(j, &IJob::get_Parameters); }},
        {"Parameters put", [](IJob* j) { return j->put_Parameters(Bstr(L"/x").get()); }},
        {"WorkingFolder get", [](IJob* j) { return GetText(j, &IJob::get_WorkingFolder); }},
        {"WorkingFolder put", [](IJob* j) { return j->put_WorkingFolder(Bstr(L"C:\\").get()); }},
        {"Comment get", [](IJob* j) { return GetText(j, &IJob::get_Comment); }},
        {"Comment put", [](IJob* j) { return j->put_Comment(Bstr(L"c").get()); }},
        {"Creator get", [](IJob* j) { return GetText(j, &IJob::get_Creator); }},
        {"Creator put", [](IJob* j) { return j->put_Creator(Bstr(L"me").get()); }},
        {"GetMaxRunTime", [](IJob* j) { return TwoOuts(j, &IJob::GetMaxRunTime); }},
        {"SetMaxRunTime", [](IJob* j) { return j->SetMaxRunTime(1, 0); }},
        {"SetTaskIdleTime", [](IJob* j) { return j->SetTaskIdleTime(10, 0); }, L"GetFlags"},
        {"GetTaskIdleTime", [](IJob* j) { return TwoOuts(j, &IJob::GetTaskIdleTime); }},
        {"NextRunTime get", [](IJob* j) { return GetText(j, &IJob::get_NextRunTime); }},
        {"LastRunTime get", [](IJob* j) { return GetText(j, &IJob::get_LastRunTime); }},
        {"Status get", [](IJob* j) { return GetText(j, &IJob::get_Status); }},
        {"LastResult get", [](IJob* j) { Variant v; return j->get_LastResult(v.get()); }},
        {"GetLastRunStatus", [](IJob* j) { return TwoOuts(j, &IJob::GetLastRunStatus); }, nullptr, true},
        {"GetFlags", [](IJob* j) { return TwoOuts(j, &IJob::GetFlags); }},
        {"Schedule get", [](IJob* j) { ComPtr<ISchedule> s; return j->get_Schedule(1, s.GetAddressOf()); }},
        {"EditSchedule", [](IJob* j) { ComPtr<ISchedule> s; return j->EditSchedule(1, s.GetAddressOf()); }},
        {"AddScheduleEx", [](IJob* j) {
             Variant index;
             return j->AddScheduleEx(RUN_WEEKLY, Bstr(L"10:30").get(), Bstr(L"3/7/2031").get(), nullptr, NON_PERIODIC,
                                     index.get());
         }},
        {"DeleteSchedule", [](IJob* j) { LONG deleted = 0; return j->DeleteSchedule(1, &deleted); }},
        // Adding to the present flags, then overwriting them.
        {"SetFlags", [](IJob* j) { return j->SetFlags(Bstr(L"DISABLE_JOB|STOP_JOB_AT_MAX_TIME").get(), DONT_OVERWRITE_EXISTING); }},
        {"SetFlags", [](IJob* j) { return j->SetFlags(Bstr(L"DISABLE_JOB").get(), OVERWRITE_EXISTING); }},
    };
    return members;
}

// The members of IJob left out of Members(), and why: some of their failed calls are answered
// otherwise than with the marked code, and the fault matrix (tests/matrix) fails every one of
// their calls with the outcome that call owes.
const std::map<std::wstring, const char*>& FailedInTheMatrixOnly() {
    static const std::map<std::wstring, const char*> members = {
        {L"IJob.AddSchedule", "a failed save is its status, returned unreported"},
        {L"IJob.GetSchedules", "a trigger whose text cannot be read gets one of the server's own"},
        {L"IJob.GetPermissions", "it calls the security functions, not the task service"},
    };
    return members;
}

TEST_F(JobFaults, EveryMemberIsFailedHereOrInTheMatrix) {
    std::set<std::wstring> listed;
    for (const Member& m : Members()) listed.insert(L"IJob." + std::wstring(m.name, m.name + strlen(m.name)));
    qsm::support::ExpectEveryMemberListed(qsm::support::ContractMembers(L"IJob"), listed, FailedInTheMatrixOnly(),
                                          "add your member here: Members() of tests/job/test_job_faults.cpp, or "
                                          "FailedInTheMatrixOnly() with the reason");
}

// Works in two passes for each member: a clean run records which platform calls it makes, then
// each recorded call is failed in a run of its own on a new Job. A platform call added to a member
// is thus covered without a change here.
TEST_F(JobFaults, EveryPlatformCallFailedOnce) {
    int sites = 0;
    for (const Member& m : Members()) {
        Open();
        // SUCCEEDED and not S_OK, because some getters pass on another success status, such as
        // 0x00041303 for a task that has never run.
        ASSERT_TRUE(SUCCEEDED(m.call(job_.Get()))) << m.name;
        // Kept as a copy, since the Open in the inner loop clears the service's record.
        const std::vector<FaultSite> calls = service_->Sites();
        // Without this check a member that made no call would skip the inner loop and pass
        // untested.
        EXPECT_FALSE(calls.empty()) << m.name << " made no platform call";
        for (const FaultSite& site : calls) {
            ++sites;
            const std::string where = std::string(m.name) + " at " + testing::PrintToString(ToString(site));
            Open();
            SetErrorInfo(0, nullptr);
            // Planned after Open, so that the failure hits the member's call and not the opening
            // of the task.
            service_->Fail(site, kPlanned);
            const HRESULT hr = m.call(job_.Get());
            // Taken right after the call, before the releases and the next round can touch the
            // thread's error object.
            const std::optional<std::wstring> description = TakeErrorDescription();
            if (m.neverFails) {
                EXPECT_EQ(hr, S_OK) << where;
                EXPECT_FALSE(description) << where;
            } else if (m.unreportedOp && site.op == m.unreportedOp) {
                EXPECT_EQ(hr, kPlanned) << where;
                EXPECT_FALSE(description) << where;
            } else {
                EXPECT_EQ(hr, kPlannedMarked) << where;
                ASSERT_TRUE(description) << where;
                EXPECT_FALSE(description->empty()) << where;
                EXPECT_EQ(description->find(kSecret), std::wstring::npos) << where;
            }
            job_.Reset();
            task_.Reset();
            // Counted at every site, so a reference lost on one error path is pinned to that path
            // and not first noticed in TearDown.
            EXPECT_EQ(service_->LiveReferences(), 0) << where;
        }
    }
    // Guards against a record that has become too thin: the table has 25 entries, so one call for
    // each would give just 25 sites.
    EXPECT_GE(sites, 30);
}

TEST_F(JobFaults, PasswordKeepsTheAccountAndNeedsOne) {
    Open();
    // A null password is accepted without any platform call, so not even the account is looked up.
    EXPECT_EQ(job_->put_Password(nullptr), S_OK);
    EXPECT_TRUE(service_->Calls().empty());
    EXPECT_EQ(job_->put_Password(Bstr(kSecret).get()), S_OK);
    Bstr account;
    EXPECT_EQ(job_->get_Account(account.put()), S_OK);
    // The account name is still the stored one after the password was set.
    EXPECT_EQ(qsm::TextOf(account.get()), L"job_fault_user");

    stored_.hasAccount = false;
    stored_.account.clear();
    Open();
    EXPECT_EQ(job_->put_Password(Bstr(kSecret).get()), HRESULT(0x8004130F));
    const std::optional<std::wstring> description = TakeErrorDescription();
    ASSERT_TRUE(description);
    EXPECT_FALSE(description->empty());
    // The missing account is noticed before anything is written, and put_Password gives the same
    // code as get_Account does below.
    EXPECT_FALSE(service_->Called(L"SetAccountInformation"));
    EXPECT_EQ(job_->get_Account(account.put()), HRESULT(0x8004130F));
}

TEST_F(JobFaults, AFailingAccountCallShowsNothingOfThePassword) {
    // Differing kinds of codes are tried because the description may be built from the code; none
    // of the resulting texts may quote the password.
    for (HRESULT code : {E_FAIL, E_INVALIDARG, HRESULT(0x80041310), HRESULT(0x800700C1)}) {
        Open();
        service_->Fail(L"SetAccountInformation", code);
        EXPECT_EQ(job_->put_Password(Bstr(kSecret).get()), qsm::Marked(code));
        const std::optional<std::wstring> description = TakeErrorDescription();
        ASSERT_TRUE(description);
        EXPECT_EQ(description->find(kSecret), std::wstring::npos) << *description;
        for (const auto& call : service_->Calls())
            EXPECT_EQ(call.arg.find(kSecret), std::wstring::npos) << testing::PrintToString(call.op);
    }
}

TEST_F(JobFaults, FailedGettersLeaveTheirOutsAlone) {
    Open();
    service_->Fail(L"GetComment", kPlanned);
    // Not a real string: freeing or reading it would be an error, so the member must leave it
    // untouched. A plain BSTR holds it because a Bstr would try to free it.
    BSTR sentinel = reinterpret_cast<BSTR>(0x1234);
    BSTR out = sentinel;
    EXPECT_EQ(job_->get_Comment(&out), kPlannedMarked);
    EXPECT_EQ(out, sentinel);

    service_->Fail(L"GetMaxRunTime", kPlanned);
    Variant hours, minutes;
    EXPECT_EQ(job_->GetMaxRunTime(hours.get(), minutes.get()), kPlannedMarked);
    // GetMaxRunTime differs from the other getters here: after a failure its hours are a VT_I4 of
    // 0, not an untouched variant.
    EXPECT_EQ(V_VT(hours.get()), VT_I4);
    EXPECT_EQ(V_I4(hours.get()), 0);
    EXPECT_EQ(V_I4(minutes.get()), 0);

    // The flag lists are given both or neither.
    service_->Fail(L"GetMaxRunTime", kPlanned);
    Variant enabled, disabled;
    // GetFlags also needs the run limit, so a failed GetMaxRunTime fails it, and neither list may
    // be filled by then.
    EXPECT_EQ(job_->GetFlags(enabled.get(), disabled.get()), kPlannedMarked);
    EXPECT_EQ(V_VT(enabled.get()), VT_EMPTY);
    EXPECT_EQ(V_VT(disabled.get()), VT_EMPTY);

    service_->Fail(L"GetExitCode", kPlanned);
    Variant result;
    EXPECT_EQ(job_->get_LastResult(result.get()), kPlannedMarked);
    EXPECT_EQ(V_VT(result.get()), VT_EMPTY);
}

TEST_F(JobFaults, IdleWaitTakesTheLowSixteenBits) {
    // Each value is cut to a WORD: -1 becomes 65535, 65536 becomes 0 and 65537 becomes 1. The pair
    // 0 and 5 shows that one positive argument is enough for the wait to be written.
    struct Case { LONG idle, deadline; WORD wantIdle, wantDeadline; } cases[] = {
        {10, 0, 10, 0}, {10, -1, 10, 65535}, {10, 65536, 10, 0}, {0, 5, 0, 5}, {65537, 1, 1, 1},
    };
    for (const auto& c : cases) {
        Open();
        EXPECT_EQ(job_->SetTaskIdleTime(c.idle, c.deadline), S_OK);
        Variant idle, deadline;
        EXPECT_EQ(job_->GetTaskIdleTime(idle.get(), deadline.get()), S_OK);
        EXPECT_EQ(V_I4(idle.get()), c.wantIdle) << c.idle << "/" << c.deadline;
        EXPECT_EQ(V_I4(deadline.get()), c.wantDeadline) << c.idle << "/" << c.deadline;
        // The stored 0x0201 plus 0x0010, the start-only-if-idle flag, which SetTaskIdleTime turns
        // on together with the wait.
        EXPECT_EQ(TaskFlags(), 0x0211u);
    }

    // No positive argument: nothing is asked of the platform.
    Open();
    EXPECT_EQ(job_->SetTaskIdleTime(0, 0), S_OK);
    EXPECT_EQ(job_->SetTaskIdleTime(-3, 0), S_OK);
    EXPECT_TRUE(service_->Calls().empty());

    // A refused idle wait leaves the flag set in memory.
    service_->Fail(L"SetIdleWait", E_NOTIMPL);
    EXPECT_EQ(job_->SetTaskIdleTime(10, 0), HRESULT(0x80044001));
    // The flags are written before the wait and are not rolled back. The two calls above changed
    // nothing, so the flag seen here comes from the refused call.
    EXPECT_EQ(TaskFlags(), 0x0211u);
}

TEST_F(JobFaults, RunStatusTexts) {
    struct Case { HRESULT status; const wchar_t* name; } statuses[] = {
        {HRESULT(0x00041300), L"SCHED_S_TASK_READY"}, {HRESULT(0x00041301), L"SCHED_S_TASK_RUNNING"},
        {HRESULT(0x80041313), L"SCHED_E_UNKNOWN_OBJECT_VERSION"}, {HRESULT(0x80041314), L"Unknown Status"},
    };
    for (const auto& c : statuses) {
        // Set before Open, which is what carries the status into the service.
        stored_.run.status = c.status;
        Open();
        Bstr name;
        EXPECT_EQ(job_->get_Status(name.put()), S_OK);  // the call's status, not the task's
        EXPECT_EQ(qsm::TextOf(name.get()), c.name);
    }

    // Never run: the platform's success status passes through with the zero record.
    stored_.run = {};
    Open();
    Bstr last;
    // The getters return this status themselves and still fill their out value, so a caller that
    // tests for S_OK alone would take a task that never ran for a failure.
    EXPECT_EQ(job_->get_LastRunTime(last.put()), HRESULT(0x00041303));
    EXPECT_EQ(qsm::TextOf(last.get()), L"0/0/0\t0:00");
    Variant result;
    EXPECT_EQ(job_->get_LastResult(result.get()), HRESULT(0x00041303));
    EXPECT_EQ(V_VT(result.get()), VT_I4);
    EXPECT_EQ(V_I4(result.get()), 0);
    Variant code, description;
    EXPECT_EQ(job_->GetLastRunStatus(code.get(), description.get()), S_OK);
    EXPECT_EQ(V_VT(code.get()), VT_I4);
    // 267011 is 0x00041303 in decimal: here the status travels in the out value while the call
    // itself returns S_OK.
    EXPECT_EQ(V_I4(code.get()), 267011);
    EXPECT_EQ(V_VT(description.get()), VT_BSTR);

    // SYSTEMTIME puts the day of the week before the day, so this is Sunday, 1 January 2012, and
    // the next line Saturday, 31 December 2011. The texts drop the 30 seconds and do not pad
    // month, day or hour.
    stored_.nextRun = {2012, 1, 0, 1, 0, 0, 0, 0};
    stored_.run.lastRun = {2011, 12, 6, 31, 23, 59, 30, 0};
    stored_.run.exitCode = 0xFFFFFFFF;
    stored_.run.status = HRESULT(0x00041306);
    Open();
    Bstr next;
    EXPECT_EQ(job_->get_NextRunTime(next.put()), S_OK);
    EXPECT_EQ(qsm::TextOf(next.get()), L"1/1/2012\t0:00");
    EXPECT_EQ(job_->get_LastRunTime(last.put()), S_OK);
    EXPECT_EQ(qsm::TextOf(last.get()), L"12/31/2011\t23:59");
    EXPECT_EQ(job_->get_LastResult(result.get()), S_OK);
    // The exit code 0xFFFFFFFF is handed out as a signed long, hence -1.
    EXPECT_EQ(V_I4(result.get()), -1);
    EXPECT_EQ(job_->GetLastRunStatus(code.get(), description.get()), S_OK);
    // The code tells how the GetExitCode call ended, here S_OK; it is neither the exit code -1 nor
    // the run status 0x00041306.
    EXPECT_EQ(V_I4(code.get()), 0);
    const std::wstring text = Text(description.get());
    // Must stop the test on a shorter text, because size() - 2 would wrap round and substr would
    // throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");  // the system's line end stays
}

TEST_F(JobFaults, LastRunStatusCarriesAFailureAndTextWithInsertMarkers) {
    Open();
    // The system text for 0x800700C1 holds an insert marker; it comes back as it is.
    service_->Fail(L"GetExitCode", HRESULT(0x800700C1));
    Variant code, description;
    EXPECT_EQ(job_->GetLastRunStatus(code.get(), description.get()), S_OK);
    // The code arrives as the platform gave it, without the mark that other members add to a
    // failure.
    EXPECT_EQ(V_I4(code.get()), LONG(0x800700C1));
    EXPECT_EQ(Text(description.get()), L"Bad EXE format for %1.\r\n");

    // Status 2351 reads the system's text for it, not the connection's own text for 2351.
    service_->Fail(L"GetExitCode", HRESULT(2351));
    EXPECT_EQ(job_->GetLastRunStatus(code.get(), description.get()), S_OK);
    EXPECT_EQ(V_I4(code.get()), 2351);
    const std::string system = qsm::MessageText(2351);
    // Widens the text char by char, which is right for plain ASCII.
    EXPECT_EQ(Text(description.get()), std::wstring(system.begin(), system.end()));
    EXPECT_NE(Text(description.get()), L"This Computer Name is Invalid");

    // A code without any system text gives the empty description.
    service_->Fail(L"GetExitCode", HRESULT(0x80049999));
    EXPECT_EQ(job_->GetLastRunStatus(code.get(), description.get()), S_OK);
    EXPECT_EQ(V_I4(code.get()), LONG(0x80049999));
    EXPECT_EQ(Text(description.get()), L"");
    // Three calls have met a planned status by now and all answered S_OK, so no error object may
    // be waiting.
    EXPECT_FALSE(TakeErrorDescription());
}

TEST_F(JobFaults, SetFlagsAddingKeepsWhatIsNotNamed) {
    stored_.flags = 0x1201;  // wake to run, hidden, interactive
    stored_.maxRunTime = 5400000;
    Open();
    // An empty list names no flag, so adding it leaves both the flags and the 90 minute limit
    // (5400000 ms) as they were.
    EXPECT_EQ(job_->SetFlags(Bstr(L"").get(), DONT_OVERWRITE_EXISTING), S_OK);
    EXPECT_FALSE(service_->Called(L"SetMaxRunTime"));
    EXPECT_EQ(TaskFlags(), 0x1201u);
    EXPECT_EQ(TaskMaxRunTime(), 5400000u);

    // Only eight fields are read: the ninth name neither sets nor clears its flag.
    const Bstr nine(L"DISABLE_JOB|DELETE_JOB_WHEN_DONE|RUN_ONLY_IF_LOGGED_ON|STOP_JOB_AT_MAX_TIME|"
                    L"START_ONLY_IF_IDLE|STOP_ON_IDLE_END|DONT_START_IF_ON_BATTERY|"
                    L"STOP_IF_BATTERYMODE_STARTS|WAKE_COMPUTER_TO_RUN");
    stored_.flags = 0x0201;
    Open();
    EXPECT_EQ(job_->SetFlags(nine.get(), DONT_OVERWRITE_EXISTING), S_OK);
    // Seven of the eight names read are flag bits that add up to 0x20F6; with the stored 0x0201
    // that makes 0x22F7. STOP_JOB_AT_MAX_TIME has no bit and acts on the run limit. The ninth name
    // would have added 0x1000.
    EXPECT_EQ(TaskFlags(), 0x22F7u);
    // 72 hours in milliseconds, replacing the 90 minutes stored above.
    EXPECT_EQ(TaskMaxRunTime(), 259200000u);
    stored_.flags = 0x1201;
    Open();
    EXPECT_EQ(job_->SetFlags(nine.get(), DONT_OVERWRITE_EXISTING), S_OK);
    // 0x1201 with 0x20F6 added: the wake bit 0x1000 was already stored and survives, although its
    // name stands in the unread ninth place.
    EXPECT_EQ(TaskFlags(), 0x32F7u);
    Open();
    EXPECT_EQ(job_->SetFlags(nine.get(), OVERWRITE_EXISTING), S_OK);
    // Overwriting keeps nothing of the stored 0x1201, so the hidden, interactive and wake bits go
    // as well.
    EXPECT_EQ(TaskFlags(), 0x20F6u);

    // The flag word is written as its low 16 bits.
    stored_.flags = 0x00010000;
    Open();
    EXPECT_EQ(job_->SetFlags(Bstr(L"DISABLE_JOB").get(), DONT_OVERWRITE_EXISTING), S_OK);
    // 0x00010000 with 0x0004 added is 0x00010004, and the low 16 bits of that are 0x0004.
    EXPECT_EQ(TaskFlags(), 0x0004u);
}

TEST_F(JobFaults, SetFlagsWritesNothingWithoutThePresentWord) {
    // Writing without the present word would silently clear the flags to be kept.
    Open();
    service_->Fail(L"GetFlags", kPlanned);
    EXPECT_EQ(job_->SetFlags(Bstr(L"STOP_JOB_AT_MAX_TIME").get(), DONT_OVERWRITE_EXISTING), kPlannedMarked);
    // The list names the run limit, so this also shows that the flags are read before the limit is
    // written.
    EXPECT_FALSE(service_->Called(L"SetMaxRunTime"));
    EXPECT_FALSE(service_->Called(L"SetFlags"));
    // Can read the flags because the planned failure was used up by the member's own GetFlags.
    EXPECT_EQ(TaskFlags(), 0x0201u);

    // Overwriting does not read the present word at all.
    Open();
    EXPECT_EQ(job_->SetFlags(Bstr(L"DISABLE_JOB").get(), OVERWRITE_EXISTING), S_OK);
    EXPECT_FALSE(service_->Called(L"GetFlags"));

    // A refused limit stops before the flags; a refused flag word keeps the new limit.
    Open();
    service_->Fail(L"SetMaxRunTime", kPlanned);
    EXPECT_EQ(job_->SetFlags(Bstr(L"DISABLE_JOB").get(), OVERWRITE_EXISTING), kPlannedMarked);
    // Shows the order of writing: the run limit first, then the flags.
    EXPECT_FALSE(service_->Called(L"SetFlags"));
    Open();
    service_->Fail(L"SetFlags", kPlanned);
    EXPECT_EQ(job_->SetFlags(Bstr(L"DISABLE_JOB").get(), OVERWRITE_EXISTING), kPlannedMarked);
    // Overwriting without STOP_JOB_AT_MAX_TIME sets the limit to 0xFFFFFFFF, which means no limit.
    // It stays in memory although the call failed, while the flags keep their old value.
    EXPECT_EQ(TaskMaxRunTime(), 0xFFFFFFFFu);
    EXPECT_EQ(TaskFlags(), 0x0201u);
}

}  // namespace
