// The compiled type library, read back through ITypeLib/ITypeInfo, against the contract.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/narrow.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;

namespace {

// One member as "slot|dispid|kind|name|params|help", params as "flags type name" joined by "; ".
const std::vector<std::wstring> kIJob = {
    L"7|1|get|Schedule|in long lScheduleIndex; out,retval ISchedule** ppISchedule|Returns a schedule object",
    L"8|2|get|Account|out,retval BSTR* bstrRetAccount|For getting the Account Information",
    L"9|2|put|Account|in BSTR -|For setting the Account Information",
    L"10|3|put|Password|in BSTR -|For setting the Password",
    L"11|4|get|ApplicationName|out,retval BSTR* bstrRetApplName|For getting the Application Name",
    L"12|4|put|ApplicationName|none BSTR -|For setting the Application Name",
    L"13|5|get|Parameters|out,retval BSTR* bstrRetParameters|For getting the Parameters",
    L"14|5|put|Parameters|none BSTR -|For setting the Parameters",
    L"15|6|get|WorkingFolder|out,retval BSTR* bstrRetFolderPath|For getting the Working Folder",
    L"16|6|put|WorkingFolder|none BSTR -|For setting the Working Folder",
    L"17|7|get|Comment|out,retval BSTR* bstrRetComment|For getting the Comment",
    L"18|7|put|Comment|none BSTR -|For setting the Comment",
    L"19|8|get|NextRunTime|out,retval BSTR* bstrRetNextRunTime|For getting the NextRunTime",
    L"20|9|get|LastRunTime|out,retval BSTR* bstrRetLastRunTime|For getting the LastRunTime",
    L"21|10|get|Status|out,retval BSTR* bstrRetStatus|For getting the Status of the Job",
    L"22|11|get|LastResult|out,retval VARIANT* varLastResult|For getting the Last Result of the Job",
    L"23|12|get|Creator|out,retval BSTR* bstrRetCreator|For getting the Creator",
    L"24|12|put|Creator|none BSTR -|For setting the Creator",
    L"25|13|method|GetMaxRunTime|out VARIANT* varMaxRunHours; out VARIANT* varMaxRunMinutes|For getting maximum run time",
    L"26|14|method|SetMaxRunTime|in long lMaxRunHours; in long lMaxRunMinutes|For setting maximum run time",
    L"27|15|method|AddSchedule|out,retval VARIANT* varScheduleIndex|For adding new schedule",
    L"28|16|method|AddScheduleEx|in TaskRunType nRunType; optional BSTR bstrStartTime; optional BSTR bstrStartDate; "
    L"optional BSTR bstrEndDate; optional TaskPeriodicity nPeriodicity; out,retval VARIANT* varScheduleIndex|"
    L"For adding new schedule to existing task in the Scheduler",
    L"29|17|method|EditSchedule|in long lScheduleIndex; out,retval ISchedule** ppISchedule|For editing the schedule",
    L"30|18|method|DeleteSchedule|in long lScheduleIndex; out,retval long* blnRetVal|"
    L"For deleting a schedule in the existing task in the Scheduler",
    L"31|19|method|GetSchedules|out VARIANT* varNumSchedules; out,retval VARIANT* varSchedules|"
    L"For getting the Schedule assigned for the Task in the Scheduler",
    L"32|20|method|GetPermissions|out VARIANT* varNumPermissions; out,retval VARIANT* varPermissions|For getting the permissions",
    L"33|21|method|SetFlags|in BSTR bstrEnableFlags; in TaskFlagSetting nFlagSetting|For setting the Flags",
    L"34|22|method|GetFlags|out VARIANT* varEnabledFlags; out VARIANT* varDisabledFlags|For getting the Flags",
    L"35|23|method|SetTaskIdleTime|in long lIdleWait; in long lMaxWait|For setting the IdleTime",
    L"36|24|method|GetTaskIdleTime|out VARIANT* varIdleWait; out VARIANT* varMaxWait|For getting the IdleTime",
    L"37|25|method|GetLastRunStatus|out VARIANT* varLastRunStatus; out VARIANT* varLastRunStatusDesc|"
    L"For getting the Last Result Status and description of the Job",
};

// Entries stand in vtable order, because ExpectMembers compares entry i with the library's
// function i. Slots begin at 7, since IUnknown takes slots 0 to 2 and IDispatch 3 to 6. Inserting
// a member in the middle therefore means renumbering every entry after it.
const std::vector<std::wstring> kISchedule = {
    L"7|1|get|ScheduleType|out,retval TaskRunType* runType|For getting schedule type",
    L"8|1|put|ScheduleType|in TaskRunType -|For setting schedule type",
    L"9|2|get|StartTime|out,retval BSTR* bstrStartTime|For getting the StartTime for the Task",
    L"10|2|put|StartTime|in BSTR -|For setting the StartTime for the Task",
    L"11|3|get|StartDate|out,retval BSTR* bstrStartDate|For getting the StartDate for the Task",
    L"12|3|put|StartDate|in BSTR -|For setting the StartDate for the Task",
    L"13|4|get|EndDate|out,retval BSTR* bstrEndDate|For getting the EndDate for the Task",
    L"14|4|put|EndDate|in BSTR -|For setting the EndDate for the Task",
    L"15|5|method|GetDaysInterval|out VARIANT* varInterval|For getting the Days Interval",
    L"16|6|method|GetWeekInfo|out VARIANT* varInterval; out VARIANT* varWeekDays|For getting the Week Interval and WeekDays",
    L"17|7|method|GetMonthlyDateInfo|out VARIANT* varInterval; out VARIANT* varMonths|For getting the MonthlyDate Information",
    L"18|8|method|GetMonthlyDOWInfo|out VARIANT* runWeek; out VARIANT* weekDays; out VARIANT* varMonths|"
    L"For getting the MonthlyDOW Information",
    L"19|9|method|GetRepeatTask|out VARIANT* varInterval; out VARIANT* varDuration; out VARIANT* varRepeatFlag|"
    L"For getting the Repeat Interval",
    L"20|10|method|SetDaysInterval|in long lDaysInterval|For setting the Days Interval",
    L"21|11|method|SetWeekInfo|in long lWeekInterval; in BSTR nWeekDays|For setting the Week Interval and WeekDays",
    L"22|12|method|SetMonthlyDateInfo|in long lDayofMonth; in BSTR nMonths|For setting the MonthlyDate Information",
    L"23|13|method|SetMonthlyDOWInfo|in runWeek nRunWeek; in weekDays nWeekDays; in BSTR nMonths|"
    L"For setting the MonthlyDOW Information",
    L"24|14|method|SetRepeatTask|in long lMinDuration; in long lMinInterval; in RepeatFlag nRepeatFlag|"
    L"For setting the Repeat Interval",
};

// A member without parameters keeps its empty field, as SaveTask does with "||", because
// MemberLine writes both separators even when its parameter loop never runs. "none" marks a
// parameter that carries no flag at all, which differs from "in".
const std::vector<std::wstring> kIJobScheduler = {
    L"7|1|get|ComputerName|out,retval BSTR* bstrRetVal|Name of the Computer",
    L"8|1|put|ComputerName|in BSTR -|Name of the Computer",
    L"9|2|get|Job|none BSTR bstrTaskName; out,retval IJob** ppIJob|Task Object",
    L"10|3|method|AddTask|in BSTR bstrTaskName|For adding task in the Scheduler using IJob interface",
    L"11|4|method|AddTaskEx|in BSTR bstrTaskName; in BSTR bstrApplName; optional BSTR bstrParameters; "
    L"in BSTR bstrUserName; in BSTR bstrPassword; in TaskRunType nRunType; optional BSTR bstrStartTime; "
    L"optional BSTR bstrStartDate; optional BSTR bstrEndDate; optional TaskPeriodicity nPeriodicity|"
    L"For adding Task to Scheduler",
    L"12|5|method|EditTask|in BSTR bstrTaskName; out,retval IJob** ppIJob|For editing task in the Scheduler using IJob interface",
    L"13|6|method|DeleteTask|none BSTR bstrTaskName; out,retval long* blnRetVal|For deleting the Task from the Scheduler",
    L"14|7|method|GetTasks|out VARIANT* varNumTasks; out,retval VARIANT* varTasks|For getting list of tasks in the Scheduler",
    L"15|8|method|StartTask|none BSTR bstrTaskName; out,retval long* blnRetVal|For starting the Task in the Scheduler",
    L"16|9|method|StopTask|none BSTR bstrTaskName; out,retval long* blnRetVal|For stopping the Task in the Scheduler",
    L"17|10|method|SaveTask||For saving the current task in the Scheduler",
};

// One expected enumeration. The constants are matched by position as well as by name and value, so
// their order here must be the library's.
struct Enumeration {
    const wchar_t* name;
    std::vector<std::pair<const wchar_t*, LONG>> constants;
};

// The values are spelled out as numbers rather than taken from the generated header, so a changed
// value in the library shows up as a difference instead of being followed silently.
const std::vector<Enumeration> kEnumerations = {
    {L"TaskRunType", {{L"RUN_DAILY", 0}, {L"RUN_WEEKLY", 1}, {L"RUN_MONTHLYDATE", 2}, {L"RUN_MONTHLYDOW", 3},
                      {L"RUN_ONCE", 4}, {L"RUN_AT_SYSTEMSTART", 5}, {L"RUN_AT_LOGON", 6}, {L"RUN_ON_IDLE", 7}}},
    {L"runWeek", {{L"FIRST_WEEK", 0}, {L"SECOND_WEEK", 1}, {L"THIRD_WEEK", 2}, {L"FOURTH_WEEK", 3}, {L"LAST_WEEK", 4}}},
    {L"weekDays", {{L"MONDAY", 0}, {L"TUESDAY", 1}, {L"WEDNESDAY", 2}, {L"THURSDAY", 3}, {L"FRIDAY", 4},
                   {L"SATURDAY", 5}, {L"SUNDAY", 6}}},
    {L"RepeatFlag", {{L"DONT_KILL_JOB_AT_DURATION_END", 0}, {L"KILL_JOB_AT_DURATION_END", 1}}},
    {L"TaskPeriodicity", {{L"NON_PERIODIC", 0}, {L"PERIODIC", 1}}},
    {L"TaskFlagSetting", {{L"DONT_OVERWRITE_EXISTING", 0}, {L"OVERWRITE_EXISTING", 1}}},
};

// Spells a parameter's type as the tables do, peeling one pointer level per call: a pointer to a
// pointer to the user-defined type ISchedule becomes "ISchedule" + "*" + "*", that is
// "ISchedule**". The info passed in must be the one the TYPEDESC came from, because a hreftype has
// meaning only within its own type description.
std::wstring TypeText(ITypeInfo* info, const TYPEDESC& type) {
    switch (type.vt) {
        case VT_BSTR: return L"BSTR";
        case VT_I4: return L"long";
        case VT_VARIANT: return L"VARIANT";
        case VT_PTR: return TypeText(info, *type.lptdesc) + L"*";
        // Enumerations and interfaces both arrive here. The reference is resolved to its own type
        // description, and MEMBERID_NIL asks that description for the type's name instead of a
        // member's.
        case VT_USERDEFINED: {
            ComPtr<ITypeInfo> ref;
            Bstr name;
            if (SUCCEEDED(info->GetRefTypeInfo(type.hreftype, &ref)))
                ref->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
            return qsm::TextOf(name.get());
        }
        // A type the tables do not use still gives a distinct text, such as "vt11" for VT_BOOL, so
        // the comparison fails with the number in its message.
        default: return L"vt" + std::to_wstring(type.vt);
    }
}

// Matches whole flag combinations, not single bits. A parameter marked both in and out has the
// value 1 | 2 = 3 and gives "flags3", which equals no table entry; an optional parameter that also
// carried the in flag would give "flags17" rather than "optional".
std::wstring FlagsText(USHORT flags) {
    switch (flags) {
        case 0: return L"none";
        case PARAMFLAG_FIN: return L"in";
        case PARAMFLAG_FOPT: return L"optional";
        case PARAMFLAG_FOUT: return L"out";
        case PARAMFLAG_FOUT | PARAMFLAG_FRETVAL: return L"out,retval";
        default: return L"flags" + std::to_wstring(flags);
    }
}

// The kind is part of the compared line because a get and a put of one property share name and
// member id; only slot and kind tell them apart.
std::wstring KindText(INVOKEKIND kind) {
    switch (kind) {
        case INVOKE_FUNC: return L"method";
        case INVOKE_PROPERTYGET: return L"get";
        case INVOKE_PROPERTYPUT: return L"put";
        default: return L"putref";
    }
}

// A put shares its member id with its get, and the documentation calls (GetNames,
// GetDocumentation) answer by member id with the get's: a put's own help string and its unnamed
// value parameter cannot be read back, so those two fields are compared as "~".
std::wstring Observable(const std::wstring& line, INVOKEKIND kind) {
    // Gets and methods are compared in full. For a put, "10|3|put|Password|in BSTR -|For setting
    // the Password" becomes "10|3|put|Password|in BSTR ~|~"; slot, id, kind, name, flags and type
    // are still compared.
    if (kind != INVOKE_PROPERTYPUT) return line;
    // The fields are found from the right, so the help text and the parameters must not contain a
    // '|' themselves. The second search starts one character before the first hit, or it would
    // find the same separator again.
    const size_t help = line.rfind(L'|');
    const size_t params = line.rfind(L'|', help - 1);
    std::wstring paramText = line.substr(params + 1, help - params - 1);
    // Cuts at the last space, which replaces only the last parameter's name. That is enough
    // because each put in the tables has exactly one parameter, whereas MemberLine writes "~" for
    // every parameter of a put.
    paramText = paramText.substr(0, paramText.rfind(L' ')) + L" ~";
    return line.substr(0, params + 1) + paramText + L"|~";
}

// Builds the text of one library member in the format of the tables, so that a mismatch prints as
// two readable lines. The FUNCDESC is only read here; the caller got it and must release it.
std::wstring MemberLine(ITypeInfo* info, const FUNCDESC& func) {
    // Room for the member's own name and 15 parameter names. The longest member in the tables,
    // AddTaskEx, needs 11. The array starts as null pointers and count as 0, so a GetNames that
    // delivers nothing leaves nothing to free.
    BSTR names[16] = {};
    UINT count = 0;
    info->GetNames(func.memid, names, 16, &count);
    Bstr help;
    info->GetDocumentation(func.memid, nullptr, help.put(), nullptr, nullptr);
    // oVft is a byte offset, so dividing by the pointer size gives the same slot in both widths:
    // 56 / 8 = 7 in a 64-bit build and 28 / 4 = 7 in a 32-bit one.
    std::wstring line = std::to_wstring(func.oVft / sizeof(void*)) + L"|" + std::to_wstring(func.memid) + L"|" +
                        KindText(func.invkind) + L"|" + qsm::TextOf(names[0]) + L"|";
    const bool put = func.invkind == INVOKE_PROPERTYPUT;
    for (SHORT p = 0; p < func.cParams; ++p) {
        const ELEMDESC& param = func.lprgelemdescParam[p];
        // names[0] is the member itself, so parameter p has its name at p + 1.
        const UINT nameIndex = UINT(p) + 1;
        if (p) line += L"; ";
        // GetNames reports fewer names than there are parameters when some are unnamed, so an
        // index at or beyond count means no name and gives "-".
        line += FlagsText(param.paramdesc.wParamFlags) + L" " + TypeText(info, param.tdesc) + L" " +
                (put ? L"~" : nameIndex < count ? qsm::TextOf(names[nameIndex]) : L"-");
    }
    // GetNames hands its strings over to the caller. They are freed only after the line has been
    // built from them.
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    return line + L"|" + (put ? L"~" : qsm::TextOf(help.get()));
}

class ContractTest : public ComTest {
protected:
    // Loads version 1.3 through the registry, so the module must already be registered in the
    // width of this test. A failed assertion here keeps the test body from running with an empty
    // library pointer.
    void SetUp() override {
        ASSERT_EQ(LoadRegTypeLib(LIBID_QUARNELSCHEDULEMGR, 1, 3, 0, &library), S_OK);
    }
    // Runs even when SetUp failed; resetting a pointer that was never filled does nothing.
    void TearDown() override {
        library.Reset();
    }

