/*
 * Turns a registry script into a tree of keys, and writes that tree under a root key or removes it
 * again. Text passes through a tokenizer with one token of look-ahead into a recursive parser,
 * which builds the tree without touching the registry. The module path is put into the finished
 * tree, between parsing and registering, so quotes or braces in a path cannot upset the parse.
 * Registering works from parent to child and stops at the first error; removal works from the
 * children up and ignores errors.
 */
#include "module/registrar.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "server/failure.h"
#include "server/owners.h"

namespace qsm {
namespace {

// Splits a script into tokens: quoted strings (without quotes, '' read as '), braces, '=', and
// words. A braced GUID such as {B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B} is one word.
class Tokens {
public:
    struct Token {
        std::wstring text;
        bool quoted = false;
        // A quoted token never matches, so a key can be called 'val' or 'ForceRemove' when its
        // name is in quotes.
        bool Is(const wchar_t* word) const { return !quoted && text == word; }
    };

    explicit Tokens(const std::wstring& text) : text_(text) { ok_ = Read(next_); }

    bool More() const { return ok_; }
    const Token& Peek() const { return next_; }
    // Hands out the token already read and reads the one after it, so a failed read shows up only
    // at the next Take.
    bool Take(Token& token) {
        if (!ok_) return false;
        token = std::move(next_);
        ok_ = Read(next_);
        return true;
    }

private:
    // 32 hexadecimal digits, 4 hyphens and the 2 braces.
    static constexpr size_t kGuidLength = 38;

