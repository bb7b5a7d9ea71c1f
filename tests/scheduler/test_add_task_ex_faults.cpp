// AddTaskEx over the in-memory task service: every platform call failed once, the account
// rules, optional parameters and the clock reading.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "scheduler/job_scheduler.h"
#include "server/failure.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/expect_reported.h"
#include "tests/support/in_memory_service.h"
#include "tests/support/error_object.h"
#include "tests/support/narrow.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::support::FaultSite;
using qsm::support::InMemoryService;
using qsm::support::StoredTask;

namespace {

// Calls made through the AddTaskEx helper below use this one name, so Has(kName) tells whether
// such a call left a record behind.
constexpr wchar_t kName[] = L"text_faults_nightly";
constexpr wchar_t kSecret[] = L"s3cr3t-pa55";

// Reported, and the password never reaches the error text.
void ExpectReportedKeepingSecret(HRESULT hr, HRESULT code, const std::string& context) {
    // ExpectReported fills this object while it checks the result, so the search below reads the
    // text that came with this same failure.
    ErrorObject error;
    ExpectReported(hr, code, context, &error);
    EXPECT_EQ(error.description.find(kSecret), std::wstring::npos) << "the password never reaches an error text";
}

// The defaults give a user and non-null parameters, which is why SetAccountInformation and
// SetParameters appear in the call list that the first test expects. Changing a default here
// changes that list. Only the date is left out.
struct Call {
    const wchar_t* user = L"nightly";
    const wchar_t* parameters = L"/full";
    long runType = RUN_MONTHLYDOW;
    const wchar_t* time = L"22:30";
    const wchar_t* date = nullptr;
    const wchar_t* end = L"12/31/2035";
    long periodicity = PERIODIC;
};

// A null field and an empty one must arrive as different values: the account cases further down
// expect no SetParameters call for null parameters but one for the empty text.
HRESULT AddTaskEx(IJobScheduler* scheduler, const Call& c = {}) {
    // These own the strings until the function returns; the call below only borrows their raw
    // pointers.
    Bstr name(kName), program(L"C:\\Backup\\nightly.cmd"), parameters(c.parameters), user(c.user),
        password(kSecret), time(c.time), date(c.date), end(c.end);
    return scheduler->AddTaskEx(name.get(), program.get(), parameters.get(), user.get(), password.get(),
                                TaskRunType(c.runType), time.get(), date.get(), end.get(),
                                TaskPeriodicity(c.periodicity));
}

// The computer name is what makes SetTargetComputer part of the recorded calls. The checks are
// EXPECT because a fatal gtest assertion cannot be used in a function that returns a value.
ComPtr<IJobScheduler> NewScheduler() {
    ComPtr<IJobScheduler> scheduler;
    EXPECT_EQ(qsm::JobScheduler::New(scheduler.GetAddressOf()), S_OK);
    EXPECT_EQ(scheduler->put_ComputerName(Bstr(L"backup-host").get()), S_OK);
    return scheduler;
}

class AddTaskExFaults : public ComTest {
protected:
    // COM keeps the error object per thread. Clearing it stops one left by an earlier test from
    // passing as this test's report.
    void SetUp() override {
        SetErrorInfo(0, nullptr);
    }
};

// A space follows each name, the last one too, so an expected text must also end with a space.
std::wstring Ops(const std::vector<FaultSite>& sites) {
    std::wstring all;
    for (const FaultSite& site : sites) all += site.op + L" ";
    return all;
}

// Runs one faultless call on a service of its own and hands back what it recorded. The fault test
// takes its cases from this list, so the list follows the code under test.
std::vector<FaultSite> SitesOfASuccessfulCall() {
    InMemoryService service;
    ComPtr<IJobScheduler> scheduler = NewScheduler();
    EXPECT_EQ(AddTaskEx(scheduler.Get()), S_OK);
    return service->Sites();
}

TEST_F(AddTaskExFaults, EveryPlatformCallFailedOnceIsReportedAndStoresNothing) {
    const std::vector<FaultSite> sites = SitesOfASuccessfulCall();
    // Fatal on purpose: with an empty or wrong list the loops below would check nothing, or the
    // wrong calls. The 16 calls named here, each failed with two codes, give 32 runs.
    ASSERT_EQ(Ops(sites),
              L"CoCreateInstance SetTargetComputer Activate NewWorkItem SetApplicationName "
              L"SetParameters SetAccountInformation CreateTrigger SetTrigger "
              L"QueryInterface(IPersistFile) GetApplicationName GetParameters GetWorkingDirectory GetCreator "
              L"GetComment Save ");
    // E_FAIL shows the mark being added; a failed save always reads as access denied.
    for (const HRESULT code : {E_FAIL, HRESULT(0x8007001F)}) {
        for (const FaultSite& site : sites) {
            const std::string context = Narrow(qsm::support::ToString(site));
            // A new service for each run keeps a fault or a stored task from reaching the next
            // one.
            InMemoryService service;
            {
                ComPtr<IJobScheduler> scheduler = NewScheduler();
                // Armed only after the scheduler has been made and named, so that the set-up
                // cannot use up the fault.
                service->Fail(site, code);
                // For example, E_FAIL at SetTrigger is expected back as E_FAIL, while E_FAIL at
                // GetComment is expected as E_ACCESSDENIED, because the save is what reads the
                // comment.
                const HRESULT hr = AddTaskEx(scheduler.Get());
                // Saving reads the texts first; their failures are the save's.
                if (site.op == L"Save" || site.op.rfind(L"Get", 0) == 0)
                    ExpectReportedKeepingSecret(hr, E_ACCESSDENIED, context);
                else
                    ExpectReportedKeepingSecret(hr, code, context);
                EXPECT_FALSE(service->Has(kName)) << context;
                // Counted while the scheduler is still alive: the failed call itself must have let
                // go of its platform objects, without waiting for the scheduler's release.
                EXPECT_EQ(service->LiveReferences(), 0) << "the call keeps nothing at " << context;
            }
        }
    }
}

// The name's look-up stops the call only for a stored task, readable or not. A name that
// names nothing goes on to the save, whose failure reads as access denied.
TEST_F(AddTaskExFaults, TheNameLookUpStopsTheCallOnlyForAStoredTask) {
    constexpr HRESULT kSharing = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    struct Case {
        HRESULT lookUp;
        int times;  // the look-up's calls that answer it
        // True expects the look-up's own code back and no NewWorkItem. False expects NewWorkItem
        // to run and the save's failure to be the one reported.
        bool stops;
    } cases[] = {
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 1, false},
        {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), 1, false},
        {HRESULT_FROM_WIN32(ERROR_INVALID_NAME), 1, false},
        {HRESULT_FROM_WIN32(ERROR_FILE_INVALID), 1, true},
        {kSharing, 10, true},
    };
    for (const Case& c : cases) {
        const std::string context = "look-up 0x" + [&] {
            char hex[16];
            // The cast matches %lX, which takes an unsigned long. Eight digits and the terminator
            // fit the 16 characters; a missing file reads "look-up 0x80070002".
            snprintf(hex, sizeof hex, "%08lX", ULONG(c.lookUp));
            return std::string(hex);
        }();
        InMemoryService service;
        {
            ComPtr<IJobScheduler> scheduler = NewScheduler();
            // Fail counts calls from 1, so the sharing case arms Activate calls 1 to 10. With
            // fewer armed, a repeated try could get another answer and the call would go on.
            for (int n = 1; n <= c.times; ++n) service->Fail(L"Activate", c.lookUp, n);
            // In the stopping cases this fault stays unused, since the call ends before Save.
            service->Fail(L"Save", c.lookUp);  // the name the platform could not open, it cannot save
            const HRESULT hr = AddTaskEx(scheduler.Get());
            if (c.stops)
                ExpectReportedKeepingSecret(hr, c.lookUp, context);
            else
                ExpectReportedKeepingSecret(hr, E_ACCESSDENIED, context);
        }
        EXPECT_EQ(service->Called(L"NewWorkItem"), !c.stops) << context;
        EXPECT_FALSE(service->Has(kName)) << context;
        EXPECT_EQ(service->LiveReferences(), 0) << context;
    }
}