    // The vtable side of a dual interface.
    ComPtr<ITypeInfo> InterfaceInfo(REFIID iid) {
        // Index -1 is the special value that leads from the dispatch description of a dual
        // interface to its vtable partner. The members are read there because that side shows the
        // real signature, with the return value as an "out,retval" parameter, while the dispatch
        // side folds it into the return type.
        ComPtr<ITypeInfo> dispatch, vtable;
        HREFTYPE ref = 0;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so
        // cannot stand in a function that returns one. The caller checks the pointer it gets.
        EXPECT_EQ(library->GetTypeInfoOfGuid(iid, &dispatch), S_OK);
        EXPECT_EQ(dispatch->GetRefTypeOfImplType(-1, &ref), S_OK);
        EXPECT_EQ(dispatch->GetRefTypeInfo(ref, &vtable), S_OK);
        return vtable;
    }

    // Compares every function of the interface with the table, position by position. A member
    // inserted early makes all later lines differ too, because slots and positions shift; the
    // first difference reported is then the one to look at.
    void ExpectMembers(REFIID iid, const std::vector<std::wstring>& expected) {
        ComPtr<ITypeInfo> info = InterfaceInfo(iid);
        ASSERT_TRUE(info);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
        // Not fatal, so that the loop still names the members. The loop runs to the library's
        // count, which means that table entries beyond it are reported by this comparison alone.
        EXPECT_EQ(attr->cFuncs, expected.size()) << "members in the library, and in the table below";
        EXPECT_EQ(attr->wMajorVerNum, 0);
        EXPECT_EQ(attr->wMinorVerNum, 0);
        // Masks the two flags out first, so other type flags may be set without failing the test.
        EXPECT_EQ(attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION),
                  TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);
        // The count is copied because attr belongs to the type description and may not be read
        // after ReleaseTypeAttr.
        const WORD count = attr->cFuncs;
        info->ReleaseTypeAttr(attr);
        for (WORD i = 0; i < count; ++i) {
            FUNCDESC* func = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &func), S_OK);
            // Must come before expected[i] is read, as the index would lie past the end of the
            // table. This path releases the description itself, because continue skips the release
            // at the end of the loop.
            if (i >= expected.size()) {
                ADD_FAILURE() << "the library's member " << Narrow(MemberLine(info.Get(), *func), 400)
                              << " is not in the contract: add your member here, to the interface's table in"
                                 " tests/contract/test_type_library.cpp";
                info->ReleaseFuncDesc(func);
                continue;
            }
            // The library's kind decides whether the put masking applies. A wrong kind is still
            // caught, since the masking leaves the kind field alone.
            EXPECT_EQ(MemberLine(info.Get(), *func), Observable(expected[i], func->invkind));
            EXPECT_EQ(func->wFuncFlags, 0) << "member " << i;
            // The library stores the number of optional parameters separately from the flags on
            // each one, and both must agree: with the table's AddTaskEx, five flagged parameters
            // and a count of 5.
            const SHORT optional = func->cParamsOpt;
            SHORT flagged = 0;
            for (SHORT p = 0; p < func->cParams; ++p)
                flagged += (func->lprgelemdescParam[p].paramdesc.wParamFlags & PARAMFLAG_FOPT) ? 1 : 0;
            EXPECT_EQ(optional, flagged) << "member " << i;
            info->ReleaseFuncDesc(func);
        }
    }

    // Filled by SetUp for each test and the source of every type description the tests read.
    ComPtr<ITypeLib> library;
};

