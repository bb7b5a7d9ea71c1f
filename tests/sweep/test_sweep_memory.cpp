// The bad-input sweep against the in-memory task service: every member of the three
// interfaces, called late-bound as a script calls it, with each class of bad input in each
// of its arguments. Each call gets a fresh store and fresh objects; it must give a clear
// answer, store nothing it should not, and leave no platform object alive.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "job/job_file.h"
#include "scheduler/job_scheduler.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/contract_members.h"
#include "tests/support/in_memory_service.h"
#include "tests/support/narrow.h"
#include "tests/sweep/late_bound.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
using qsm::support::InMemoryService;
using qsm::support::ServiceState;
using qsm::support::StoredTask;
using namespace sweep;

namespace {

constexpr wchar_t kTask[] = L"sweep_task";
constexpr wchar_t kProgId[] = L"QuarnelScheduleMgr.JobScheduler.1";
constexpr WORD kTriggers = 2;
constexpr HRESULT kNameTooLong = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
constexpr HRESULT kInvalidName = HRESULT_FROM_WIN32(ERROR_INVALID_NAME);

std::wstring Snapshot(const ServiceState& state) {
    std::wstring text;
    for (const std::wstring& name : state.Names()) {
        const StoredTask& t = *state.Find(name);
        text += name + L"|" + t.application + L"|" + t.parameters + L"|" + t.workingDirectory + L"|" + t.comment +
                L"|" + t.creator + L"|" + (t.hasAccount ? t.account : L"<none>") + L"|" + std::to_wstring(t.flags) +
                L"|" + std::to_wstring(t.maxRunTime) + L"|" + std::to_wstring(t.run.status) + L"|" +
                std::to_wstring(t.triggers.size()) + L"|";
        for (const TASK_TRIGGER& trigger : t.triggers) {
            const auto* bytes = reinterpret_cast<const BYTE*>(&trigger);
            for (size_t i = 0; i < sizeof(trigger); ++i) text += std::to_wstring(bytes[i]) + L",";
        }
        text += L"\n";
    }
    return text;
}

// A store with one task of two triggers, a scheduler aimed at a named computer, a Job on the
// task (the scheduler's current task) and a Schedule on its first trigger.
struct Fixture {
    InMemoryService service;
    ComPtr<IJobScheduler> scheduler;
    ComPtr<IJob> job;
    ComPtr<ISchedule> schedule;