TEST_F(AddTaskExFaults, ANameWithAColonIsRefusedBeforeThePlatformSeesIt) {
    InMemoryService service;
    {
        ComPtr<IJobScheduler> scheduler = NewScheduler();
        Bstr name(L"text_faults:stream"), program(L"C:\\Backup\\nightly.cmd");
        // Called directly because the helper fixes the name. The null arguments leave the colon as
        // the reason for the refusal.
        const HRESULT hr = scheduler->AddTaskEx(name.get(), program.get(), nullptr, nullptr, nullptr, RUN_DAILY,
                                                nullptr, nullptr, nullptr, NON_PERIODIC);
        ExpectReportedKeepingSecret(hr, HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "a ':'");
    }
    // Activate is the name's look-up, so its absence shows that the refusal comes before even that
    // step.
    EXPECT_FALSE(service->Called(L"Activate"));
    EXPECT_FALSE(service->Called(L"NewWorkItem"));
    EXPECT_EQ(service->Count(), 0u);
    EXPECT_EQ(service->LiveReferences(), 0);
}

// The cases are an hour past 23, month 0, a two-digit year, and two bad texts in one call.
// CreateTrigger has already run when they are refused, but SetTrigger has not, so the half-made
// task is dropped unsaved.
TEST_F(AddTaskExFaults, RejectedTextStopsBeforeTheRecordIsWritten) {
    const Call cases[] = {
        {.time = L"25:00"},
        {.date = L"0/1/2035"},
        {.end = L"12/31/99"},
        {.time = L"-1:30", .end = L"garbage"},
    };
    for (const Call& c : cases) {
        InMemoryService service;
        ComPtr<IJobScheduler> scheduler = NewScheduler();
        ExpectReportedKeepingSecret(AddTaskEx(scheduler.Get(), c), E_INVALIDARG, "a rejected text");
        EXPECT_TRUE(service->Called(L"CreateTrigger"));
        EXPECT_FALSE(service->Called(L"SetTrigger"));
        EXPECT_FALSE(service->Called(L"Save"));
        EXPECT_FALSE(service->Has(kName));
        // Released by hand, as no inner scope ends before the count; a reference the scheduler
        // still held would show up in it.
        scheduler.Reset();
        EXPECT_EQ(service->LiveReferences(), 0);
    }
}

