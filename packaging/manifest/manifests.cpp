// qsm_manifest: the manifests for using a module without registering it, made from what the
// module registers (its embedded registration script and type library, read as the
// installer's Registry rows are) and its version resource.
//   qsm_manifest MODULE assembly            the assembly manifest that describes the module,
//                                           to lie beside it as <module name>.manifest
//   qsm_manifest MODULE application NAME    an application manifest for a program NAME that
//                                           uses the module through that assembly
// Both are written to the standard output.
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

using qsm::packaging::Xml;

// The marshaler that the registry names for the library's dual interfaces.
constexpr wchar_t kAutomationProxy[] = L"{00020424-0000-0000-C000-000000000046}";

std::wstring Guid(const GUID& guid) {
    wchar_t text[39] = {};
    StringFromGUID2(guid, text, 39);
    return text;
}

std::wstring FileName(const std::wstring& path) { return path.substr(path.find_last_of(L"\\/") + 1); }

std::wstring BaseName(const std::wstring& file) { return file.substr(0, file.find_last_of(L'.')); }

struct Module {
    std::wstring file;  // the module's file name
    std::wstring version;
    std::vector<qsm::ScriptClass> classes;
    qsm::TypeLibrary library;

    const wchar_t* Architecture() const { return library.attributes.syskind == SYS_WIN64 ? L"amd64" : L"x86"; }
};

// The identity of the module's assembly: its name is the module's, as a program's manifest
// finds the assembly by name beside the program.
std::string Identity(const Module& module, const std::wstring& name) {
    return "<assemblyIdentity type=\"win32\" name=\"" + Xml(name) + "\" version=\"" + Xml(module.version) +
           "\" processorArchitecture=\"" + Xml(module.Architecture()) + "\"/>";
}

// The manifests write the library's version as decimal numbers (the registry writes them in
// hexadecimal).
std::wstring DecimalVersion(const TLIBATTR& lib) {
    return std::to_wstring(lib.wMajorVerNum) + L"." + std::to_wstring(lib.wMinorVerNum);
}

std::string AssemblyManifest(const Module& module) {
    const std::wstring libid = Guid(module.library.attributes.guid);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n  " +
                      Identity(module, BaseName(module.file)) + "\n  <file name=\"" + Xml(module.file) + "\">\n";
    for (const auto& c : module.classes) {
        out += "    <comClass clsid=\"" + Xml(c.clsid) + "\" threadingModel=\"" + Xml(c.threadingModel) +
               "\" progid=\"" + Xml(c.progId) + "\" tlbid=\"" + Xml(c.typeLib) + "\" description=\"" +
               Xml(c.description) + "\">\n";
        if (!c.versionIndependentProgId.empty()) out += "      <progid>" + Xml(c.versionIndependentProgId) + "</progid>\n";
        out += "    </comClass>\n";
    }
    out += "    <typelib tlbid=\"" + Xml(libid) + "\" version=\"" + Xml(DecimalVersion(module.library.attributes)) +
           "\" helpdir=\"\"/>\n  </file>\n";
    for (const auto& i : module.library.interfaces)
        out += "  <comInterfaceExternalProxyStub name=\"" + Xml(i.name) + "\" iid=\"" + Xml(Guid(i.iid)) +
               "\" proxyStubClsid32=\"" + Xml(kAutomationProxy) + "\" tlbid=\"" + Xml(libid) + "\"/>\n";
    return out + "</assembly>\n";
}

std::string ApplicationManifest(const Module& module, const std::wstring& program) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n  " +
           Identity(module, program) + "\n  <dependency>\n    <dependentAssembly>\n      " +
           Identity(module, BaseName(module.file)) + "\n    </dependentAssembly>\n  </dependency>\n</assembly>\n";
}

int Run(int argc, wchar_t** argv) {
    const std::wstring kind = argc >= 3 ? argv[2] : L"";
    if (!((kind == L"assembly" && argc == 3) || (kind == L"application" && argc == 4))) {
        fputs("usage: qsm_manifest MODULE assembly | qsm_manifest MODULE application NAME\n", stderr);
        return 2;
    }
    Module module{FileName(argv[1]), qsm::FileVersionOf(argv[1]), {}, {}};
    std::vector<qsm::RegistryKey> keys;
    if (!qsm::ReadEmbeddedScript(argv[1], keys) || (module.classes = qsm::ClassesOf(keys)).empty()) {
        fprintf(stderr, "qsm_manifest: no registration script with a class in %ls\n", argv[1]);
        return 1;
    }
    const HRESULT hr = qsm::ReadTypeLibrary(argv[1], module.library);
    if (FAILED(hr)) {
        fprintf(stderr, "qsm_manifest: cannot read the type library of %ls (0x%08lX)\n", argv[1], ULONG(hr));
        return 1;
    }
    if (module.version.empty()) {
        fprintf(stderr, "qsm_manifest: no version resource in %ls\n", argv[1]);
        return 1;
    }
    const std::string text = kind == L"assembly" ? AssemblyManifest(module) : ApplicationManifest(module, argv[3]);
    fwrite(text.data(), 1, text.size(), stdout);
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
