// GetPermissions against Wine's real Task Scheduler, through the registered module: the texts
// of a job file's access list, as the platform itself reads the list.
#include <windows.h>
#include <aclapi.h>
#include <mstask.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "server/owners.h"
#include "tests/support/error_object.h"
#include "tests/support/platform_tasks.h"
#include "tests/support/stored_tasks.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;

namespace {

using PermissionsOnWine = PlatformTasks;

// The platform's own view of a job file's list: account names from LookupAccountSidW.
std::vector<std::wstring> PlatformPermissions(const std::wstring& path) {
    std::vector<std::wstring> texts;
    PACL acl = nullptr;
    qsm::LocalMem<PSECURITY_DESCRIPTOR> descriptor;
    EXPECT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &acl, nullptr, descriptor.put()),
              DWORD(ERROR_SUCCESS));
    if (!acl) return {L"Everyone - FullControl"};
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        EXPECT_TRUE(GetAce(acl, i, reinterpret_cast<void**>(&ace)));
        wchar_t name[512] = {}, domain[512] = {};
        DWORD nameSize = 512, domainSize = 512;
        SID_NAME_USE use;
        EXPECT_TRUE(LookupAccountSidW(nullptr, &ace->SidStart, name, &nameSize, domain,
                                      &domainSize, &use));
        const std::wstring user = domain[0] ? std::wstring(domain) + L"\\" + name : name;
        // The masks Wine gives job files.
        std::wstring right;
        if (ace->Mask == 0x001F01FF && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE)
            right = L"Full Control";
        else if (ace->Mask == 0x001200A9) right = L"Read";
        else ADD_FAILURE() << "a mask this test does not know: " << std::hex << ace->Mask;
        texts.push_back(user + L" - " + right);
    }
    return texts;
}

TEST_F(PermissionsOnWine, GetPermissionsGivesOneTextPerEntryOfTheJobFile) {
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring folder = std::wstring(windows) + L"\\Tasks\\";
    // The longest name a task can be stored under counts too: its path has 259 characters.
    const std::wstring longest = L"permissions_" + std::wstring(MAX_PATH - 1 - folder.size() - 4 - 25, L'p');
    for (const std::wstring& name : {Name(longest.c_str()), Name(L"permissions")}) {
        Store(name);
        ComPtr<IJob> job;
        ASSERT_EQ(scheduler->EditTask(Bstr(name.c_str()).get(), &job), S_OK);
        qsm::Variant count, list;
        ASSERT_EQ(job->GetPermissions(count.get(), list.get()), S_OK) << name.size() << " characters";
        const auto expected = PlatformPermissions(folder + name + L".job");
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(V_VT(count.get()), VT_I4);
        EXPECT_EQ(V_I4(count.get()), LONG(expected.size()));
        EXPECT_EQ(Texts(*list.get()), expected);
    }

    const std::wstring name = created.back();
    ComPtr<IJob> job;
    ASSERT_EQ(scheduler->EditTask(Bstr(name.c_str()).get(), &job), S_OK);
    qsm::Variant count, list;

    // The file gone (the Job still holds its task): the system's text for code 2.
    ASSERT_EQ(DeleteStoredTask(platform.Get(), name.c_str()), S_OK);
    EXPECT_EQ(job->GetPermissions(count.put(), list.put()), HRESULT(0x80040002));
    EXPECT_EQ(ErrorDescription(), PlatformText(2));
    EXPECT_EQ(V_VT(count.get()), VT_I4);
    EXPECT_EQ(V_I4(count.get()), 0);
    EXPECT_EQ(V_VT(list.get()), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(V_ARRAY(list.get()), nullptr);
}

TEST_F(PermissionsOnWine, GetPermissionsRefusesANameWithAColonThatWineStores) {
    // Wine keeps "a:b" as a plain file; elsewhere the path would name a stream of the file
    // "a", so the name is refused rather than read.
    const std::wstring name = Name(L"colon:x");
    Store(name);
    ComPtr<IJob> job;
    ASSERT_EQ(scheduler->EditTask(Bstr(name.c_str()).get(), &job), S_OK);
    qsm::Variant count, list;
    EXPECT_EQ(job->GetPermissions(count.get(), list.get()), E_INVALIDARG);
    EXPECT_EQ(ErrorDescription(), PlatformText(DWORD(E_INVALIDARG)));
    EXPECT_EQ(V_I4(count.get()), 0);
}

}  // namespace
