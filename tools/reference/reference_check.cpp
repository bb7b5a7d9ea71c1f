// The reference page against the library. The page is Markdown: "## IJob" opens the section
// of an interface the library has, "## Enumerations" the section of the enumerations; in them
// each "### " heading is an entry ("Account (get)", "AddTask", "TaskRunType"), whose first
// ```vbscript block is its call form (the constants for an enumeration) and whose first ```cpp
// block is its C++ signature. Everything else on the page is written by hand and not checked.
#include "tools/reference/reference_forms.h"

#include <algorithm>
#include <map>

namespace qsm::reference {
namespace {

constexpr std::string_view kEnumerations = "Enumerations";

struct Entry {
    std::string heading;
    int line = 0;
    bool hasVbscript = false, hasCpp = false;
    std::string vbscript, cpp;
};

struct Section {
    std::string name;  // an interface's name, or "Enumerations"
    int line = 0;
    std::vector<Entry> entries;
};

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return std::string(text);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsLibraryInterface(const LibraryForms& forms, const std::string& name) {
    return std::any_of(forms.interfaces.begin(), forms.interfaces.end(),
                       [&](const InterfaceForms& i) { return i.name == name; });
}

// The page's checked sections with their entries and generated blocks. Headings inside code
// blocks are text, not headings.
std::vector<Section> SectionsOf(const LibraryForms& forms, std::string_view page) {
    std::vector<Section> sections;
    Section* section = nullptr;
    Entry* entry = nullptr;
    bool inBlock = false;
    std::string language, block;
    const std::vector<std::string_view> lines = Lines(page);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const int number = int(i) + 1;
        if (StartsWith(line, "```")) {
            if (!inBlock) {
                inBlock = true;
                language = Trimmed(line.substr(3));
                block.clear();
                continue;
            }
            inBlock = false;
            if (entry && language == "vbscript" && !entry->hasVbscript) {
                entry->hasVbscript = true;
                entry->vbscript = Trimmed(block);
            } else if (entry && language == "cpp" && !entry->hasCpp) {
                entry->hasCpp = true;
                entry->cpp = Trimmed(block);
            }
            continue;
        }
        if (inBlock) {
            block += std::string(line) + "\n";
            continue;
        }
        if (StartsWith(line, "# ") || StartsWith(line, "## ")) {
            const std::string title = Trimmed(line.substr(line.find(' ') + 1));
            section = nullptr;
            entry = nullptr;
            if (StartsWith(line, "## ") && (title == kEnumerations || IsLibraryInterface(forms, title))) {
                sections.push_back(Section{title, number, {}});
                section = &sections.back();
            }
        } else if (StartsWith(line, "### ") && section) {
            section->entries.push_back(Entry{Trimmed(line.substr(4)), number});
            entry = &section->entries.back();
        }
    }
    return sections;
}

// One generated item as the library has it: a member's heading and forms, or an enumeration.
struct Expected {
    std::string heading, vbscript, cpp;
    bool hasCpp;
};

std::string At(int line) { return "reference.md:" + std::to_string(line) + ": "; }

// The entries of one section against the library's items for it, in the library's order.
void CompareEntries(const std::string& owner, const std::vector<Expected>& expected, const Section& section,
                    std::vector<std::string>& problems) {
    std::map<std::string, const Entry*> written;
    std::vector<std::string> writtenOrder;
    for (const Entry& entry : section.entries) {
        const bool known = std::any_of(expected.begin(), expected.end(),
                                       [&](const Expected& e) { return e.heading == entry.heading; });
        if (!known) {
            problems.push_back(At(entry.line) + owner + ": the entry \"" + entry.heading +
                               "\" names something the library lacks");
        } else if (written.count(entry.heading)) {
            problems.push_back(At(entry.line) + owner + ": a second entry for \"" + entry.heading + "\"");
        } else {
            written[entry.heading] = &entry;
            writtenOrder.push_back(entry.heading);
        }
    }

    std::vector<std::string> libraryOrder;
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const auto found = written.find(e.heading);
        if (found == written.end()) {
            problems.push_back(At(section.line) + owner + ": \"" + e.heading + "\" (the library's item " +
                               std::to_string(i + 1) + " of " + std::to_string(expected.size()) + ") has no entry");
            continue;
        }
        libraryOrder.push_back(e.heading);
        const Entry& entry = *found->second;
        const std::string name = owner + "." + e.heading;
        if (!entry.hasVbscript)
            problems.push_back(At(entry.line) + name + ": no ```vbscript block; the library's form is\n    " + e.vbscript);
        else if (entry.vbscript != e.vbscript)
            problems.push_back(At(entry.line) + name + ": the VBScript form differs from the library's\n" +
                               "    library:   " + e.vbscript + "\n    reference: " + entry.vbscript);
        if (!e.hasCpp) continue;
        if (!entry.hasCpp)
            problems.push_back(At(entry.line) + name + ": no ```cpp block; the library's signature is\n    " + e.cpp);
        else if (entry.cpp != e.cpp)
            problems.push_back(At(entry.line) + name + ": the C++ signature differs from the library's\n" +
                               "    library:   " + e.cpp + "\n    reference: " + entry.cpp);
    }

