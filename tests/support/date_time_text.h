// The date and time check with its kind given as a text, as the tests of the text rules call
// it: the literal L"TIME" or L"DATE". Any other kind, an absent kind or an absent text fails.
#pragma once
#include <cwchar>

#include "schedule/text.h"

namespace qsm {

inline bool CheckDateTimeText(const wchar_t* text, const wchar_t* kind) {
    if (!text || !kind) return false;
    if (std::wcscmp(kind, L"TIME") == 0) return CheckDateTimeText(text, DateTimeKind::Time);
    if (std::wcscmp(kind, L"DATE") == 0) return CheckDateTimeText(text, DateTimeKind::Date);
    return false;
}

}  // namespace qsm
