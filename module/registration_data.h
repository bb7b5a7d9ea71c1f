// What a built module registers, read from its file without running its code: the
// registration script embedded in it, its type library and its version. Every description of
// the server made outside the module (the installer's Registry rows, the manifests for use
// without registering) is made from this one reading, so none can drift from the others.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "module/registrar.h"

namespace qsm {

// An interface of the library that the platform marshals through the automation marshaler
// (a dual or dispatch interface), with the name the library gives it.
struct MarshaledInterface {
    GUID iid;
    std::wstring name;
};

struct TypeLibrary {
    Microsoft::WRL::ComPtr<ITypeLib> library;
    TLIBATTR attributes{};
    std::wstring title;  // the library's help string, else its name
    std::vector<MarshaledInterface> interfaces;  // in the library's order
};

// A class as the script registers it under CLSID\{clsid}.
struct ScriptClass {
    std::wstring clsid;  // braced, as the script writes it
    std::wstring description;
    std::wstring progId;
    std::wstring versionIndependentProgId;
    std::wstring threadingModel;
    std::wstring typeLib;
};

// The registration script embedded in the module (REGISTRY 102), parsed; false when there is
// none or it cannot be read.
bool ReadEmbeddedScript(const wchar_t* modulePath, std::vector<RegistryKey>& keys);

// The type library embedded in the module, its attributes, title and marshaled interfaces.
HRESULT ReadTypeLibrary(const wchar_t* modulePath, TypeLibrary& out);

// The classes the script registers, in its order.
std::vector<ScriptClass> ClassesOf(const std::vector<RegistryKey>& keys);

// The module's file version (its version resource) as four numbers "a.b.c.d"; empty when it has
// none.
std::wstring FileVersionOf(const wchar_t* modulePath);

}  // namespace qsm
