// The registration script interpreter: a small tree of keys and values under
// HKEY_CLASSES_ROOT, applied in register or unregister mode.
#pragma once
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace qsm {

struct RegistryValue {
    std::wstring name;  // empty for the key's default value
    std::wstring data;
};

struct RegistryKey {
    enum class Handling { Normal, NoRemove, ForceRemove };
    Handling handling = Handling::Normal;
    std::wstring name;
    bool hasDefault = false;
    std::wstring defaultData;
    std::vector<RegistryValue> values;
    std::vector<RegistryKey> children;
};

// Reads a script of the form
//   HKCR { [NoRemove|ForceRemove] Name [= s 'data'] [{ ... val Name = s 'data' ... }] }
// Returns false when the script does not have that form.
bool ParseRegistrationScript(const std::wstring& script, std::vector<RegistryKey>& keys);

// Replaces every "%MODULE%" in the keys' data with `modulePath`.
void SubstituteModulePath(std::vector<RegistryKey>& keys, const std::wstring& modulePath);

// Register mode: creates or overwrites every key and value; ForceRemove keys are deleted with
// their subkeys first. Returns the first failure (a Win32 code as an HRESULT).
HRESULT ApplyRegister(HKEY root, const std::vector<RegistryKey>& keys);

// Unregister mode: deletes every listed value and every listed key with everything beneath
// it, deepest first; a key named CLSID or TypeLib that still has subkeys stays. Absent keys
// are skipped and failures ignored.
void ApplyUnregister(HKEY root, const std::vector<RegistryKey>& keys);

// Deletes the key `path` under `root` with everything beneath it, unless it has a subkey other
// than those named in `allowed` (letter case aside): a key that holds anything else stays.
// An absent key is skipped and failures ignored.
void DeleteKeyHoldingOnly(HKEY root, const std::wstring& path,
                          std::initializer_list<const wchar_t*> allowed = {});

// Whether the key `path` under `root` exists in the registry view that `view` names
// (KEY_WOW64_32KEY or KEY_WOW64_64KEY).
bool KeyExistsInView(HKEY root, const std::wstring& path, REGSAM view);

}  // namespace qsm
