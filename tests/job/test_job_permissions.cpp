// GetPermissions over access lists handed in through the security-call seam.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <optional>
#include <string>
#include <vector>

#include "job/job.h"
#include "job/job_file.h"
#include "server/failure.h"
#include "server/owners.h"
#include "tests/support/com_test.h"
#include "tests/support/error_object.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;
namespace jobfile = qsm::jobfile;

namespace {

// A SID S-1-5-21-<rid>; the fake account lookup knows accounts by their rid.
std::vector<BYTE> Sid(DWORD rid, BYTE claimedSubAuthorities = 2) {
    // Laid out as in memory: revision 1, the number of sub-authorities, six bytes of authority
    // with the 5 last, then two sub-authorities, 16 bytes in all. Another claimed number changes
    // only that byte: 15 would need 8 + 15 × 4 = 68 bytes, far more than are there.
    std::vector<BYTE> sid = {1, claimedSubAuthorities, 0, 0, 0, 0, 0, 5};
    // Sub-authorities are little-endian, unlike the authority before them: 21 becomes 15 00 00 00
    // in hex.
    for (DWORD part : {DWORD(21), rid})
        for (int i = 0; i < 4; ++i) sid.push_back(BYTE(part >> (8 * i)));
    return sid;
}

// An access list written byte by byte, so that tests can also write broken entries.
class AclBytes {
public:
    AclBytes& Entry(BYTE type, ACCESS_MASK mask, const std::vector<BYTE>& sid,
                    std::optional<WORD> claimedSize = std::nullopt) {
        // The true size is 4 bytes of header, 4 of mask and 16 of SID, so 24. A claimed size
        // replaces only the number in the header; the bytes written stay the same.
        const WORD size = claimedSize.value_or(WORD(sizeof(ACE_HEADER) + 4 + sid.size()));
        // Type, flags (none), then the size with its low byte first.
        bytes_.insert(bytes_.end(), {type, 0, BYTE(size), BYTE(size >> 8)});
        for (int i = 0; i < 4; ++i) bytes_.push_back(BYTE(mask >> (8 * i)));
        bytes_.insert(bytes_.end(), sid.begin(), sid.end());
        // Broken entries count too, so AceCount tells how many were written, not how many can be
        // read.
        ++count_;
        return *this;
    }
    // Works on a copy and fills in the list header last, when the total size and the number of
    // entries are known.
    std::vector<BYTE> Done() const {
        std::vector<BYTE> acl = bytes_;
        auto* header = reinterpret_cast<ACL*>(acl.data());
        header->AclRevision = ACL_REVISION;
        header->AclSize = WORD(acl.size());
        header->AceCount = count_;
        return acl;
    }

private:
    // Begins with room for the ACL header, so the first entry lands right behind it.
    std::vector<BYTE> bytes_ = std::vector<BYTE>(sizeof(ACL), 0);
    WORD count_ = 0;
};

// What the fake platform answers, and what it was asked.
struct Scenario {
    std::string windowsDirectory = "C:\\windows";
    DWORD directoryError = 0;  // nonzero: GetWindowsDirectoryA fails with it
    DWORD readError = 0;       // nonzero: GetNamedSecurityInfoW fails with it
    // A file with no list at all, which is not the same as the list without entries that acl holds
    // at first.
    bool noList = false;
    std::vector<BYTE> acl = AclBytes().Done();
    // Index of the one entry FakeGetAce refuses; -1 refuses none.
    int failGetAceAt = -1;
    DWORD longNameLength = 0;  // the account with rid 4 has a name this long
    // Filled by FakeReadSecurity even when it then fails, so an empty vector shows that no read
    // was attempted.
    std::vector<std::wstring> paths;
    std::vector<SECURITY_INFORMATION> asked;
    int lookups = 0;
};
// The fakes are plain function pointers without a context argument, so their state has to be
// global. SetUp resets it for each test.
Scenario g;

UINT WINAPI FakeWindowsDirectory(LPSTR buffer, UINT size) {
    if (g.directoryError) {
        SetLastError(g.directoryError);
        return 0;
    }
    // Follows GetWindowsDirectoryA: a buffer too small gets the size needed with the terminator,
    // success the length without it. "C:\windows" needs 11 and returns 10.
    if (g.windowsDirectory.size() + 1 > size) return UINT(g.windowsDirectory.size() + 1);
    memcpy(buffer, g.windowsDirectory.c_str(), g.windowsDirectory.size() + 1);
    return UINT(g.windowsDirectory.size());
}

DWORD WINAPI FakeReadSecurity(LPCWSTR path, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                              PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                              PSECURITY_DESCRIPTOR* descriptor) {
    g.paths.push_back(path);
    g.asked.push_back(info);
    // Accepts only a request for a file's DACL and descriptor; asking for owner, group or SACL is
    // an error here.
    if (type != SE_FILE_OBJECT || owner || group || sacl || !dacl || !descriptor)
        return ERROR_INVALID_PARAMETER;
    // As with the real call, the error is the return value and not the last error.
    if (g.readError) return g.readError;
    // The real function returns a LocalAlloc block that the caller frees with LocalFree, so the
    // fake does too. The block holds just the list, not a real descriptor; a caller may free it
    // but must read the list through dacl.
    void* block = LocalAlloc(LPTR, g.acl.size());
    memcpy(block, g.acl.data(), g.acl.size());
    *descriptor = block;
    *dacl = g.noList ? nullptr : static_cast<PACL>(block);
    return ERROR_SUCCESS;
}

BOOL WINAPI FakeGetAce(PACL acl, DWORD index, LPVOID* ace) {
    if (int(index) == g.failGetAceAt) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Other entries go to the real GetAce, so wrong sizes in the list meet the system's own walk.
    return GetAce(acl, index, ace);
}

// Sizes are in characters. A short buffer gets the size needed with the terminator, success the
// length without it: "alice" asks for 6 and then reports 5. The small flag is set here but not
// cleared, so one variable can serve both calls.
bool Answer(const std::wstring& text, LPWSTR buffer, LPDWORD size, bool& small) {
    if (*size < text.size() + 1) {
        *size = DWORD(text.size() + 1);
        small = true;
        return false;
    }
    memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    *size = DWORD(text.size());
    return true;
}

BOOL WINAPI FakeLookup(LPCWSTR system, PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain,
                       LPDWORD domainSize, PSID_NAME_USE use) {
    ++g.lookups;
    // The null system name means the local machine. The SID is checked before its last
    // sub-authority is read as the rid.
    if (system || !IsValidSid(sid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD rid = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
    std::wstring account, accountDomain;
    switch (rid) {
        case 1: accountDomain = L"HOST"; account = L"alice"; break;
        case 2: account = L"Everyone"; break;
        // The domain is half as long as the account, so the two buffers need different sizes.
        case 4: accountDomain = std::wstring(g.longNameLength / 2, L'D');
                account = std::wstring(g.longNameLength, L'n'); break;
        case 5:  // asks for ever larger buffers, and never more than it can hold
            *nameSize = 0x7FFFFFFF;
            *domainSize = 0x7FFFFFFF;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        default: SetLastError(ERROR_NONE_MAPPED); return FALSE;
    }
    bool small = false;
    // Both texts are tried before the result is judged, so one failed call reports both sizes
    // needed. Stopping at the first would cost the caller an extra lookup.
    const bool nameFits = Answer(account, name, nameSize, small);
    const bool domainFits = Answer(accountDomain, domain, domainSize, small);
    if (!nameFits || !domainFits) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *use = SidTypeUser;
    return TRUE;
}

// The initializers go by position, so their order must match the members of SecurityCalls.
constexpr jobfile::SecurityCalls kFakes = {FakeWindowsDirectory, FakeReadSecurity, FakeGetAce,
                                           FakeLookup};

std::wstring Text(const char* ansi) { return std::wstring(ansi, ansi + strlen(ansi)); }

// Runs GetPermissions without a scheduler or a job file. A test sets up g, calls Permissions with
// a task name, then checks count, Elements() and what the fakes recorded in g. count and list
// belong to the fixture and hold the latest call's result.
class PermissionsThroughSeam : public ComTest {
protected:
    void SetUp() override {
        SetErrorInfo(0, nullptr);
        g = Scenario();
        jobfile::SetSecurityCalls(&kFakes);
    }
    void TearDown() override {
        VariantClear(&count);
        VariantClear(&list);
        // The fakes must not stay in place for tests that follow in the same program.
        jobfile::SetSecurityCalls(nullptr);
    }

    HRESULT Permissions(const wchar_t* taskName) {
        ComPtr<IJob> job;
        // The Job gets no ITask: these tests need only the task name, from which the path is made.
        EXPECT_EQ(qsm::Job::New(job.GetAddressOf(), static_cast<ITask*>(nullptr), taskName), S_OK);
        // Frees the result of an earlier call, as several tests call this more than once.
        VariantClear(&count);
        VariantClear(&list);
        return job->GetPermissions(&count, &list);
    }

    // The elements as texts; an empty variant reads as "<empty>".
    std::vector<std::wstring> Elements() {
        std::vector<std::wstring> texts;
        EXPECT_EQ(V_VT(&list), VT_ARRAY | VT_VARIANT);
        SAFEARRAY* array = V_ARRAY(&list);
        // After a failure the type is still an array of variants but the pointer is null, so there
        // is nothing to walk.
        if (!array) return texts;
        EXPECT_EQ(SafeArrayGetDim(array), 1u);
        // Should the bound calls fail, these values make the loop run zero times and the check for
        // a lower bound of 0 fail.
        LONG low = 1, high = -2;
        SafeArrayGetLBound(array, 1, &low);
        SafeArrayGetUBound(array, 1, &high);
        EXPECT_EQ(low, 0);
        for (LONG i = low; i <= high; ++i) {
            VARIANT element;
            VariantInit(&element);
            // SafeArrayGetElement hands out a copy, which VariantClear below has to free.
            SafeArrayGetElement(array, &i, &element);
            if (V_VT(&element) == VT_EMPTY) texts.push_back(L"<empty>");
            else if (V_VT(&element) == VT_BSTR) texts.push_back(qsm::TextOf(V_BSTR(&element)));
            else texts.push_back(L"<vt " + std::to_wstring(V_VT(&element)) + L">");
            VariantClear(&element);
        }
        return texts;
    }

    VARIANT count{}, list{};
};

TEST_F(PermissionsThroughSeam, OneTextPerEntryInListOrderUnreadableOnesLeftEmpty) {
    // GetAce steps from entry to entry by the claimed sizes, so the entry that claims 10 bytes
    // stands last, where it cannot misplace another.
    g.acl = AclBytes()
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001F01FF, Sid(1))
                .Entry(ACCESS_DENIED_ACE_TYPE, 0x001F01FF, Sid(1))
                .Entry(ACCESS_DENIED_ACE_TYPE, 0x001200A9, Sid(2))
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x00130089, Sid(2))
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001200A9, Sid(99))          // unknown account
                .Entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0x001F01FF, Sid(1))    // other layout
                .Entry(ACCESS_ALLOWED_CALLBACK_ACE_TYPE, 0x001F01FF, Sid(1))  // other layout
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001F01FF, Sid(1, 15))       // SID beyond entry
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0, Sid(2))
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001F01FF, Sid(1), 10)       // entry too short
                .Done();
    EXPECT_EQ(Permissions(L"Backup"), S_OK);
    EXPECT_EQ(V_VT(&count), VT_I4);
    EXPECT_EQ(V_I4(&count), 10);
    // The entry type shows only for full control: 0x001F01FF reads "Full Control" when allowed and
    // "No Access" when denied, while a denied 0x001200A9 still reads "Read". 0x00130089 is
    // FILE_GENERIC_READ (0x00120089) plus DELETE (0x00010000), hence "(RD)". Mask 0 leaves nothing
    // after the space.
    EXPECT_EQ(Elements(), (std::vector<std::wstring>{
                              L"HOST\\alice - Full Control", L"HOST\\alice - No Access",
                              L"Everyone - Read", L"Everyone - Special Access (RD)", L"<empty>",
                              L"<empty>", L"<empty>", L"<empty>",
                              L"Everyone - Special Access ", L"<empty>"}));
    ASSERT_EQ(g.paths.size(), 1u);
    EXPECT_EQ(g.paths[0], L"C:\\windows\\Tasks\\Backup.job");
    EXPECT_EQ(g.asked[0], SECURITY_INFORMATION(DACL_SECURITY_INFORMATION));
    EXPECT_EQ(ErrorDescription(), L"");  // unreadable entries are no failure
}

