// The reference's generated part: each member's VBScript call form and C++ signature and each
// enumeration's constants, read back from the compiled type library, and the check that
// docs/reference.md has exactly one entry per member with exactly those forms.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include <string>
#include <string_view>
#include <vector>

namespace qsm::reference {

// One member of an interface as a script and as a C++ client call it. Texts are UTF-8, as the
// reference page is written.
struct MemberForm {
    std::string name;      // as the library spells it
    std::string kind;      // "get", "put", or empty for a method
    std::string vbscript;  // the call form, one line
    std::string cpp;       // the signature, wrapped as the page shows it

    // The entry's heading: "Account (get)", "Password (put)", "AddTask".
    std::string Heading() const;
};

struct InterfaceForms {
    std::string name;                 // "IJob"
    std::vector<MemberForm> members;  // in the library's order
};

struct EnumerationForms {
    std::string name;       // "TaskRunType"
    std::string constants;  // one "Const NAME = value" line per constant, in declaration order
};

struct LibraryForms {
    std::vector<InterfaceForms> interfaces;  // the library's interfaces, in its order
    std::vector<EnumerationForms> enumerations;
};

// The forms of every interface and enumeration of `library`.
LibraryForms FormsOf(ITypeLib* library);

// The forms of the library embedded in the module at `path` (loaded, not registered).
HRESULT ReadModule(const std::wstring& path, LibraryForms& forms);

// What is wrong with the reference `page` against the library, one text per fault: a member
// or enumeration without an entry, an entry the library lacks, an entry twice or out of the
// library's order, and a call form, signature or list of constants that differs. Empty when
// the page is complete.
std::vector<std::string> Problems(const LibraryForms& forms, std::string_view page);

// A page with every section and entry and their generated blocks, and nothing written by hand:
// where a new member's entry starts from.
std::string Skeleton(const LibraryForms& forms);

}  // namespace qsm::reference
