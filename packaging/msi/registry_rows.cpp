// qsm_msi_rows: the installer package's Registry rows for one module, made from what the
// module's own DllRegisterServer applies: the registration script embedded in the module and
// the attributes of the type library embedded in it, as the platform's RegisterTypeLib writes
// them. The rows are written as a WiX include for the module's component.
//   qsm_msi_rows MODULE FILE_ID DIR_ID all|own
// MODULE is the built module (a Windows path); FILE_ID and DIR_ID are the package's ids of its
// file and folder, which stand for the module's path and its folder with the trailing
// separator. "all" gives every row; "own" leaves out the keys that both registry views share
// (the ProgIDs and the type library's version key), for the second module of a package that
// installs both widths, whose registration there must not overwrite the first one's.
#include <windows.h>
#include <oleauto.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "module/registration_data.h"
#include "packaging/xml_text.h"

namespace {

using qsm::RegistryKey;
using qsm::packaging::Xml;

// The marshaler RegisterTypeLib names for the library's dual interfaces.
constexpr wchar_t kAutomationProxy[] = L"{00020424-0000-0000-C000-000000000046}";

// One row: a value of a key, or a key operation ("+" creates the key, "-" removes it with its
// subkeys at uninstall). `value` is an installer formatted text.
struct Row {
    std::wstring key;
    std::wstring name;
    std::wstring value;
};

// Installer formatted text reads [ and ] as the start and end of a property reference.
std::wstring Literal(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'[') out += L"[\\[]";
        else if (c == L']') out += L"[\\]]";
        else out += c;
    }
    return out;
}

std::wstring Guid(const GUID& guid) {
    wchar_t text[39] = {};
    StringFromGUID2(guid, text, 39);
    return text;
}

std::wstring Hex(unsigned long n) {
    wchar_t text[16];
    swprintf(text, 16, L"%lx", n);
    return text;
}

class Rows {
public:
    Rows(std::wstring fileRef, std::wstring dirRef, bool shared)
        : file_(std::move(fileRef)), dir_(std::move(dirRef)), shared_(shared) {}

    // The script's keys, "%MODULE%" standing for the module's path. The topmost keys that
    // unregistration removes are removed with everything beneath them at uninstall.
    void AddScript(const std::vector<RegistryKey>& keys) {
        for (const auto& key : keys)
            if (shared_ || IsClassContainer(key)) AddKey(L"", key, true);
    }

    // What RegisterTypeLib writes for the library: its version key with the module's entry,
    // its flags and help folder, and the interface keys of its dual and automation interfaces.
    void AddTypeLib(const qsm::TypeLibrary& library) {
        const TLIBATTR& lib = library.attributes;
        const std::wstring libid = Guid(lib.guid);
        const std::wstring version = Hex(lib.wMajorVerNum) + L"." + Hex(lib.wMinorVerNum);
        const std::wstring versionKey = L"TypeLib\\" + libid + L"\\" + version;
        const std::wstring entryKey = versionKey + L"\\" + Hex(lib.lcid) + L"\\" + SysKindName(lib.syskind);
        if (shared_) {
            Add(L"TypeLib\\" + libid, L"-", L"");
            if (!library.title.empty()) Add(versionKey, L"", Literal(library.title));
            Add(entryKey, L"", File());
            Add(versionKey + L"\\FLAGS", L"", std::to_wstring(lib.wLibFlags));
            Add(versionKey + L"\\HELPDIR", L"", L"[" + dir_ + L"]");
        } else {
            Add(entryKey, L"-", L"");
            Add(entryKey, L"", File());
        }

        for (const auto& marshaled : library.interfaces) {
            const std::wstring key = L"Interface\\" + Guid(marshaled.iid);
            Add(key, L"-", L"");
            Add(key, L"", Literal(marshaled.name));
            Add(key + L"\\ProxyStubClsid", L"", kAutomationProxy);
            Add(key + L"\\ProxyStubClsid32", L"", kAutomationProxy);
            Add(key + L"\\TypeLib", L"", libid);
            Add(key + L"\\TypeLib", L"Version", version);
        }
    }