TEST_F(PermissionsThroughSeam, FileWithoutListAndEmptyList) {
    g.noList = true;
    EXPECT_EQ(Permissions(L"Backup"), S_OK);
    EXPECT_EQ(V_I4(&count), 1);
    // A file without a list is open to everyone, so one text stands for it, spelled without the
    // space that "Full Control" has elsewhere.
    EXPECT_EQ(Elements(), std::vector<std::wstring>{L"Everyone - FullControl"});

    g.noList = false;
    g.acl = AclBytes().Done();
    EXPECT_EQ(Permissions(L"Backup"), S_OK);
    EXPECT_EQ(V_VT(&count), VT_I4);
    EXPECT_EQ(V_I4(&count), 0);
    // An empty list gives a real array with no elements; a null array is kept for failures.
    ASSERT_NE(V_ARRAY(&list), nullptr);
    EXPECT_TRUE(Elements().empty());
}

TEST_F(PermissionsThroughSeam, AFailedReadIsReportedWithItsSystemText) {
    for (DWORD code : {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED)}) {
        g.readError = code;
        SetErrorInfo(0, nullptr);
        // The Win32 code goes into the low word: 2 gives 0x80040002 and 5 gives 0x80040005.
        EXPECT_EQ(Permissions(L"Backup"), HRESULT(0x80040000 | code));
        EXPECT_EQ(ErrorDescription(), Text(qsm::FormatSystemMessage(code).c_str()));
        // Even on failure both outs are typed, a count of 0 and a null array, so a caller can
        // examine them.
        EXPECT_EQ(V_VT(&count), VT_I4);
        EXPECT_EQ(V_I4(&count), 0);
        EXPECT_EQ(V_VT(&list), VT_ARRAY | VT_VARIANT);
        EXPECT_EQ(V_ARRAY(&list), nullptr);
    }
}