    // Order: the first written entry that stands where the library has another.
    for (size_t i = 0; i < libraryOrder.size() && i < writtenOrder.size(); ++i) {
        if (libraryOrder[i] == writtenOrder[i]) continue;
        problems.push_back(At(written[writtenOrder[i]]->line) + owner + ": \"" + writtenOrder[i] +
                           "\" stands where the library has \"" + libraryOrder[i] + "\"; entries follow the library's order");
        break;
    }
}

std::vector<Expected> ExpectedMembers(const InterfaceForms& iface) {
    std::vector<Expected> expected;
    for (const MemberForm& m : iface.members) expected.push_back({m.Heading(), m.vbscript, m.cpp, true});
    return expected;
}

std::vector<Expected> ExpectedEnumerations(const LibraryForms& forms) {
    std::vector<Expected> expected;
    for (const EnumerationForms& e : forms.enumerations) expected.push_back({e.name, e.constants, {}, false});
    return expected;
}

// The one section of `name`; a second one is a fault of its own.
const Section* SectionNamed(const std::vector<Section>& sections, const std::string& name,
                            std::vector<std::string>& problems) {
    const Section* found = nullptr;
    for (const Section& s : sections) {
        if (s.name != name) continue;
        if (found) problems.push_back(At(s.line) + "a second section \"" + name + "\"");
        else found = &s;
    }
    if (!found) problems.push_back("reference.md: no section \"## " + name + "\"");
    return found;
}

}  // namespace

std::vector<std::string> Problems(const LibraryForms& forms, std::string_view page) {
    std::vector<std::string> problems;
    if (forms.interfaces.empty()) problems.push_back("the library holds no interfaces");
    const std::vector<Section> sections = SectionsOf(forms, page);
    for (const InterfaceForms& iface : forms.interfaces)
        if (const Section* section = SectionNamed(sections, iface.name, problems))
            CompareEntries(iface.name, ExpectedMembers(iface), *section, problems);
    if (!forms.enumerations.empty())
        if (const Section* section = SectionNamed(sections, std::string(kEnumerations), problems))
            CompareEntries(std::string(kEnumerations), ExpectedEnumerations(forms), *section, problems);
    return problems;
}

std::string Skeleton(const LibraryForms& forms) {
    std::string page = "# Reference\n";
    for (const InterfaceForms& iface : forms.interfaces) {
        page += "\n## " + iface.name + "\n";
        for (const MemberForm& m : iface.members)
            page += "\n### " + m.Heading() + "\n\n```vbscript\n" + m.vbscript + "\n```\n\n```cpp\n" + m.cpp + "\n```\n";
    }
    if (!forms.enumerations.empty()) page += "\n## " + std::string(kEnumerations) + "\n";
    for (const EnumerationForms& e : forms.enumerations)
        page += "\n### " + e.name + "\n\n```vbscript\n" + e.constants + "\n```\n";
    return page;
}

}  // namespace qsm::reference