    bool Read(Token& token) {
        token = Token{};
        while (pos_ < text_.size() && std::iswspace(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return false;
        const wchar_t c = text_[pos_];
        if (c == L'\'') return ReadQuoted(token);
        // This has to come before the single-brace test, which would otherwise take the GUID's
        // brace as the start of a block.
        if (c == L'{' && IsGuidAt(pos_)) {
            token.text = text_.substr(pos_, kGuidLength);
            pos_ += kGuidLength;
            return true;
        }
        if (c == L'{' || c == L'}' || c == L'=') {
            token.text = text_.substr(pos_++, 1);
            return true;
        }
        // A word also stops at a brace, '=' or quote, so s'text' reads as the word s and then a
        // string.
        while (pos_ < text_.size() && !std::iswspace(text_[pos_]) &&
               !wcschr(L"{}='", text_[pos_]))
            token.text += text_[pos_++];
        return true;
    }

    bool ReadQuoted(Token& token) {
        token.quoted = true;
        for (++pos_; pos_ < text_.size(); ++pos_) {
            if (text_[pos_] != L'\'') {
                token.text += text_[pos_];
            } else if (pos_ + 1 < text_.size() && text_[pos_ + 1] == L'\'') {
                token.text += L'\'';
                // Steps over the second quote of the pair, which would otherwise end the string.
                ++pos_;
            } else {
                ++pos_;
                return true;
            }
        }
        return false;  // an unterminated string ends the script
    }

    // Checks the shape only: a closing brace at offset 37 and a hyphen at offset 9, after the
    // opening brace and eight digits.
    bool IsGuidAt(size_t at) const {
        return at + kGuidLength <= text_.size() && text_[at + kGuidLength - 1] == L'}' &&
               text_[at + 9] == L'-';
    }

    // Held by reference, so the script must outlive the tokenizer and the parser around it.
    const std::wstring& text_;
    size_t pos_ = 0;
    Token next_;
    bool ok_ = false;
};

// Body and Key call each other, one level for each nested block. The first false ends the whole
// parse, and keys completed before it stay in the caller's vector, so the result is usable only
// after true.
class Parser {
public:
    explicit Parser(const std::wstring& text) : tokens_(text) {}

    bool Script(std::vector<RegistryKey>& keys) {
        Tokens::Token t;
        if (!tokens_.Take(t) || !t.Is(L"HKCR")) return false;
        if (!tokens_.Take(t) || !t.Is(L"{")) return false;
        // The root block has no owning key, so a val directly inside it is refused, as is a
        // further token after its closing brace.
        return Body(keys, nullptr) && !tokens_.More();
    }

private:
    // Entries up to the closing brace.
    bool Body(std::vector<RegistryKey>& keys, RegistryKey* owner) {
        Tokens::Token t;
        while (tokens_.Take(t)) {
            if (t.Is(L"}")) return true;
            if (t.Is(L"val")) {
                if (!owner || !Value(*owner)) return false;
                continue;
            }
            RegistryKey key;
            if (!Key(t, key)) return false;
            keys.push_back(std::move(key));
        }
        // The tokens ran out before the block was closed.
        return false;
    }

    bool Key(Tokens::Token t, RegistryKey& key) {
        // Modifiers may be repeated, and the last one wins.
        for (;;) {
            if (t.Is(L"NoRemove")) key.handling = RegistryKey::Handling::NoRemove;
            else if (t.Is(L"ForceRemove")) key.handling = RegistryKey::Handling::ForceRemove;
            else break;
            if (!tokens_.Take(t)) return false;
        }
        // Only '' produces an empty name. It is refused because the registry functions open the
        // parent key itself when given an empty name.
        if (t.text.empty() || t.Is(L"{") || t.Is(L"}") || t.Is(L"=")) return false;
        key.name = t.text;
        if (tokens_.More() && tokens_.Peek().Is(L"=")) {
            if (!StringData(key.defaultData)) return false;
            key.hasDefault = true;
        }
        if (tokens_.More() && tokens_.Peek().Is(L"{")) {
            tokens_.Take(t);
            // The key is passed as owner so that val entries land in its values while nested keys
            // go to its children.
            return Body(key.children, &key);
        }
        return true;
    }

    // "= s 'data'"
    bool StringData(std::wstring& data) {
        Tokens::Token t;
        if (!tokens_.Take(t) || !t.Is(L"=")) return false;
        if (!tokens_.Take(t) || !t.Is(L"s")) return false;
        if (!tokens_.Take(t) || !t.quoted) return false;
        data = std::move(t.text);
        return true;
    }

    bool Value(RegistryKey& owner) {
        Tokens::Token t;
        RegistryValue value;
        if (!tokens_.Take(t) || t.quoted) return false;
        value.name = std::move(t.text);
        if (!StringData(value.data)) return false;
        owner.values.push_back(std::move(value));
        return true;
    }

    Tokens tokens_;
};

void CloseKey(void* key) { if (key) RegCloseKey(HKEY(key)); }

// An open registry key, closed when its owner goes.
using RegKey = Owned<HKEY, CloseKey>;

HRESULT FromWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

// A null name writes the key's default value. The size is in bytes and includes the terminator:
// "abc" is stored as 8 bytes.
LONG SetString(HKEY key, const wchar_t* name, const std::wstring& data) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          DWORD((data.size() + 1) * sizeof(wchar_t)));
}

// Both results are ignored, so a key that does not exist is no error.
void DeleteTree(HKEY parent, const std::wstring& name) {
    RegDeleteTreeW(parent, name.c_str());
    RegDeleteKeyW(parent, name.c_str());
}

bool HasSubkeys(HKEY key) {
    DWORD subkeys = 0;
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS && subkeys > 0;
}

// Other programs register under these two keys as well, so they must not be removed with the
// module's own entries. Registry names ignore case, and so does the comparison.
bool IsKeptContainer(const std::wstring& name) {
    return lstrcmpiW(name.c_str(), L"CLSID") == 0 || lstrcmpiW(name.c_str(), L"TypeLib") == 0;
}

HRESULT RegisterKey(HKEY parent, const RegistryKey& entry) {
    // Clearing the old tree first gets rid of values and subkeys that the script does not mention;
    // without ForceRemove an existing key is opened and only the named values are overwritten.
    if (entry.handling == RegistryKey::Handling::ForceRemove) DeleteTree(parent, entry.name);
    RegKey key;
    LONG error = RegCreateKeyExW(parent, entry.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, key.put(), nullptr);
    if (error != ERROR_SUCCESS) return FromWin32(error);
    if (entry.hasDefault && (error = SetString(key.get(), nullptr, entry.defaultData)))
        return FromWin32(error);
    for (const auto& value : entry.values)
        if ((error = SetString(key.get(), value.name.c_str(), value.data))) return FromWin32(error);
    for (const auto& child : entry.children) RETURN_IF_FAILED(RegisterKey(key.get(), child));
    return S_OK;
}

void UnregisterKey(HKEY parent, const RegistryKey& entry) {
    bool keep = false;
    {
        // The inner block closes this handle before the key is deleted, since a deleted key
        // lingers while a handle to it is open.
        RegKey key;
        if (RegOpenKeyExW(parent, entry.name.c_str(), 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS)
            return;
        for (const auto& child : entry.children) UnregisterKey(key.get(), child);
        for (const auto& value : entry.values) RegDeleteValueW(key.get(), value.name.c_str());
        // Asked after the script's own children are gone, so a remaining subkey belongs to someone
        // else. A container left empty is deleted like other keys.
        keep = IsKeptContainer(entry.name) && HasSubkeys(key.get());
    }
    // This takes the whole tree, including subkeys and values that the script does not list.
    if (!keep) DeleteTree(parent, entry.name);
}

void Substitute(RegistryKey& key, const std::wstring& modulePath) {
    static const std::wstring marker = L"%MODULE%";
    auto replace = [&](std::wstring& text) {
        // The search resumes behind the inserted path, so a path that itself contains the marker
        // cannot cause an endless loop. Key and value names are not substituted.
        for (size_t at = text.find(marker); at != std::wstring::npos;
             at = text.find(marker, at + modulePath.size()))
            text.replace(at, marker.size(), modulePath);
    };
    replace(key.defaultData);
    for (auto& value : key.values) replace(value.data);
    for (auto& child : key.children) Substitute(child, modulePath);
}

}  // namespace

bool ParseRegistrationScript(const std::wstring& script, std::vector<RegistryKey>& keys) {
    keys.clear();
    return Parser(script).Script(keys);
}

void SubstituteModulePath(std::vector<RegistryKey>& keys, const std::wstring& modulePath) {
    for (auto& key : keys) Substitute(key, modulePath);
}

HRESULT ApplyRegister(HKEY root, const std::vector<RegistryKey>& keys) {
    // Nothing is rolled back: keys written before the failure stay in the registry.
    for (const auto& key : keys) RETURN_IF_FAILED(RegisterKey(root, key));
    return S_OK;
}

void ApplyUnregister(HKEY root, const std::vector<RegistryKey>& keys) {
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) UnregisterKey(root, *it);
}

// Deletes the key at path only if each of its direct subkeys is on the allowed list, ignoring
// case. Values are not looked at, and a key without subkeys is deleted too.
void DeleteKeyHoldingOnly(HKEY root, const std::wstring& path,
                          std::initializer_list<const wchar_t*> allowed) {
    {
        RegKey key;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
        for (DWORD i = 0;; ++i) {
            // Key names have at most 255 characters, so the buffer fits one with its terminator.
            // The length is set again on each pass because the call overwrites it with the name's
            // length.
            wchar_t name[256];
            DWORD length = 256;
            const LONG error = RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (error == ERROR_NO_MORE_ITEMS) break;
            if (error != ERROR_SUCCESS) return;  // a subkey that cannot be read is kept
            auto isAllowed = [&](const wchar_t* kept) { return lstrcmpiW(kept, name) == 0; };
            if (std::none_of(allowed.begin(), allowed.end(), isAllowed)) return;
        }
    }
    DeleteTree(root, path);
}

// The view flag selects the 32-bit or 64-bit registry on 64-bit Windows. False can also mean that
// the key exists but could not be opened for reading.
bool KeyExistsInView(HKEY root, const std::wstring& path, REGSAM view) {
    RegKey key;
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
}

}  // namespace qsm