TEST_F(PermissionsThroughSeam, AnEntryGetAceCannotYieldStaysEmpty) {
    g.acl = AclBytes()
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001F01FF, Sid(1))
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001F01FF, Sid(1))
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001200A9, Sid(2))
                .Done();
    // The second entry is well formed; only the call for it fails, and the walk goes on to the
    // third.
    g.failGetAceAt = 1;
    EXPECT_EQ(Permissions(L"Backup"), S_OK);
    EXPECT_EQ(V_I4(&count), 3);
    EXPECT_EQ(Elements(), (std::vector<std::wstring>{L"HOST\\alice - Full Control", L"<empty>",
                                                     L"Everyone - Read"}));
}

TEST_F(PermissionsThroughSeam, AnEntrySizeThatRunsPastTheListStopsTheWalkThere) {
    // The list has 8 + 3 × 24 = 80 bytes. The second entry starts at 32 and claims 65,520, and
    // since the third is found by that size, it cannot be reached either. The count still comes
    // from the header.
    g.acl = AclBytes()
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001200A9, Sid(2))
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001F01FF, Sid(1), 0xFFF0)
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001200A9, Sid(2))
                .Done();
    EXPECT_EQ(Permissions(L"Backup"), S_OK);
    EXPECT_EQ(V_I4(&count), 3);
    EXPECT_EQ(Elements(), (std::vector<std::wstring>{L"Everyone - Read", L"<empty>", L"<empty>"}));
}

