#include "job/permissions_text.h"

namespace qsm::permissions {
namespace {

struct NamedMask {
    ACCESS_MASK mask;
    const wchar_t* name;
};

// Masks with a name of their own; they must match exactly.
constexpr ACCESS_MASK kReadMask = 0x001200A9;    // generic read and execute
constexpr ACCESS_MASK kChangeMask = 0x001301BF;  // read, write, execute and delete
constexpr ACCESS_MASK kAllAccess = 0x001F01FF;   // FILE_ALL_ACCESS
constexpr NamedMask kNamedMasks[] = {
    {kReadMask, L"Read"},
    {kChangeMask, L"Change"},
};

// The letters of a special access, in this order; a letter needs all bits of its mask.
struct Letter {
    ACCESS_MASK mask;
    wchar_t letter;
};
constexpr Letter kLetters[] = {
    {0x00120089, L'R'},  // FILE_GENERIC_READ
    {0x00120116, L'W'},  // FILE_GENERIC_WRITE
    {0x001200A0, L'X'},  // FILE_GENERIC_EXECUTE
    {0x00010000, L'D'},  // DELETE
    {0x00040000, L'P'},  // WRITE_DAC
    {0x00080000, L'O'},  // WRITE_OWNER
};

}  // namespace

std::wstring RightName(BYTE entryType, ACCESS_MASK mask) {
    for (const auto& named : kNamedMasks)
        if (mask == named.mask) return named.name;
    if (mask == kAllAccess)
        return entryType == ACCESS_ALLOWED_ACE_TYPE ? L"Full Control" : L"No Access";

    std::wstring letters;
    for (const auto& l : kLetters)
        if ((mask & l.mask) == l.mask) letters += l.letter;
    // With no letter the opening parenthesis goes too, leaving the trailing blank.
    if (letters.empty()) return L"Special Access ";
    return L"Special Access (" + letters + L")";
}

std::wstring UserText(const std::wstring& domain, const std::wstring& account) {
    return domain.empty() ? account : domain + L"\\" + account;
}

std::wstring PermissionText(BYTE entryType, ACCESS_MASK mask, const std::wstring& domain,
                            const std::wstring& account) {
    return UserText(domain, account) + L" - " + RightName(entryType, mask);
}

}  // namespace qsm::permissions