TEST_F(ContractTest, LibraryAttributes) {
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_QUARNELSCHEDULEMGR));
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 3);
    EXPECT_EQ(attr->lcid, 0u);
    EXPECT_EQ(attr->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32) << "the module's own width";
    // The loader marks every library read from a file with the disk-image flag.
    EXPECT_EQ(attr->wLibFlags & ~LIBFLAG_FHASDISKIMAGE, 0);
    library->ReleaseTLibAttr(attr);
    Bstr name, help, helpFile;
    // Starts at 1 so that the check for 0 below shows the call really wrote it. The index -1 in
    // that call stands for the library itself instead of one of its types.
    DWORD context = 1;
    ASSERT_EQ(library->GetDocumentation(-1, name.put(), help.put(), &context, helpFile.put()), S_OK);
    EXPECT_EQ(qsm::TextOf(name.get()), L"QUARNELSCHEDULEMGR");
    EXPECT_EQ(qsm::TextOf(help.get()), L"QuarnelScheduleMgr 1.3 Type Library");
    EXPECT_EQ(context, 0u);
    EXPECT_FALSE(helpFile);
}

// Pins each type's index as well as its kind. The dual interfaces count as TKIND_DISPATCH here;
// their TKIND_INTERFACE side is reached only through the reference that InterfaceInfo follows.
TEST_F(ContractTest, TwelveTypeDescriptionsInOrder) {
    struct Entry { const wchar_t* name; TYPEKIND kind; };
    const Entry expected[] = {
        {L"Job", TKIND_COCLASS}, {L"IJob", TKIND_DISPATCH}, {L"ISchedule", TKIND_DISPATCH},
        {L"TaskRunType", TKIND_ENUM}, {L"runWeek", TKIND_ENUM}, {L"weekDays", TKIND_ENUM},
        {L"RepeatFlag", TKIND_ENUM}, {L"TaskPeriodicity", TKIND_ENUM}, {L"TaskFlagSetting", TKIND_ENUM},
        {L"JobScheduler", TKIND_COCLASS}, {L"IJobScheduler", TKIND_DISPATCH}, {L"Schedule", TKIND_COCLASS},
    };
    // Fatal, because the loop uses one index for both the table and the library.
    ASSERT_EQ(library->GetTypeInfoCount(), std::size(expected));
    for (UINT i = 0; i < std::size(expected); ++i) {
        Bstr name;
        TYPEKIND kind;
        library->GetDocumentation(INT(i), name.put(), nullptr, nullptr, nullptr);
        library->GetTypeInfoType(i, &kind);
        EXPECT_EQ(qsm::TextOf(name.get()), expected[i].name) << "index " << i;
        EXPECT_EQ(kind, expected[i].kind) << "index " << i;
    }
}