TEST_F(PermissionsThroughSeam, TheAccountLookupIsRepeatedWithTheSizesItAsksFor) {
    g.longNameLength = 5000;
    g.acl = AclBytes().Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001301BF, Sid(4)).Done();
    EXPECT_EQ(Permissions(L"Backup"), S_OK);
    EXPECT_EQ(Elements(), std::vector<std::wstring>{std::wstring(2500, L'D') + L"\\" +
                                                    std::wstring(5000, L'n') + L" - Change"});
    // The first lookup learns the sizes, 5001 and 2501 with terminators, and the second succeeds
    // with them.
    EXPECT_EQ(g.lookups, 2);

    // Sizes no buffer can hold leave the entry empty, without a crash or an endless loop.
    g.acl = AclBytes()
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001F01FF, Sid(5))
                .Entry(ACCESS_ALLOWED_ACE_TYPE, 0x001200A9, Sid(2))
                .Done();
    EXPECT_EQ(Permissions(L"Backup"), S_OK);
    EXPECT_EQ(Elements(), (std::vector<std::wstring>{L"<empty>", L"Everyone - Read"}));
}

TEST_F(PermissionsThroughSeam, TheTaskNameAsGivenMakesThePath) {
    g.windowsDirectory = "D:\\WINNT";
    for (const wchar_t* name : {L"Backup", L"backup.Job", L"abc"}) EXPECT_EQ(Permissions(name), S_OK);
    // The suffix ".job" is added unless the name already ends in it in any letter case; the given
    // spelling is kept.
    EXPECT_EQ(g.paths, (std::vector<std::wstring>{L"D:\\WINNT\\Tasks\\Backup.job",
                                                  L"D:\\WINNT\\Tasks\\backup.Job",
                                                  L"D:\\WINNT\\Tasks\\abc.job"}));
}

