// The members of the three interfaces as the registered type library lists them, and the
// check that a test's own list of members names each of them: a member added to the contract
// and left out of such a list fails that test by its name, with where its case goes.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "tests/support/narrow.h"

namespace qsm::support {

struct ContractMember {
    std::wstring label;  // "IJob.Comment get", "IJob.Password put", "IJob.AddSchedule"
    int outs = 0;        // pointers the caller hands in for results ([out] and [out, retval])
};

// The members of `iface` ("IJobScheduler", "IJob" or "ISchedule") in the library's order;
// empty when the library or the interface cannot be read.
inline std::vector<ContractMember> ContractMembers(const std::wstring& iface) {
    using Microsoft::WRL::ComPtr;
    const std::map<std::wstring, const IID*> iids = {
        {L"IJobScheduler", &IID_IJobScheduler}, {L"IJob", &IID_IJob}, {L"ISchedule", &IID_ISchedule}};
    std::vector<ContractMember> members;
    ComPtr<ITypeLib> library;
    ComPtr<ITypeInfo> dispatch, info;  // the dual interface's dispatch side and its vtable side,
    HREFTYPE vtable = 0;               // where a result parameter is still a parameter
    TYPEATTR* attr = nullptr;
    if (!iids.count(iface) || FAILED(LoadRegTypeLib(LIBID_QUARNELSCHEDULEMGR, 1, 3, 0, &library)) ||
        FAILED(library->GetTypeInfoOfGuid(*iids.at(iface), &dispatch)) ||
        FAILED(dispatch->GetRefTypeOfImplType(UINT(-1), &vtable)) || FAILED(dispatch->GetRefTypeInfo(vtable, &info)) ||
        FAILED(info->GetTypeAttr(&attr)))
        return members;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* func = nullptr;
        if (FAILED(info->GetFuncDesc(i, &func))) continue;
        if (!(func->wFuncFlags & FUNCFLAG_FRESTRICTED)) {  // IUnknown and IDispatch of a dual interface
            BSTR name = nullptr;
            info->GetDocumentation(func->memid, &name, nullptr, nullptr, nullptr);
            ContractMember member{iface + L"." + (name ? name : L"")};
            SysFreeString(name);
            if (func->invkind == INVOKE_PROPERTYGET) member.label += L" get";
            if (func->invkind == INVOKE_PROPERTYPUT) member.label += L" put";
            for (SHORT p = 0; p < func->cParams; ++p)
                if (func->lprgelemdescParam[p].paramdesc.wParamFlags & PARAMFLAG_FOUT) ++member.outs;
            members.push_back(member);
        }
        info->ReleaseFuncDesc(func);
    }
    info->ReleaseTypeAttr(attr);
    return members;
}

// The members of all three interfaces.
inline std::vector<ContractMember> ContractMembers() {
    std::vector<ContractMember> members;
    for (const wchar_t* iface : {L"IJobScheduler", L"IJob", L"ISchedule"}) {
        const std::vector<ContractMember> found = ContractMembers(iface);
        members.insert(members.end(), found.begin(), found.end());
    }
    return members;
}

// `listed` (labels as ContractMember has them) against `contract`: every member is listed or
// named in `excused` with the reason, nothing else is listed or excused. `hint` follows the
// name of a member without a case: where its case goes.
inline void ExpectEveryMemberListed(const std::vector<ContractMember>& contract, const std::set<std::wstring>& listed,
                                    const std::map<std::wstring, const char*>& excused, const char* hint) {
    ASSERT_FALSE(contract.empty()) << "the registered type library could not be read";
    std::set<std::wstring> members;
    for (const ContractMember& member : contract) {
        members.insert(member.label);
        if (!listed.count(member.label) && !excused.count(member.label))
            ADD_FAILURE() << Narrow(member.label) << " has no case: " << hint;
        if (listed.count(member.label) && excused.count(member.label))
            ADD_FAILURE() << Narrow(member.label) << " has a case and is excused from having one";
    }
    for (const std::wstring& label : listed)
        if (!members.count(label)) ADD_FAILURE() << Narrow(label) << " has a case but is no member of the library";
    for (const auto& [label, reason] : excused)
        if (!members.count(label)) ADD_FAILURE() << Narrow(label) << " is excused (" << reason << ") but is no member";
}

}  // namespace qsm::support