TEST_F(ContractTest, Classes) {
    // Only JobScheduler is creatable; the contract hands out Job and Schedule objects through
    // members such as EditTask and EditSchedule.
    struct Class { const CLSID* clsid; const wchar_t* help; bool creatable; const IID* iid; };
    const Class classes[] = {
        {&CLSID_JobScheduler, L"JobScheduler Class", true, &IID_IJobScheduler},
        {&CLSID_Job, L"Job Class", false, &IID_IJob},
        {&CLSID_Schedule, L"Schedule Class", false, &IID_ISchedule},
    };
    for (const auto& c : classes) {
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(library->GetTypeInfoOfGuid(*c.clsid, &info), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ((attr->wTypeFlags & TYPEFLAG_FCANCREATE) != 0, c.creatable);
        // Exactly one interface per class, which is the one at index 0 that the calls below ask
        // about.
        EXPECT_EQ(attr->cImplTypes, 1);
        info->ReleaseTypeAttr(attr);
        INT implFlags = 0;
        info->GetImplTypeFlags(0, &implFlags);
        // Compared as a whole, so the interface must be the default one and carry no further flag,
        // such as the one for an event source.
        EXPECT_EQ(implFlags, IMPLTYPEFLAG_FDEFAULT);
        HREFTYPE ref = 0;
        ComPtr<ITypeInfo> iface;
        ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
        ASSERT_EQ(info->GetRefTypeInfo(ref, &iface), S_OK);
        TYPEATTR* ifaceAttr = nullptr;
        iface->GetTypeAttr(&ifaceAttr);
        EXPECT_TRUE(IsEqualGUID(ifaceAttr->guid, *c.iid));
        iface->ReleaseTypeAttr(ifaceAttr);
        Bstr help;
        info->GetDocumentation(MEMBERID_NIL, nullptr, help.put(), nullptr, nullptr);
        EXPECT_EQ(qsm::TextOf(help.get()), c.help);
    }
}

// Reads the text from the vtable side, so the help string must be present on that description and
// not just on the dispatch one.
TEST_F(ContractTest, InterfaceHelpStrings) {
    const std::pair<const IID*, const wchar_t*> interfaces[] = {
        {&IID_IJob, L"IJob Interface"}, {&IID_ISchedule, L"ISchedule Interface"},
        {&IID_IJobScheduler, L"IJobScheduler Interface"}};
    for (const auto& [iid, text] : interfaces) {
        ComPtr<ITypeInfo> info = InterfaceInfo(*iid);
        Bstr help;
        DWORD context = 1;
        info->GetDocumentation(MEMBERID_NIL, nullptr, help.put(), &context, nullptr);
        EXPECT_EQ(qsm::TextOf(help.get()), text);
        EXPECT_EQ(context, 0u);
    }
}

TEST_F(ContractTest, IJobMembers) { ExpectMembers(IID_IJob, kIJob); }
TEST_F(ContractTest, IScheduleMembers) { ExpectMembers(IID_ISchedule, kISchedule); }
TEST_F(ContractTest, IJobSchedulerMembers) { ExpectMembers(IID_IJobScheduler, kIJobScheduler); }

TEST_F(ContractTest, Enumerations) {
    for (const auto& e : kEnumerations) {
        ComPtr<ITypeInfo> info;
        UINT found = 0;
        MEMBERID id = 0;
        // In and out: it goes in as the most matches wanted and comes back as the number found.
        USHORT wanted = 1;
        // FindName takes a writable buffer, so it gets a copy and not the table's literal.
        std::wstring name = e.name;
        ASSERT_EQ(library->FindName(name.data(), 0, &info, &id, &wanted), S_OK);
        found = wanted;
        // The count tells whether the name exists, as the call can succeed without a match. It has
        // to be checked before info is used, which stays empty in that case.
        ASSERT_EQ(found, 1u) << "enumeration " << name.c_str();
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_ENUM);
        // The enumerations carry no GUID of their own, which is why they are looked up by name and
        // not with GetTypeInfoOfGuid as the classes are.
        EXPECT_TRUE(IsEqualGUID(attr->guid, GUID_NULL));
        EXPECT_EQ(attr->cbSizeInstance, 4u);
        ASSERT_EQ(attr->cVars, e.constants.size());
        info->ReleaseTypeAttr(attr);
        for (UINT i = 0; i < e.constants.size(); ++i) {
            VARDESC* var = nullptr;
            ASSERT_EQ(info->GetVarDesc(i, &var), S_OK);
            // Declared inside the loop, so each constant starts with empty strings and a help text
            // could not carry over from the one before.
            Bstr constant, help;
            info->GetDocumentation(var->memid, constant.put(), help.put(), nullptr, nullptr);
            EXPECT_EQ(qsm::TextOf(constant.get()), e.constants[i].first);
            // For an enumeration constant the VARDESC points to a VARIANT with the value. It
            // belongs to the description, so it is read before ReleaseVarDesc.
            EXPECT_EQ(V_I4(var->lpvarValue), e.constants[i].second);
            EXPECT_FALSE(help) << "help string on " << name.c_str();
            info->ReleaseVarDesc(var);
        }
    }
}

}  // namespace
