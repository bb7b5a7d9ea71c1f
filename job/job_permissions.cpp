#include "job/job.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job/job_file.h"
#include "job/permissions_text.h"
#include "server/barrier.h"
#include "server/codes.h"
#include "server/out_values.h"
#include "server/owners.h"
#include "taskservice/task_names.h"

namespace qsm {
namespace {

// How often the account lookup is repeated with the larger buffers it asks for.
constexpr int kLookupAttempts = 8;
constexpr DWORD kFirstLookupSize = 256;

struct Account {
    std::wstring domain, name;
};

std::wstring UpToNul(const std::wstring& buffer) {
    return buffer.substr(0, wcsnlen(buffer.data(), buffer.size()));
}

// The account and domain of `sid` on this computer; repeated while the platform asks for
// larger buffers, given up when it asks for nothing larger or keeps asking.
std::optional<Account> LookupAccount(PSID sid, const jobfile::SecurityCalls& calls) {
    DWORD nameSize = kFirstLookupSize, domainSize = kFirstLookupSize;
    for (int attempt = 0; attempt < kLookupAttempts; ++attempt) {
        std::wstring name(nameSize, L'\0'), domain(domainSize, L'\0');
        DWORD nameLength = nameSize, domainLength = domainSize;
        SID_NAME_USE use;
        if (calls.lookupAccountSid(nullptr, sid, name.data(), &nameLength, domain.data(),
                                   &domainLength, &use))
            return Account{UpToNul(domain), UpToNul(name)};
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
        if (nameLength <= nameSize && domainLength <= domainSize) return std::nullopt;
        nameSize = std::max(nameSize, nameLength);
        domainSize = std::max(domainSize, domainLength);
    }
    return std::nullopt;
}

// Entry `index` of `acl` as "user - right", when it is an allowed or denied entry that lies
// inside the list and whose account is known.
std::optional<std::wstring> EntryText(const ACL* acl, DWORD index,
                                      const jobfile::SecurityCalls& calls) {
    void* raw = nullptr;
    if (!calls.getAce(const_cast<ACL*>(acl), index, &raw) || !raw) return std::nullopt;

    const auto* base = reinterpret_cast<const BYTE*>(acl);
    const auto* ace = static_cast<const BYTE*>(raw);
    const uintptr_t at = uintptr_t(ace) - uintptr_t(base);  // wraps when ace lies before acl
    if (at < sizeof(ACL) || at > acl->AclSize || acl->AclSize - at < sizeof(ACE_HEADER))
        return std::nullopt;
    const auto* header = reinterpret_cast<const ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
        return std::nullopt;

    // Allowed and denied entries share one layout: header, mask, then the SID.
    constexpr size_t kSidOffset = offsetof(ACCESS_ALLOWED_ACE, SidStart);
    constexpr size_t kSidHeader = offsetof(SID, SubAuthority);
    const size_t size = header->AceSize;
    if (size < kSidOffset + kSidHeader || size > acl->AclSize - at)
        return std::nullopt;
    const auto* sid = reinterpret_cast<const SID*>(ace + kSidOffset);
    if (kSidHeader + sid->SubAuthorityCount * sizeof(DWORD) > size - kSidOffset ||
        !IsValidSid(const_cast<SID*>(sid)))
        return std::nullopt;

    const ACCESS_MASK mask = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace)->Mask;
    const auto account = LookupAccount(const_cast<SID*>(sid), calls);
    if (!account) return std::nullopt;
    return permissions::PermissionText(header->AceType, mask, account->domain, account->name);
}

// One text per entry of the list, in list order; an entry that cannot be read stays empty.
std::vector<std::optional<std::wstring>> EntryTexts(const ACL* acl,
                                                    const jobfile::SecurityCalls& calls) {
    std::vector<std::optional<std::wstring>> texts(acl->AceCount);
    size_t offset = sizeof(ACL);  // where entry i starts, while the entries before it fit
    bool reachable = true;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        // Reaching entry i walks over the sizes of the entries before it; an account name
        // too large to hold leaves the entry without a text.
        if (reachable) texts[i] = NullOnFault([&] { return EntryText(acl, i, calls); });
        const auto* header = reinterpret_cast<const ACE_HEADER*>(
            reinterpret_cast<const BYTE*>(acl) + offset);
        if (!reachable || offset + sizeof(ACE_HEADER) > acl->AclSize ||
            header->AceSize < sizeof(ACE_HEADER) || offset + header->AceSize > acl->AclSize) {
            reachable = false;
            continue;
        }
        offset += header->AceSize;
    }
    return texts;
}

// The path of the job file of `taskName` in the Windows directory's Tasks folder. A Windows
// directory that cannot be read is reported with the platform's error (ERROR_PATH_NOT_FOUND
// when it names none), a path the rules refuse as E_INVALIDARG.
HRESULT JobFileOf(const std::wstring& taskName, const jobfile::SecurityCalls& calls, std::wstring& path) {
    std::string windowsDirectory(MAX_PATH, '\0');
    const UINT length = calls.windowsDirectory(windowsDirectory.data(), MAX_PATH);
    if (length == 0) {
        const DWORD error = GetLastError();
        RETURN_IF_WIN32_ERROR_REPORTED(error ? error : ERROR_PATH_NOT_FOUND);
    }
    windowsDirectory.resize(length < MAX_PATH ? length : 0);  // too long: refused below
    RETURN_HR_IF_REPORTED(E_INVALIDARG, FAILED(taskservice::JobFilePath(windowsDirectory, taskName, path)));
    return S_OK;
}

// The texts as a list handed to `out`; an entry without a text stays empty. A list that
// cannot be made, reached or filled gives its code, unreported.
HRESULT HandOverTexts(const std::vector<std::optional<std::wstring>>& texts, VARIANT* out) {
    VariantList list(ULONG(texts.size()));
    RETURN_IF_NULL_ALLOC(list);
    RETURN_HR_IF(kArrayNotReachable, FAILED(list.Access()));
    for (ULONG i = 0; i < texts.size(); ++i) {
        if (!texts[i]) continue;
        Bstr text(*texts[i]);
        RETURN_IF_NULL_ALLOC(text);
        list.Put(i, text.release());
    }
    list.HandOver(out);
    return S_OK;
}

}  // namespace

// The texts and the path are built inside the boundary: running out of memory is reported.
STDMETHODIMP Job::GetPermissions(VARIANT* varNumPermissions, VARIANT* varPermissions) {
    return Boundary<kReported.Fixed(E_INVALIDARG, kArrayNotReachable).FaultReports(E_OUTOFMEMORY)>([&]() -> HRESULT {
        if (!varNumPermissions || !varPermissions) return E_POINTER;
        SetInteger(varNumPermissions, 0);
        SetArray(varPermissions, nullptr);

        const jobfile::SecurityCalls& calls = jobfile::Security();
        std::wstring path;
        RETURN_IF_FAILED(JobFileOf(taskName_, calls, path));
        LocalMem<PSECURITY_DESCRIPTOR> descriptor;
        PACL acl = nullptr;
        RETURN_IF_WIN32_ERROR_REPORTED(calls.namedSecurityInfo(path.c_str(), SE_FILE_OBJECT,
                                                               DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                                               &acl, nullptr, descriptor.put()));

        std::vector<std::optional<std::wstring>> texts;
        if (!acl) texts.emplace_back(permissions::kEveryoneFullControl);
        else texts = EntryTexts(acl, calls);
        SetInteger(varNumPermissions, LONG(texts.size()));
        return HandOverTexts(texts, varPermissions);
    });
}

}  // namespace qsm
