#include "job/permissions_text.h"

namespace qsm::permissions {
namespace {

struct NamedMask {
    ACCESS_MASK mask;
    const wchar_t* name;
};

// Masks with a name of their own; they must match exactly.
constexpr NamedMask kNamedMasks[] = {
    {FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, L"Read"},
    {FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE, L"Change"},
};

// The letters of a special access, in this order; a letter needs all bits of its mask.
struct Letter {
    ACCESS_MASK mask;
    wchar_t letter;
};
constexpr Letter kLetters[] = {
    {FILE_GENERIC_READ, L'R'},
    {FILE_GENERIC_WRITE, L'W'},
    {FILE_GENERIC_EXECUTE, L'X'},
    {DELETE, L'D'},
    {WRITE_DAC, L'P'},
    {WRITE_OWNER, L'O'},
};

}  // namespace

std::wstring RightName(BYTE entryType, ACCESS_MASK mask) {
    for (const auto& named : kNamedMasks)
        if (mask == named.mask) return named.name;
    if (mask == FILE_ALL_ACCESS)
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
