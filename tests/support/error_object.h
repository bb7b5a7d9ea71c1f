// The calling thread's error object as a test reads it, and the texts a failure carries.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <optional>
#include <string>

#include "server/failure.h"
#include "server/owners.h"

struct ErrorObject {
    GUID guid{};
    std::wstring source, description, helpFile;
    DWORD helpContext = 0;
};

// Collects the calling thread's error object; false when there is none.
inline bool TakeErrorObject(ErrorObject& out) {
    Microsoft::WRL::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return false;
    qsm::Bstr source, description, helpFile;
    info->GetGUID(&out.guid);
    info->GetSource(source.put());
    info->GetDescription(description.put());
    info->GetHelpFile(helpFile.put());
    info->GetHelpContext(&out.helpContext);
    out.source = qsm::TextOf(source.get());
    out.description = qsm::TextOf(description.get());
    out.helpFile = qsm::TextOf(helpFile.get());
    return true;
}

// The calling thread's error object, taken; nullopt when there is none.
inline std::optional<ErrorObject> TakeErrorObject() {
    ErrorObject error;
    if (!TakeErrorObject(error)) return std::nullopt;
    return error;
}

// The description of the calling thread's error object, taken; nullopt when there is none.
inline std::optional<std::wstring> TakeErrorDescription() {
    ErrorObject error;
    if (!TakeErrorObject(error)) return std::nullopt;
    return error.description;
}

// The same, empty when there is none.
inline std::wstring ErrorDescription() { return TakeErrorDescription().value_or(L""); }

// The server's text for `code`, as the error object carries it.
inline std::wstring SystemText(DWORD code) {
    const std::string text = qsm::FormatSystemMessage(code);
    std::wstring wide(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), int(wide.size()));
    wide.resize(n > 0 ? n : 0);
    return wide;
}

// The platform's own message text for `code`, read without the server: what the tests against
// Wine expect the server to report.
inline std::wstring PlatformText(DWORD code) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string s = text ? text : "";
    LocalFree(text);
    return std::wstring(s.begin(), s.end());
}