    Fixture() {
        StoredTask task;
        task.application = L"C:\\tools\\report.exe";
        task.hasAccount = true;
        task.account = L"sweep_user";
        task.triggers.push_back(qsm::support::DailyTrigger(2035, 6, 15, 10, 5));
        task.triggers.push_back(qsm::support::DailyTrigger(2035, 7, 1, 22, 45, 3));
        service->Put(kTask, task);
        EXPECT_EQ(qsm::JobScheduler::New(scheduler.GetAddressOf()), S_OK);
        EXPECT_EQ(scheduler->put_ComputerName(Bstr(L"sweep-host").get()), S_OK);
        EXPECT_EQ(scheduler->EditTask(Bstr(kTask).get(), job.GetAddressOf()), S_OK);
        EXPECT_EQ(job->EditSchedule(1, schedule.GetAddressOf()), S_OK);
        service->ClearCalls();
    }
    IDispatch* Target(const std::wstring& iface) {
        if (iface == L"IJob") return job.Get();
        if (iface == L"ISchedule") return schedule.Get();
        return scheduler.Get();
    }
    void Release() {
        schedule.Reset();
        job.Reset();
        scheduler.Reset();
    }
};

// A value the member accepts, for the arguments that are not under test.
VARIANT GoodValue(const Member& member, const Param& param) {
    const std::wstring& n = param.name;
    if (param.kind == ParamKind::Text) {
        if (n == L"bstrTaskName") {
            if (member.name == L"AddTask" || member.name == L"AddTaskEx") return Text(L"sweep_new");
            if (member.name == L"DeleteTask") return Text(L"sweep_absent");
            return Text(kTask);
        }
        if (n == L"bstrStartTime") return Text(L"10:30");
        if (n == L"bstrStartDate") return Text(L"3/7/2031");
        if (n == L"bstrEndDate") return Text(L"12/31/2031");
        if (n == L"nWeekDays") return Text(L"MONDAY");
        if (n == L"nMonths") return Text(L"JANUARY");
        if (n == L"bstrEnableFlags") return Text(L"DISABLE_JOB");
        if (member.name == L"StartTime") return Text(L"11:00");
        if (member.name == L"StartDate" || member.name == L"EndDate") return Text(L"4/1/2031");
        return Text(L"sweep_text");
    }
    if (n == L"lScheduleIndex") return Number(1);
    if (n == L"lMaxRunHours" || n == L"lWeekInterval") return Number(1);
    if (n == L"lIdleWait" || n == L"lDaysInterval") return Number(2);
    if (n == L"lDayofMonth") return Number(15);
    if (n == L"lMinDuration") return Number(120);
    if (n == L"lMinInterval") return Number(60);
    if (member.name == L"ScheduleType") return Number(RUN_ONCE);
    return Number(0);
}

struct BadValue {
    std::wstring label;
    std::function<VARIANT(Fixture&)> make;
    bool byReference = false;  // passed as a script passes a variable: a reference to it
};

std::vector<BadValue> TextClasses() {
    return {
        {L"null string", [](Fixture&) { return NullText(); }},
        {L"empty string", [](Fixture&) { return Text(L""); }},
        {L"100000 characters", [](Fixture&) { return Text(std::wstring(100000, L'a')); }},
        {L"embedded NUL", [](Fixture&) { return Text(std::wstring(L"ab\0cd", 5)); }},
        {L"number", [](Fixture&) { return Number(42); }},
        {L"real", [](Fixture&) { return Real(1.5); }},
        {L"array", [](Fixture&) { return List(); }},
        {L"object", [](Fixture& f) { return Object(f.scheduler.Get()); }},
        {L"VT_NULL", [](Fixture&) { return OfType(VT_NULL); }},
        {L"VT_EMPTY", [](Fixture&) { return OfType(VT_EMPTY); }},
        {L"omitted", [](Fixture&) { return Omitted(); }},
        {L"variable holding a string", [](Fixture&) { return Text(L"sweep_ref"); }, true},
        {L"variable holding a number", [](Fixture&) { return Number(7); }, true},
        {L"variable holding nothing", [](Fixture&) { return OfType(VT_EMPTY); }, true},
        {L"variable holding an omission", [](Fixture&) { return Omitted(); }, true},
    };
}

std::vector<BadValue> NumberClasses() {
    return {
        {L"text abc", [](Fixture&) { return Text(L"abc"); }},
        {L"text 12", [](Fixture&) { return Text(L"12"); }},
        {L"null string", [](Fixture&) { return NullText(); }},
        {L"array", [](Fixture&) { return List(); }},
        {L"object", [](Fixture& f) { return Object(f.scheduler.Get()); }},
        {L"VT_NULL", [](Fixture&) { return OfType(VT_NULL); }},
        {L"VT_EMPTY", [](Fixture&) { return OfType(VT_EMPTY); }},
        {L"omitted", [](Fixture&) { return Omitted(); }},
        {L"-1", [](Fixture&) { return Number(-1); }},
        {L"0", [](Fixture&) { return Number(0); }},
        {L"2^31-1", [](Fixture&) { return Number(LONG_MAX); }},
        {L"-2^31", [](Fixture&) { return Number(LONG_MIN); }},
        {L"8", [](Fixture&) { return Number(8); }},
        {L"1e10", [](Fixture&) { return Real(1e10); }},
        {L"variable holding 3", [](Fixture&) { return Number(3); }, true},
        {L"variable holding a string", [](Fixture&) { return Text(L"abc"); }, true},
        {L"variable holding nothing", [](Fixture&) { return OfType(VT_EMPTY); }, true},
    };
}

std::vector<BadValue> IndexClasses() {
    return {{L"index 0", [](Fixture&) { return Number(0); }},
            {L"index -1", [](Fixture&) { return Number(-1); }},
            {L"index count+1", [](Fixture&) { return Number(kTriggers + 1); }}};
}

// Names that reach outside the Tasks folder, name a device, or overflow the platform's path.
std::vector<std::wstring> PathNames() {
    return {L"sweep\\x", L"sweep/x", L"..", L"..\\sweep", L"sweep:x", L"C:\\sweep", L"\\\\host\\share\\sweep",
            L"CON", L"nul", L"COM1", L"LPT9", L"con.job", L"AUX .txt", L"CON:", L"nul:", L"COM1:", L"AUX:x",
            L"con:x", L"LPT9 :"};
}
std::vector<std::wstring> LongNames() {
    return {std::wstring(239, L'n'), std::wstring(248, L'n'), std::wstring(300, L'n')};
}

// What the server answers for a name before the platform sees it: a name with a path
// separator or a device name is no name of a job file in the Tasks folder, and a name whose
// job file would not fit a path is too long. 0: the name goes to the platform.
HRESULT RefusalOf(const std::wstring& name) {
    if (name.size() > 238) return kNameTooLong;
    if (name.find_first_of(L"\\/") != std::wstring::npos) return kInvalidName;
    static const std::wstring kDevices[] = {L"CON",  L"nul",  L"COM1",  L"LPT9",  L"con.job", L"AUX .txt",
                                            L"CON:", L"nul:", L"COM1:", L"AUX:x", L"con:x",   L"LPT9 :"};
    for (const std::wstring& device : kDevices)
        if (name == device) return kInvalidName;
    return S_OK;
}

std::vector<BadValue> NameClasses() {
    std::vector<BadValue> values;
    for (const std::wstring& name : PathNames())
        values.push_back({L"name " + name, [name](Fixture&) { return Text(name); }});
    for (const std::wstring& name : LongNames())
        values.push_back({L"name of " + std::to_wstring(name.size()), [name](Fixture&) { return Text(name); }});
    return values;
}

std::vector<BadValue> OutClasses() {
    return {{L"out by value", [](Fixture&) { return Number(5); }},
            {L"out VT_NULL", [](Fixture&) { return OfType(VT_NULL); }}};
}

bool Saves(const std::wstring& name) {
    return name == L"AddTask" || name == L"AddTaskEx" || name == L"AddSchedule" || name == L"AddScheduleEx" ||
           name == L"DeleteSchedule" || name == L"SaveTask" || name == L"StartTask" || name == L"StopTask";
}

struct Tally {
    int calls = 0;
    std::map<std::wstring, int> answers;
};

std::wstring AnswerName(HRESULT hr) {
    switch (hr) {
        case DISP_E_TYPEMISMATCH: return L"type mismatch";
        case DISP_E_BADPARAMCOUNT: return L"bad argument count";
        case DISP_E_PARAMNOTOPTIONAL: return L"argument not optional";
        case DISP_E_OVERFLOW: return L"overflow";
        case DISP_E_EXCEPTION: return L"member's failure";
        case DISP_E_NOTACOLLECTION: return L"not a collection";
        default: {
            wchar_t hex[16];
            swprintf(hex, 16, L"0x%08lX", ULONG(hr));
            return SUCCEEDED(hr) ? L"success" : hex;
        }
    }
}

// One call with argument `position` taken from `bad` (or none: -1 for argument count cases).
// `extra` adds one argument too many; `drop` leaves all out.
struct Case {
    const Member* member;
    int position = -1;
    const BadValue* bad = nullptr;
    bool extra = false, none = false;
    std::wstring Label() const {
        std::wstring label = member->Label();
        if (bad) label += L" " + member->params[position].name + L"=" + bad->label;
        if (extra) label += L" with one argument too many";
        if (none) label += L" with no arguments";
        return label;
    }
};

void RunCase(const Case& c, Tally& tally, const std::function<void(HRESULT, const EXCEPINFO&)>& expect = nullptr) {
    const std::string where = Narrow(c.Label());
    SCOPED_TRACE(where);
    Fixture f;
    const std::wstring before = Snapshot(*f.service);
    std::wstring newName;
    HRESULT hr = S_OK;
    {
        Call call;
        if (!c.none) {
            for (size_t i = 0; i < c.member->params.size(); ++i) {
                const Param& p = c.member->params[i];
                const bool underTest = int(i) == c.position;
                if (p.kind == ParamKind::Out && !underTest) {
                    call.AddReference(OfType(VT_EMPTY));
                    continue;
                }
                VARIANT value = underTest ? c.bad->make(f) : GoodValue(*c.member, p);
                if (p.name == L"bstrTaskName") {  // the name as the dispatch layer makes it text
                    qsm::Variant text;
                    if (SUCCEEDED(VariantChangeType(text.get(), &value, 0, VT_BSTR)))
                        newName = qsm::TextOf(V_BSTR(text.get()));
                }
                if (underTest && c.bad->byReference) call.AddReference(value);
                else call.Add(value);
            }
            if (c.extra) call.Add(Number(1));
        }
        SetErrorInfo(0, nullptr);
        hr = call.Invoke(f.Target(c.member->iface), *c.member);
        ++tally.calls;
        ++tally.answers[AnswerName(hr)];
        if (getenv("SWEEP_LOG"))
            printf("%s -> %s 0x%08lX\n", where.c_str(), Narrow(AnswerName(hr)).c_str(), ULONG(call.exception.scode));
        EXPECT_TRUE(IsClearDispatchAnswer(hr)) << "answer 0x" << std::hex << ULONG(hr);
        if (hr == DISP_E_EXCEPTION) {
            EXPECT_TRUE(FAILED(call.exception.scode)) << std::hex << ULONG(call.exception.scode);
            if (call.exception.bstrDescription) {
                EXPECT_EQ(qsm::TextOf(call.exception.bstrSource), kProgId);
            }
        }
        if (expect) expect(hr, call.exception);
    }

    // The store: only the members that save may change it, and only as they say.
    const std::wstring after = Snapshot(*f.service);
    const std::wstring& name = c.member->name;
    if (!Saves(name) || FAILED(hr)) {
        EXPECT_EQ(after, before) << "the store changed";
    } else if (name == L"AddTask" || name == L"AddTaskEx") {
        EXPECT_EQ(f.service->Count(), 2u);
        EXPECT_TRUE(after == before || f.service->Has(newName)) << "stored under another name";
    } else if (name == L"AddSchedule" || name == L"AddScheduleEx" || name == L"DeleteSchedule") {
        EXPECT_EQ(f.service->Count(), 1u);
    }
    f.Release();
    EXPECT_EQ(f.service->LiveReferences(), 0) << "platform objects left alive";
}

class BadInputSweep : public ComTest {
protected:
    void TearDown() override {
        SetErrorInfo(0, nullptr);
    }
};

// The members of the three interfaces, as the type library describes them.
std::vector<Member> AllMembers() {
    std::vector<Member> members;
    Fixture f;
    for (auto* iface : {L"IJobScheduler", L"IJob", L"ISchedule"}) {
        auto found = MembersOf(f.Target(iface), iface);
        members.insert(members.end(), found.begin(), found.end());
    }
    f.Release();
    return members;
}

TEST_F(BadInputSweep, EveryMemberEveryArgumentEveryClassOfBadInput) {
    const std::vector<Member> members = AllMembers();
    // The objects' own type descriptions hand the sweep every member of the library.
    std::set<std::wstring> swept;
    for (const Member& member : members) swept.insert(member.Label());
    qsm::support::ExpectEveryMemberListed(qsm::support::ContractMembers(), swept, {},
                                          "the sweep takes its members from the type description of each object of"
                                          " Fixture::Target (tests/sweep/test_sweep_memory.cpp), and that lacks it");

    const auto texts = TextClasses(), numbers = NumberClasses(), indexes = IndexClasses(), names = NameClasses(),
               outs = OutClasses();
    Tally tally;
    for (const Member& member : members) {
        RunCase({&member, -1, nullptr, true}, tally);
        if (!member.params.empty()) RunCase({&member, -1, nullptr, false, true}, tally);
        for (size_t p = 0; p < member.params.size(); ++p) {
            const Param& param = member.params[p];
            const std::vector<BadValue>* classes =
                param.kind == ParamKind::Out ? &outs : param.kind == ParamKind::Text ? &texts : &numbers;
            for (const BadValue& bad : *classes) RunCase({&member, int(p), &bad}, tally);
            if (param.name == L"lScheduleIndex") {
                // Indexes outside 1..count: E_INVALIDARG, with no error object.
                for (const BadValue& bad : indexes)
                    RunCase({&member, int(p), &bad}, tally, [](HRESULT hr, const EXCEPINFO& e) {
                        EXPECT_EQ(ULONG(hr), ULONG(DISP_E_EXCEPTION));
                        EXPECT_EQ(ULONG(e.scode), ULONG(E_INVALIDARG));
                        EXPECT_EQ(e.bstrDescription, nullptr);
                    });
            }
            if (param.name == L"bstrTaskName") {
                std::vector<std::wstring> all = PathNames();
                for (const std::wstring& name : LongNames()) all.push_back(name);
                for (size_t k = 0; k < names.size(); ++k) {
                    const HRESULT refusal = RefusalOf(all[k]);
                    RunCase({&member, int(p), &names[k]}, tally, [refusal](HRESULT hr, const EXCEPINFO& e) {
                        if (refusal == S_OK) return;
                        EXPECT_EQ(ULONG(hr), ULONG(DISP_E_EXCEPTION));
                        EXPECT_EQ(ULONG(e.scode), ULONG(refusal));
                        EXPECT_NE(e.bstrDescription, nullptr) << "refused without an error object";
                    });
                }
            }
        }
    }
    printf("bad-input sweep (in-memory service): %d late-bound calls over %zu members;", tally.calls, members.size());
    for (const auto& [answer, count] : tally.answers) printf(" %s %d;", Narrow(answer).c_str(), count);
    printf("\n");
}

// What a variable holds, as text: its type and its value, element by element for a list.
std::wstring Describe(const VARIANT& v) {
    std::wstring text = std::to_wstring(V_VT(&v)) + L":";
    if (V_VT(&v) & VT_ARRAY) {
        SAFEARRAY* array = V_ARRAY(&v);
        LONG low = 0, high = -1;
        if (array && FAILED(SafeArrayGetLBound(array, 1, &low))) return text + L"(no bounds)";
        if (array && FAILED(SafeArrayGetUBound(array, 1, &high))) return text + L"(no bounds)";
        for (LONG i = low; i <= high && V_VT(&v) == (VT_ARRAY | VT_VARIANT); ++i) {
            qsm::Variant item;
            SafeArrayGetElement(array, &i, item.get());
            text += L"[" + Describe(*item.get()) + L"]";
        }
        return text + L"(" + std::to_wstring(high - low + 1) + L")";
    }
    qsm::Variant shown;
    if (V_VT(&v) != VT_DISPATCH && V_VT(&v) != VT_UNKNOWN &&
        SUCCEEDED(VariantChangeType(shown.get(), const_cast<VARIANT*>(&v), 0, VT_BSTR)))
        text += qsm::TextOf(V_BSTR(shown.get()));
    return text;
}

ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

VARIANT OfTypeWithValue(VARTYPE vt) {
    VARIANT v = Number(12);
    VariantChangeType(&v, &v, 0, vt);
    return v;
}

// A list of one element of type `vt` (VT_VARIANT, VT_BSTR or VT_I4).
VARIANT ListOf(VARTYPE vt) {
    VARIANT v = OfType(VT_ARRAY | vt);
    V_ARRAY(&v) = SafeArrayCreateVector(vt, 0, 1);
    VARIANT item = vt == VT_I4 ? Number(1) : Text(L"one");
    void* element = vt == VT_VARIANT ? static_cast<void*>(&item)
                    : vt == VT_BSTR  ? static_cast<void*>(V_BSTR(&item))
                                     : static_cast<void*>(&V_I4(&item));
    LONG first = 0;
    SafeArrayPutElement(V_ARRAY(&v), &first, element);
    VariantClear(&item);
    return v;
}

// One value of every variant type a caller can pass by value.
std::vector<BadValue> ByValueClasses() {
    std::vector<BadValue> values = {
        {L"VT_EMPTY", [](Fixture&) { return OfType(VT_EMPTY); }},
        {L"VT_NULL", [](Fixture&) { return OfType(VT_NULL); }},
        {L"VT_ERROR", [](Fixture&) { VARIANT v = OfType(VT_ERROR); V_ERROR(&v) = E_FAIL; return v; }},
        {L"omitted", [](Fixture&) { return Omitted(); }},
        {L"VT_BSTR", [](Fixture&) { return Text(L"xyz"); }},
        {L"null VT_BSTR", [](Fixture&) { return NullText(); }},
        {L"VT_DISPATCH", [](Fixture& f) { return Object(f.scheduler.Get()); }},
        {L"VT_UNKNOWN", [](Fixture& f) { VARIANT v = Object(f.scheduler.Get()); V_VT(&v) = VT_UNKNOWN; return v; }},
        {L"VT_ARRAY|VT_VARIANT", [](Fixture&) { return ListOf(VT_VARIANT); }},
        {L"VT_ARRAY|VT_BSTR", [](Fixture&) { return ListOf(VT_BSTR); }},
        {L"VT_ARRAY|VT_I4", [](Fixture&) { return ListOf(VT_I4); }},
    };
    for (VARTYPE vt : {VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_DECIMAL, VT_I1, VT_UI1, VT_UI2, VT_UI4,
                       VT_I8, VT_UI8, VT_INT, VT_UINT})
        values.push_back({L"vt " + std::to_wstring(vt), [vt](Fixture&) { return OfTypeWithValue(vt); }});
    return values;
}

// What the other [out] variables hold before the call: the member gives it up.
std::vector<BadValue> HeldByOtherOuts() {
    return {{L"nothing", [](Fixture&) { return OfType(VT_EMPTY); }},
            {L"a string", [](Fixture&) { return Text(L"held"); }},
            {L"a list", [](Fixture&) {
                 VARIANT v = OfType(VT_ARRAY | VT_VARIANT);  // of one empty element
                 V_ARRAY(&v) = SafeArrayCreateVector(VT_VARIANT, 0, 1);
                 return v;
             }},
            {L"an object", [](Fixture& f) { return Object(f.job.Get()); }}};
}

// The members with [out] parameters.
std::vector<Member> MembersWithOuts() {
    std::vector<Member> found;
    for (const Member& member : AllMembers())
        for (const Param& p : member.params)
            if (p.kind == ParamKind::Out) {
                found.push_back(member);
                break;
            }
    return found;
}

// A call of `member` with each [out] argument a reference to a variable holding `held` of
// its parameter (null: nothing), except argument `special` (-1: none), which gets `value` by
// value, or, when `typed`, a typed reference to a variable holding it; and a good value for
// every other argument.
struct OutsCall {
    Fixture f;
    Call call;
    std::vector<VARIANT*> outs;  // the variables, by parameter (null for the others)