TEST_F(PermissionsThroughSeam, UnsafeNamesAndLongPathsAreRefusedBeforeAnyFileIsRead) {
    // 10 for the directory, 7 for "\Tasks\", 239 and 4 for ".job" make 260. MAX_PATH counts the
    // terminator, so 259 is the most that fits.
    const std::wstring tooLong(239, L'a');  // with "C:\windows", a path of 260 characters
    // Covers separators, "..", a colon and device names, which are reserved with or without an
    // extension.
    for (const wchar_t* name : {L"..\\..\\win", L"..", L"a/b", L"C:x", L"CON", L"nul.job",
                                L"COM1.txt", L"LPT1", tooLong.c_str()}) {
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(Permissions(name), E_INVALIDARG) << name;
        EXPECT_EQ(ErrorDescription(), Text(qsm::FormatSystemMessage(DWORD(E_INVALIDARG)).c_str()))
            << name;
        EXPECT_EQ(V_I4(&count), 0);
        EXPECT_EQ(V_ARRAY(&list), nullptr);
    }
    EXPECT_TRUE(g.paths.empty());

    g.windowsDirectory = std::string(300, 'W');  // longer than the directory may be
    EXPECT_EQ(Permissions(L"Backup"), E_INVALIDARG);
    EXPECT_TRUE(g.paths.empty());
}

TEST_F(PermissionsThroughSeam, AFailingWindowsDirectoryIsReported) {
    g.directoryError = ERROR_ACCESS_DENIED;
    // The fake's last error, 5, in the low word of 0x80040000.
    EXPECT_EQ(Permissions(L"Backup"), HRESULT(0x80040005));
    EXPECT_EQ(ErrorDescription(), Text(qsm::FormatSystemMessage(ERROR_ACCESS_DENIED).c_str()));
    EXPECT_TRUE(g.paths.empty());
}

TEST_F(PermissionsThroughSeam, NullOutParametersAreRefused) {
    // The Permissions helper passes both outs, so the Job is made directly here.
    ComPtr<IJob> job;
    ASSERT_EQ(qsm::Job::New(job.GetAddressOf(), static_cast<ITask*>(nullptr), L"Backup"), S_OK);
    VARIANT one;
    VariantInit(&one);
    EXPECT_EQ(job->GetPermissions(nullptr, &one), E_POINTER);
    EXPECT_EQ(job->GetPermissions(&one, nullptr), E_POINTER);
    // The pointers are checked before the security of any file is read.
    EXPECT_TRUE(g.paths.empty());
}

}  // namespace
