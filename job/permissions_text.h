// The texts of a job file's access list: who (domain\account) and what right, from the
// entry's type and access mask. Pure functions, no platform calls.
#pragma once
#include <windows.h>

#include <string>

namespace qsm::permissions {

// The entry of a file that has no access list at all (everyone may do everything).
inline constexpr wchar_t kEveryoneFullControl[] = L"Everyone - FullControl";

// "Read", "Change", "Full Control", "No Access" or "Special Access (...)".
std::wstring RightName(BYTE entryType, ACCESS_MASK mask);

// "domain\account", or the account alone when the domain is empty.
std::wstring UserText(const std::wstring& domain, const std::wstring& account);

// "user - right".
std::wstring PermissionText(BYTE entryType, ACCESS_MASK mask, const std::wstring& domain,
                            const std::wstring& account);

}  // namespace qsm::permissions
