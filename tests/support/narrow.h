// A wide text as a test's messages show it.
#pragma once
#include <string>

// Printable ASCII as it is, any other character as '?', and a text of more than `limit`
// characters cut there with its length, so that long names stay readable.
inline std::string Narrow(const std::wstring& text, size_t limit = 120) {
    std::string out;
    for (wchar_t c : text) out += (c >= 32 && c < 127) ? char(c) : '?';
    if (out.size() > limit) out = out.substr(0, limit) + "...(" + std::to_string(text.size()) + ")";
    return out;
}
