// The right names of an access entry and the text of one permission, as pure functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "job/permissions_text.h"

namespace permissions = qsm::permissions;

namespace {

TEST(RightName, FollowsTheMaskAndOnlyForFullAccessTheEntryType) {
    struct Case { BYTE type; ACCESS_MASK mask; const wchar_t* name; } cases[] = {
        {0, 0x001200A9, L"Read"},
        {1, 0x001200A9, L"Read"},  // a denied read entry still reads "Read"
        {0, 0x001301BF, L"Change"},
        {0, 0x001F01FF, L"Full Control"},
        {1, 0x001F01FF, L"No Access"},
        {5, 0x001F01FF, L"No Access"},
        {0, 0x00120089, L"Special Access (R)"},
        {0, 0x00120116, L"Special Access (W)"},
        {0, 0x001200A0, L"Special Access (X)"},
        {0, 0x001F0000, L"Special Access (DPO)"},
        {0, 0x00130089, L"Special Access (RD)"},
        {0, 0x001201BF, L"Special Access (RWX)"},
        {0, 0x001F01FE, L"Special Access (WXDPO)"},  // all but one read bit
        {0, 0xFFFFFFFF, L"Special Access (RWXDPO)"},
        {0, 0, L"Special Access "},
        {0, 0x10000000, L"Special Access "},  // a generic right only
        {1, 0x00100000, L"Special Access "},  // SYNCHRONIZE alone
    };
    for (const auto& c : cases)
        EXPECT_EQ(permissions::RightName(c.type, c.mask), c.name)
            << "type " << int(c.type) << std::hex << " mask 0x" << c.mask;
}

TEST(PermissionText, JoinsDomainAccountAndRight) {
    EXPECT_EQ(permissions::PermissionText(0, 0x001F01FF, L"BUILTIN", L"Administrators"),
              L"BUILTIN\\Administrators - Full Control");
    EXPECT_EQ(permissions::PermissionText(0, 0x001200A9, L"", L"Everyone"), L"Everyone - Read");
    const std::wstring longName(5000, L'n'), longDomain(3000, L'd');
    EXPECT_EQ(permissions::UserText(longDomain, longName), longDomain + L"\\" + longName);
}

}  // namespace