    OutsCall(const Member& member, const std::vector<const BadValue*>& held, int special = -1,
             const BadValue* value = nullptr, bool typed = false) {
        for (size_t i = 0; i < member.params.size(); ++i) {
            const Param& p = member.params[i];
            outs.push_back(nullptr);
            if (int(i) == special && typed) outs.back() = call.AddTypedReference(value->make(f));
            else if (int(i) == special) call.Add(value->make(f));
            else if (p.kind == ParamKind::Out)
                outs.back() = call.AddReference(i < held.size() && held[i] ? held[i]->make(f) : OfType(VT_EMPTY));
            else call.Add(GoodValue(member, p));
        }
    }
    // The member's own code for a failure it reports.
    HRESULT Invoke(const Member& member) {
        SetErrorInfo(0, nullptr);
        const HRESULT hr = call.Invoke(f.Target(member.iface), member);
        return hr == DISP_E_EXCEPTION ? call.exception.scode : hr;
    }
};

// A by-value argument for an [out] parameter, of each variant type, while the other [out]
// arguments refer to variables holding every combination of nothing, strings, lists and
// objects: the call answers as with that [out] by reference too, the other variables get the
// same values, and the argument given by value stays the caller's own: the caller clears it
// afterwards, which faults at once (OANOCACHE=1) if the server released it.
TEST_F(BadInputSweep, OutParametersGivenByValue) {
    const auto values = ByValueClasses(), held = HeldByOtherOuts();
    int calls = 0;
    for (const Member& member : MembersWithOuts())
        for (size_t p = 0; p < member.params.size(); ++p) {
            if (member.params[p].kind != ParamKind::Out) continue;
            std::vector<size_t> others;
            for (size_t o = 0; o < member.params.size(); ++o)
                if (o != p && member.params[o].kind == ParamKind::Out) others.push_back(o);
            size_t combinations = 1;
            for (size_t k = 0; k < others.size(); ++k) combinations *= held.size();
            for (size_t combination = 0; combination < combinations; ++combination) {
                std::vector<const BadValue*> holding(member.params.size(), nullptr);
                std::wstring holds;
                for (size_t k = 0, digits = combination; k < others.size(); ++k, digits /= held.size()) {
                    holding[others[k]] = &held[digits % held.size()];
                    holds += L" " + member.params[others[k]].name + L" holding " + holding[others[k]]->label;
                }
                // That [out] by reference too: the answer and the values to expect.
                HRESULT expected;
                std::vector<std::wstring> expectedOuts;
                {
                    OutsCall baseline(member, holding);
                    expected = baseline.Invoke(member);
                    for (VARIANT* out : baseline.outs) expectedOuts.push_back(out ? Describe(*out) : L"");
                }
                for (const BadValue& value : values) {
                    SCOPED_TRACE(Narrow(member.Label() + L" " + member.params[p].name + L"=" + value.label +
                                        L" by value," + holds));
                    OutsCall c(member, holding, int(p), &value);
                    VARIANT given = OfType(VT_EMPTY);
                    VariantCopy(&given, const_cast<VARIANT*>(&c.call.Argument(p)));
                    const std::wstring before = Describe(given);
                    VariantClear(&given);
                    const ULONG references = References(c.f.scheduler.Get());
                    EXPECT_EQ(ULONG(c.Invoke(member)), ULONG(expected));
                    EXPECT_EQ(Describe(c.call.Argument(p)), before) << "the argument given by value changed";
                    EXPECT_EQ(References(c.f.scheduler.Get()), references) << "an object given by value was released";
                    for (size_t o : others)
                        EXPECT_EQ(Describe(*c.outs[o]), expectedOuts[o]) << Narrow(member.params[o].name);
                    ++calls;
                }  // the caller clears its variables and its arguments
            }
        }
    printf("bad-input sweep (outs given by value): %d calls\n", calls);
}

// Typed variables of the caller's passed by reference for each [out] parameter, as binding
// libraries of other languages pass them: after a successful call the variable holds what a
// variant passed by reference gets, converted to the variable's type; where that cannot be
// converted the call is a type mismatch at that argument and the variable keeps its value.
TEST_F(BadInputSweep, TypedOutVariables) {
    const std::vector<BadValue> typed = {
        {L"a long", [](Fixture&) { return Number(-1); }},
        {L"a string", [](Fixture&) { return Text(L"earlier"); }},
        {L"a double", [](Fixture&) { return Real(-1.5); }},
        {L"a boolean", [](Fixture&) { return OfTypeWithValue(VT_BOOL); }},
        {L"an object", [](Fixture& f) { return Object(f.job.Get()); }},
    };
    int calls = 0, converted = 0;
    for (const Member& member : MembersWithOuts())
        for (size_t p = 0; p < member.params.size(); ++p) {
            if (member.params[p].kind != ParamKind::Out) continue;
            for (const BadValue& variable : typed) {
                SCOPED_TRACE(Narrow(member.Label() + L" " + member.params[p].name + L" as " + variable.label));
                std::vector<const BadValue*> holding(member.params.size(), nullptr);
                holding[p] = &variable;
                // What a variant passed by reference, holding the same value, gets.
                HRESULT expected;
                qsm::Variant expectedValue;
                bool convertible;
                {
                    OutsCall baseline(member, holding);
                    const VARTYPE type = V_VT(baseline.outs[p]);
                    expected = baseline.Invoke(member);
                    convertible = SUCCEEDED(VariantChangeType(expectedValue.get(), baseline.outs[p], 0, type));
                }
                OutsCall c(member, {}, int(p), &variable, true);
                const std::wstring before = Describe(*c.outs[p]);
                const HRESULT hr = c.Invoke(member);
                ++calls;
                if (FAILED(expected)) {
                    EXPECT_EQ(ULONG(hr), ULONG(expected));
                    EXPECT_EQ(Describe(*c.outs[p]), before);
                } else if (convertible) {
                    EXPECT_EQ(ULONG(hr), ULONG(S_OK));
                    EXPECT_EQ(Describe(*c.outs[p]), Describe(*expectedValue.get()));
                    ++converted;
                } else {
                    EXPECT_EQ(ULONG(hr), ULONG(DISP_E_TYPEMISMATCH));
                    EXPECT_EQ(c.call.argError, UINT(c.call.Count() - 1 - p)) << "puArgErr";
                    EXPECT_EQ(Describe(*c.outs[p]), before) << "the variable keeps its value";
                }
            }
        }
    printf("bad-input sweep (typed out variables): %d calls, %d values converted\n", calls, converted);
}

// A library that can pass variants only by reference leaves an argument out as a reference to
// the omission marker: every member answers, stores and gives back exactly what it does for
// the omission passed by value.
TEST_F(BadInputSweep, OmissionsPassedByReference) {
    struct Outcome {
        HRESULT answer;
        std::wstring store, result;
    };
    int calls = 0;
    for (const Member& member : AllMembers())
        for (size_t p = 0; p < member.params.size(); ++p) {
            if (member.params[p].kind == ParamKind::Out || member.kind == INVOKE_PROPERTYPUT) continue;
            SCOPED_TRACE(Narrow(member.Label() + L" " + member.params[p].name));
            Outcome outcomes[2];
            for (bool byReference : {false, true}) {
                Fixture f;
                Call call;
                for (size_t i = 0; i < member.params.size(); ++i) {
                    const Param& param = member.params[i];
                    if (i == p && byReference) call.AddReference(Omitted());
                    else if (i == p) call.Add(Omitted());
                    else if (param.kind == ParamKind::Out) call.AddReference(OfType(VT_EMPTY));
                    else call.Add(GoodValue(member, param));
                }
                SetErrorInfo(0, nullptr);
                HRESULT hr = call.Invoke(f.Target(member.iface), member);
                if (hr == DISP_E_EXCEPTION) hr = call.exception.scode;
                const bool object = V_VT(&call.result) == VT_DISPATCH;
                outcomes[byReference] = {hr, Snapshot(*f.service), object ? L"an object" : Describe(call.result)};
                ++calls;
            }
            EXPECT_EQ(ULONG(outcomes[1].answer), ULONG(outcomes[0].answer));
            EXPECT_EQ(outcomes[1].store, outcomes[0].store) << "what was stored";
            EXPECT_EQ(outcomes[1].result, outcomes[0].result);
        }
    printf("bad-input sweep (omissions by reference): %d calls\n", calls);
}

// An [out] variable that holds the omission marker (a procedure handing on one of its own
// omitted optional variants) is still a variable: each [out] of every member, and all of a
// member's at once, answer, store and are written exactly as empty variables are.
TEST_F(BadInputSweep, OutVariablesHoldingTheOmission) {
    const BadValue omission{L"the omission", [](Fixture&) { return Omitted(); }};
    struct Outcome {
        HRESULT answer;
        std::wstring store, result;
        std::vector<std::wstring> outs;
    };
    auto outcomeOf = [](const Member& member, const std::vector<const BadValue*>& holding) {
        OutsCall c(member, holding);
        Outcome outcome{c.Invoke(member), L"", L"", {}};
        outcome.store = Snapshot(*c.f.service);
        outcome.result = V_VT(&c.call.result) == VT_DISPATCH ? L"an object" : Describe(c.call.result);
        for (VARIANT* out : c.outs) outcome.outs.push_back(out ? Describe(*out) : L"");
        return outcome;
    };
    int calls = 0;
    for (const Member& member : MembersWithOuts()) {
        const Outcome empty = outcomeOf(member, {});
        std::vector<std::vector<const BadValue*>> shapes;  // each [out] alone, then all of them
        std::vector<const BadValue*> all(member.params.size(), nullptr);
        for (size_t p = 0; p < member.params.size(); ++p) {
            if (member.params[p].kind != ParamKind::Out) continue;
            shapes.emplace_back(member.params.size(), nullptr);
            shapes.back()[p] = all[p] = &omission;
        }
        if (shapes.size() > 1) shapes.push_back(all);
        for (const auto& holding : shapes) {
            std::wstring which;
            for (size_t p = 0; p < holding.size(); ++p)
                if (holding[p]) which += L" " + member.params[p].name;
            SCOPED_TRACE(Narrow(member.Label() + L" with the omission in" + which));
            const Outcome got = outcomeOf(member, holding);
            EXPECT_EQ(ULONG(got.answer), ULONG(empty.answer));
            EXPECT_EQ(got.store, empty.store) << "what was stored";
            EXPECT_EQ(got.result, empty.result);
            EXPECT_EQ(got.outs, empty.outs) << "what the [out] variables hold";
            ++calls;
        }
    }
    printf("bad-input sweep ([out] variables holding the omission): %d calls\n", calls);
}

// A put sent as a put by reference, as some late-binding clients send every put of a variant
// variable: each property's put by reference of a value, of a variable holding it and of a
// value of another type answers, stores and calls the platform as its plain put does; a put
// by reference of a member without a put finds no member.
TEST_F(BadInputSweep, PutsByReference) {
    struct Outcome {
        HRESULT answer;
        std::wstring store, calls;
    };
    auto outcomeOf = [](const Member& member, const std::function<VARIANT(Fixture&)>& value, bool byReference,
                        bool putByReference) {
        Fixture f;
        Outcome outcome{};
        {
            Call call;
            call.putByReference = putByReference;
            if (byReference) call.AddReference(value(f));
            else call.Add(value(f));
            SetErrorInfo(0, nullptr);
            outcome.answer = call.Invoke(f.Target(member.iface), member);
            if (outcome.answer == DISP_E_EXCEPTION) outcome.answer = call.exception.scode;
        }
        f.scheduler->SaveTask();  // what the put changed, as the store then holds it
        outcome.store = Snapshot(*f.service);
        for (const auto& c : f.service->Calls()) outcome.calls += c.op + L"(" + c.arg + L") ";
        f.Release();
        EXPECT_EQ(f.service->LiveReferences(), 0) << "platform objects left alive";
        return outcome;
    };
    const std::vector<Member> members = AllMembers();
    auto hasPut = [&](const Member& m) {
        for (const Member& other : members)
            if (other.iface == m.iface && other.id == m.id && other.kind == INVOKE_PROPERTYPUT) return true;
        return false;
    };
    int puts = 0, others = 0;
    for (const Member& member : members) {
        if (member.kind != INVOKE_PROPERTYPUT) {
            if (hasPut(member)) continue;  // the get of a property with a put
            SCOPED_TRACE(Narrow(member.Label() + L" put by reference"));
            const Outcome got = outcomeOf(member, [](Fixture&) { return Text(L"x"); }, false, true);
            EXPECT_EQ(ULONG(got.answer), ULONG(DISP_E_MEMBERNOTFOUND));
            ++others;
            continue;
        }
        const Param& param = member.params.at(0);
        const std::vector<std::pair<std::wstring, std::function<VARIANT(Fixture&)>>> values = {
            {L"a good value", [&](Fixture&) { return GoodValue(member, param); }},
            {L"a value of another type",
             [&](Fixture&) { return param.kind == ParamKind::Text ? Number(42) : Text(L"abc"); }},
        };
        for (const auto& [label, value] : values)
            for (bool byReference : {false, true}) {
                SCOPED_TRACE(Narrow(member.Label() + L" by reference of " + label + (byReference ? L" in a variable" : L"")));
                const Outcome plain = outcomeOf(member, value, byReference, false);
                const Outcome got = outcomeOf(member, value, byReference, true);
                EXPECT_EQ(ULONG(got.answer), ULONG(plain.answer));
                EXPECT_EQ(got.store, plain.store) << "what was stored";
                EXPECT_EQ(got.calls, plain.calls) << "the platform calls";
                ++puts;
            }
    }
    printf("bad-input sweep (puts by reference): %d puts as their plain puts, %d members without a put refused\n", puts,
           others);
}

// A script that calls a member as a statement (job.AddSchedule, s.DeleteTask "x") asks for
// no result: the member still runs and succeeds as it would with one.
TEST_F(BadInputSweep, StatementCallsWithoutAResult) {
    const std::vector<Member> members = AllMembers();
    int calls = 0;
    for (const Member& member : members) {
        if (member.kind != INVOKE_FUNC) continue;
        SCOPED_TRACE(Narrow(member.Label()));
        HRESULT withResult = S_OK, without = S_OK;
        for (bool none : {false, true}) {
            Fixture f;
            Call call;
            call.noResult = none;
            for (const Param& p : member.params) {
                if (p.kind == ParamKind::Out) call.AddReference(OfType(VT_EMPTY));
                else call.Add(GoodValue(member, p));
            }
            (none ? without : withResult) = call.Invoke(f.Target(member.iface), member);
            if (call.exception.scode) (none ? without : withResult) = call.exception.scode;
            ++calls;
            f.Release();
        }
        EXPECT_EQ(ULONG(without), ULONG(withResult)) << "without a result: 0x" << std::hex << ULONG(without);
    }
    printf("bad-input sweep (statement calls): %d calls\n", calls);
}

// Late-bound clients that name their arguments (DISPIDs of the parameter names) and leave
// optional ones out: what is left out is "not given", as for positional calls.
TEST_F(BadInputSweep, NamedArgumentsWithOptionalOnesLeftOut) {
    struct NamedCase {
        const wchar_t* label;
        UINT positional;                     // leading arguments given by position
        std::vector<int> named;              // parameter places given by name (99: no such)
        HRESULT answer;
    };
    // AddTaskEx: 0 name, 1 program, 2 parameters, 3 user, 4 password, 5 run type, 6..9 optional.
    const NamedCase cases[] = {
        {L"required ones named, optional ones left out", 0, {0, 1, 3, 4, 5}, S_OK},
        {L"name by position, the rest by name", 1, {1, 3, 4, 5}, S_OK},
        {L"a required one left out", 0, {0, 3, 4, 5}, DISP_E_PARAMNOTOPTIONAL},
        {L"a name that is no parameter", 0, {0, 1, 3, 4, 5, 99}, DISP_E_PARAMNOTFOUND},
        {L"one parameter named twice", 0, {0, 1, 1, 3, 4, 5}, DISP_E_PARAMNOTFOUND},
    };
    for (const NamedCase& c : cases) {
        SCOPED_TRACE(Narrow(c.label));
        Fixture f;
        auto valueOf = [](int place) {
            switch (place) {
                case 0: return Text(L"sweep_named");
                case 1: return Text(L"app.exe");
                case 3: return Text(L"sweep_user");
                case 4: return OfType(VT_EMPTY);
                case 5: return Number(RUN_DAILY);
                default: return Text(L"x");
            }
        };
        // DISPPARAMS holds the named arguments first, then the positional ones last-first.
        std::vector<VARIANT> args;
        std::vector<DISPID> ids;
        for (auto it = c.named.rbegin(); it != c.named.rend(); ++it) {
            args.push_back(valueOf(*it));
            ids.push_back(*it);
        }
        for (UINT k = c.positional; k-- > 0;) args.push_back(valueOf(int(k)));
        DISPPARAMS params{args.data(), ids.data(), UINT(args.size()), UINT(ids.size())};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        UINT argError = 0;
        const HRESULT hr = f.scheduler->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception,
                                               &argError);
        EXPECT_EQ(ULONG(hr), ULONG(c.answer)) << std::hex << ULONG(exception.scode);
        const StoredTask* task = f.service->Find(L"sweep_named");
        EXPECT_EQ(task != nullptr, SUCCEEDED(c.answer));
        if (task) {
            EXPECT_EQ(task->application, L"app.exe");
            EXPECT_FALSE(f.service->Called(L"SetParameters"));  // left out: no parameters call
        }
        for (VARIANT& v : args) VariantClear(&v);
        VariantClear(&result);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        f.Release();
        EXPECT_EQ(f.service->LiveReferences(), 0);
    }
}