    const std::vector<Row>& All() const { return rows_; }

private:
    static const wchar_t* SysKindName(SYSKIND kind) {
        switch (kind) {
            case SYS_WIN16: return L"win16";
            case SYS_MAC: return L"mac";
            case SYS_WIN64: return L"win64";
            default: return L"win32";
        }
    }

    // The class keys exist once in each registry view; the other keys of the script are shared.
    static bool IsClassContainer(const RegistryKey& key) { return lstrcmpiW(key.name.c_str(), L"CLSID") == 0; }

    std::wstring File() const { return L"[#" + file_ + L"]"; }

    // `removable`: no key above this one is removed at uninstall yet.
    void AddKey(const std::wstring& parent, const RegistryKey& key, bool removable) {
        const std::wstring path = parent.empty() ? key.name : parent + L"\\" + key.name;
        const bool removedHere = removable && key.handling != RegistryKey::Handling::NoRemove;
        if (removedHere) Add(path, L"-", L"");
        if (key.hasDefault) Add(path, L"", Substituted(key.defaultData));
        for (const auto& value : key.values) Add(path, value.name, Substituted(value.data));
        if (!key.hasDefault && key.values.empty() && key.children.empty()) Add(path, L"+", L"");
        for (const auto& child : key.children) AddKey(path, child, removable && !removedHere);
    }

    // A string value of the script; the installer reads a value that starts with "#" as a
    // number or binary data unless the "#" is doubled.
    std::wstring Substituted(const std::wstring& data) const {
        static const std::wstring marker = L"%MODULE%";
        std::wstring out = data.compare(0, 1, L"#") == 0 ? L"#" : L"";
        size_t from = 0;
        for (size_t at; (at = data.find(marker, from)) != std::wstring::npos; from = at + marker.size())
            out += Literal(data.substr(from, at - from)) + File();
        return out + Literal(data.substr(from));
    }

    void Add(const std::wstring& key, const std::wstring& name, std::wstring value) {
        rows_.push_back({Literal(key), Literal(name), std::move(value)});
    }

    std::wstring file_, dir_;
    bool shared_;
    std::vector<Row> rows_;
};

void Print(const std::vector<Row>& rows) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Include>\n";
    for (const Row& row : rows) {
        out += "  <RegistryValue Root=\"HKCR\" Key=\"" + Xml(row.key) + "\"";
        if (!row.name.empty()) out += " Name=\"" + Xml(row.name) + "\"";
        out += " Type=\"string\" Value=\"" + Xml(row.value) + "\"/>\n";
    }
    out += "</Include>\n";
    fwrite(out.data(), 1, out.size(), stdout);
}

int Run(int argc, wchar_t** argv) {
    const std::wstring mode = argc == 5 ? argv[4] : L"";
    if (mode != L"all" && mode != L"own") {
        fputs("usage: qsm_msi_rows MODULE FILE_ID DIR_ID all|own\n", stderr);
        return 2;
    }
    std::vector<RegistryKey> keys;
    if (!qsm::ReadEmbeddedScript(argv[1], keys)) {
        fprintf(stderr, "qsm_msi_rows: no registration script in %ls\n", argv[1]);
        return 1;
    }
    qsm::TypeLibrary library;
    const HRESULT hr = qsm::ReadTypeLibrary(argv[1], library);
    if (FAILED(hr)) {
        fprintf(stderr, "qsm_msi_rows: cannot read the type library of %ls (0x%08lX)\n", argv[1], ULONG(hr));
        return 1;
    }
    Rows rows(argv[2], argv[3], mode == L"all");
    rows.AddScript(keys);
    rows.AddTypeLib(library);
    Print(rows.All());
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    CoInitialize(nullptr);
    const int status = Run(argc, argv);
    CoUninitialize();
    return status;
}
