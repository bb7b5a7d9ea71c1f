// Text the system hands out in its single-byte code page, as the server's wide text.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace qsm {

// `text` read in the system's ANSI code page; empty when it is empty or cannot be read.
// No character takes more wide characters than bytes, so one pass fills the text.
inline std::wstring WideFromAnsi(std::string_view text) {
    std::wstring wide(text.size(), L'\0');
    const int n = text.empty() ? 0
                               : MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()),
                                                     wide.data(), int(wide.size()));
    wide.resize(n > 0 ? size_t(n) : 0);
    return wide;
}

}  // namespace qsm