// The same for a Job's AddScheduleEx: only the run type named, every text left out.
TEST_F(BadInputSweep, NamedRunTypeAloneAddsADefaultSchedule) {
    Fixture f;
    const wchar_t* names[] = {L"AddScheduleEx", L"nRunType"};
    DISPID ids[2] = {};
    ASSERT_EQ(f.job->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(names), 2, 0, ids), S_OK);
    VARIANT arg = Number(RUN_WEEKLY);
    DISPPARAMS params{&arg, &ids[1], 1, 1};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    EXPECT_EQ(f.job->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result,
                            &exception, nullptr), S_OK);
    EXPECT_TRUE(V_VT(&result) == VT_I4 && V_I4(&result) == kTriggers + 1);
    EXPECT_EQ(f.service->Find(kTask)->triggers.size(), size_t(kTriggers + 1));
    VariantClear(&result);
    f.Release();
    EXPECT_EQ(f.service->LiveReferences(), 0);
}

// The permissions of a Job whose task name leaves the Tasks folder or names a device: refused
// before any security call is made for it.
std::vector<std::wstring> g_askedPaths;

DWORD WINAPI RecordedSecurityInfo(LPCWSTR path, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner,
                                  PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
    g_askedPaths.push_back(path ? path : L"(null)");
    return qsm::jobfile::PlatformSecurity().namedSecurityInfo(path, type, info, owner, group, dacl, sacl, descriptor);
}