TEST_F(AddTaskExFaults, FaultInsideTheCallReportsTheLastServiceResult) {
    InMemoryService service;
    {
        ComPtr<IJobScheduler> scheduler = NewScheduler();
        service->Before(L"SetTrigger", 1, [] { throw std::runtime_error("fault"); });
        // CreateTrigger, the step before, succeeded, so the last service result is S_OK, and that
        // is the code expected although the call did not finish.
        ExpectReportedKeepingSecret(AddTaskEx(scheduler.Get()), S_OK, "a fault before SetTrigger");
        EXPECT_FALSE(service->Has(kName));
    }
    EXPECT_EQ(service->LiveReferences(), 0);
}

// SYSTEM matches in upper, lower or mixed case and is set as an account with an empty name, but
// only as the whole text: "SYSTEMS" stays an ordinary account. A null user makes no account call,
// so hasAccount tells it apart from SYSTEM, whose stored name is empty too.
TEST_F(AddTaskExFaults, AccountAndParametersFollowTheirRules) {
    struct {
        const wchar_t* user;
        const wchar_t* parameters;
        bool accountCall, hasAccount;
        const wchar_t* account;
        bool parametersCall;
    } cases[] = {
        {L"SYSTEM", L"/full", true, true, L"", true},
        {L"system", L"", true, true, L"", true},
        {L"SyStEm", nullptr, true, true, L"", false},
        {L"SYSTEMS", L"x", true, true, L"SYSTEMS", true},
        {L"backup", L"x", true, true, L"backup", true},
        {nullptr, L"x", false, false, L"", true},
    };
    for (const auto& c : cases) {
        const std::string context = Narrow(c.user ? c.user : L"(null user)");
        InMemoryService service;
        {
            ComPtr<IJobScheduler> scheduler = NewScheduler();
            Call call;
            call.user = c.user;
            call.parameters = c.parameters;
            ASSERT_EQ(AddTaskEx(scheduler.Get(), call), S_OK) << context;
        }
        const StoredTask* stored = service->Find(kName);
        ASSERT_NE(stored, nullptr) << context;
        EXPECT_EQ(service->Called(L"SetAccountInformation"), c.accountCall) << context;
        EXPECT_EQ(stored->hasAccount, c.hasAccount) << context;
        EXPECT_EQ(stored->account, c.account) << context;
        EXPECT_EQ(service->Called(L"SetParameters"), c.parametersCall) << context;
        // Null and empty parameters both end as an empty stored text; only the SetParameters check
        // above tells them apart.
        EXPECT_EQ(stored->parameters, c.parameters ? c.parameters : L"") << context;
        EXPECT_EQ(stored->application, L"C:\\Backup\\nightly.cmd");
        EXPECT_EQ(service->LiveReferences(), 0);
    }
}

TEST_F(AddTaskExFaults, DefaultsComeFromTheClockAndMonthsAreJanuaryOnly) {
    InMemoryService service;
    // SYSTEMTIME puts the day of the week before the day: 2 is Tuesday and 9 is the day of the
    // month.
    service->SetNow(SYSTEMTIME{2032, 11, 2, 9, 23, 47, 31, 500});
    {
        ComPtr<IJobScheduler> scheduler = NewScheduler();
        Call call;
        // Null here and the empty text for the end cover both ways to leave a value out; the date
        // is already null in Call.
        call.time = nullptr;
        call.end = L"";
        call.periodicity = NON_PERIODIC;
        call.runType = RUN_MONTHLYDATE;
        ASSERT_EQ(AddTaskEx(scheduler.Get(), call), S_OK);
    }
    const StoredTask* stored = service->Find(kName);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->triggers.size(), 1u);
    const TASK_TRIGGER& t = stored->triggers[0];
    EXPECT_EQ(t.wBeginYear, 2032);
    EXPECT_EQ(t.wBeginMonth, 11);
    EXPECT_EQ(t.wBeginDay, 9);
    EXPECT_EQ(t.wStartHour, 23);
    EXPECT_EQ(t.wStartMinute, 47);
    EXPECT_EQ(t.TriggerType, TASK_TIME_TRIGGER_MONTHLYDATE);
    // Bit 0 stands for day 1, so the monthly day is the first and not the clock's 9; the clock
    // supplies only the begin date and the start time.
    EXPECT_EQ(t.Type.MonthlyDate.rgfDays, 0x1u);
    EXPECT_EQ(t.Type.MonthlyDate.rgfMonths, TASK_JANUARY);
    // No flag is set, so the empty end text gave the trigger no end date.
    EXPECT_EQ(t.rgFlags, 0u);
    EXPECT_EQ(t.MinutesInterval, 0u);
}

}  // namespace