TEST_F(BadInputSweep, PermissionsOfJobsWithPathNamesTouchNoFile) {
    qsm::jobfile::SecurityCalls recorded = qsm::jobfile::PlatformSecurity();
    recorded.namedSecurityInfo = RecordedSecurityInfo;
    qsm::jobfile::SetSecurityCalls(&recorded);
    int calls = 0;
    for (const std::wstring& name : PathNames()) {
        SCOPED_TRACE(Narrow(name));
        g_askedPaths.clear();
        Fixture f;
        f.service->Put(name, *f.service->Find(kTask));
        Member jobGet{L"IJobScheduler", L"Job", 2, INVOKE_PROPERTYGET, {{L"bstrTaskName", ParamKind::Text, false}}, true};
        Call open;
        open.Add(Text(name));
        const HRESULT opened = open.Invoke(f.scheduler.Get(), jobGet);
        if (RefusalOf(name) != S_OK) {
            // Such a name opens no task at all.
            EXPECT_EQ(ULONG(opened), ULONG(DISP_E_EXCEPTION));
            EXPECT_EQ(ULONG(open.exception.scode), ULONG(RefusalOf(name)));
            ++calls;
            f.Release();
            continue;
        }
        ASSERT_EQ(opened, S_OK);
        ASSERT_EQ(V_VT(&open.result), VT_DISPATCH);
        Member permissions{L"IJob", L"GetPermissions", 20, INVOKE_FUNC,
                           {{L"varNumPermissions", ParamKind::Out, false}}, true};
        {
            Call call;
            VARIANT* count = call.AddReference(OfType(VT_EMPTY));
            EXPECT_EQ(ULONG(call.Invoke(V_DISPATCH(&open.result), permissions)), ULONG(DISP_E_EXCEPTION));
            EXPECT_EQ(ULONG(call.exception.scode), ULONG(E_INVALIDARG));
            EXPECT_TRUE(V_VT(count) == VT_I4 && V_I4(count) == 0);
            ++calls;
        }
        EXPECT_TRUE(g_askedPaths.empty()) << "asked for " << Narrow(g_askedPaths.front());
        VariantClear(&open.result);
        f.Release();
    }
    qsm::jobfile::SetSecurityCalls(nullptr);
    printf("bad-input sweep (permissions): %d path and device names refused without a file being read\n", calls);
}

}  // namespace
