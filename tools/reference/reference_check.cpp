// The reference page against the library. The page is Markdown: "## IJob" opens the section
// of an interface the library has, "## Enumerations" the section of the enumerations; in them
// each "### " heading is an entry ("Account (get)", "AddTask", "TaskRunType"), whose first
// ```vbscript block is its call form (the constants for an enumeration) and whose first ```cpp
// block is its C++ signature. The table of contents is the list before the first "## "
// heading: one line per "## " section, in the page's order, led by a link to it; the line of an
// interface names each member once and of the enumerations each enumeration, in the library's
// order, linked to its first entry. Every link in it must lead to a heading of the page.
// Everything else on the page is written by hand and not checked.
#include "tools/reference/reference_forms.h"

#include <algorithm>
#include <map>
#include <set>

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

struct Link {
    std::string text, anchor;  // [text](#anchor)
};

// One line of the table of contents, with the lines that continue it.
struct ContentsLine {
    int line = 0;
    std::vector<Link> links;
};

struct Heading {
    std::string title, anchor;
    int level = 0, line = 0;
};

// What the page holds besides its entries: every heading, and the table of contents.
struct Outline {
    std::vector<Heading> headings;
    std::vector<ContentsLine> contents;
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

// The anchor a Markdown renderer gives a heading: lower case, blanks as '-', and every other
// character but letters, digits, '-' and '_' dropped ("Account (get)" is "account-get").
std::string AnchorOf(std::string_view title) {
    std::string anchor;
    for (const char c : title) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c >= 'A' && c <= 'Z') anchor += char(c - 'A' + 'a');
        else if (c == ' ') anchor += '-';
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || u >= 0x80) anchor += c;
    }
    return anchor;
}

// The links of a line, in their order.
std::vector<Link> LinksOf(std::string_view text) {
    std::vector<Link> links;
    for (size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1)) {
        const size_t close = text.find("](#", at);
        if (close == std::string_view::npos) break;
        const size_t end = text.find(')', close);
        if (end == std::string_view::npos) break;
        links.push_back({std::string(text.substr(at + 1, close - at - 1)), std::string(text.substr(close + 3, end - close - 3))});
        at = end;
    }
    return links;
}

// The headings outside code blocks, each with its anchor (a repeated one gets "-1", "-2"), and
// the table of contents: the first list of the page, before its first "## " heading.
Outline OutlineOf(std::string_view page) {
    Outline outline;
    std::map<std::string, int> seen;
    bool inBlock = false, inContents = false, contentsDone = false;
    const std::vector<std::string_view> lines = Lines(page);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const int number = int(i) + 1;
        if (StartsWith(line, "```")) inBlock = !inBlock;
        if (inBlock || StartsWith(line, "```")) continue;
        if (StartsWith(line, "#")) {
            const size_t level = line.find_first_not_of('#');
            if (level == std::string_view::npos || line[level] != ' ') continue;
            const std::string title = Trimmed(line.substr(level + 1));
            std::string anchor = AnchorOf(title);
            if (const int n = seen[anchor]++) anchor.append(1, '-').append(std::to_string(n));
            outline.headings.push_back({title, anchor, int(level), number});
            if (level == 2) contentsDone = true;
            continue;
        }
        if (contentsDone) continue;
        if (StartsWith(line, "- [")) {
            inContents = true;
            outline.contents.push_back({number, LinksOf(line)});
        } else if (inContents && StartsWith(line, "  ") && !Trimmed(line).empty()) {
            const std::vector<Link> more = LinksOf(line);
            outline.contents.back().links.insert(outline.contents.back().links.end(), more.begin(), more.end());
        } else if (inContents) {
            contentsDone = true;
        }
    }
    return outline;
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

std::string Shown(const Link& link) { return "[" + link.text + "](#" + link.anchor + ")"; }

// The links an interface's or the enumerations' contents line owes after its first: each name
// once, in the library's order, leading to the entry of the name's first item (its anchor on
// the page, or the one it would have where the entry is missing).
std::vector<Link> ExpectedLinks(const std::vector<Expected>& expected, const Section* section, const Outline& outline) {
    std::vector<Link> links;
    for (const Expected& e : expected) {
        const std::string name = e.heading.substr(0, e.heading.find(" ("));
        if (std::any_of(links.begin(), links.end(), [&](const Link& l) { return l.text == name; })) continue;
        links.push_back({name, AnchorOf(e.heading)});
        if (!section) continue;
        const auto entry = std::find_if(section->entries.begin(), section->entries.end(),
                                        [&](const Entry& en) { return en.heading == e.heading; });
        for (const Heading& h : outline.headings)
            if (entry != section->entries.end() && h.line == entry->line) links.back().anchor = h.anchor;
    }
    return links;
}

// The anchors the entries missing from a section would have: a link to one is reported with
// the entry.
void AddMissingAnchors(const std::vector<Expected>& expected, const Section& section, std::set<std::string>& anchors) {
    for (const Expected& e : expected)
        if (std::none_of(section.entries.begin(), section.entries.end(),
                         [&](const Entry& entry) { return entry.heading == e.heading; }))
            anchors.insert(AnchorOf(e.heading));
}

// The members' links of one contents line against what it owes.
void CompareContentsLinks(const std::string& owner, const std::vector<Link>& expected, const ContentsLine& line,
                          std::vector<std::string>& problems) {
    const std::vector<Link> written(line.links.begin() + 1, line.links.end());
    auto named = [](const std::vector<Link>& links, const std::string& text) {
        return std::find_if(links.begin(), links.end(), [&](const Link& l) { return l.text == text; });
    };
    std::vector<std::string> writtenOrder, libraryOrder;
    for (const Link& link : written) {
        const auto e = named(expected, link.text);
        if (e == expected.end())
            problems.push_back(At(line.line) + owner + ": the contents' link " + Shown(link) + " names nothing the library has");
        else if (e->anchor != link.anchor)
            problems.push_back(At(line.line) + owner + ": the contents' link " + Shown(link) + " should lead to its entry, " +
                               Shown(*e));
        if (e != expected.end() && std::find(writtenOrder.begin(), writtenOrder.end(), link.text) == writtenOrder.end())
            writtenOrder.push_back(link.text);
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        if (named(written, expected[i].text) == written.end()) {
            problems.push_back(At(line.line) + owner + ": the contents line lacks " + Shown(expected[i]) +
                               " (the library's name " + std::to_string(i + 1) + " of " + std::to_string(expected.size()) +
                               ")");
            continue;
        }
        libraryOrder.push_back(expected[i].text);
    }
    for (size_t i = 0; i < libraryOrder.size() && i < writtenOrder.size(); ++i) {
        if (libraryOrder[i] == writtenOrder[i]) continue;
        problems.push_back(At(line.line) + owner + ": in the contents, " + writtenOrder[i] + " stands where the library has " +
                           libraryOrder[i] + "; the links follow the library's order");
        break;
    }
}

// The table of contents: a line for each "## " section in the page's order, every link leading
// to a heading, and the checked sections' lines naming what the library has.
void CompareContents(const LibraryForms& forms, const std::vector<Section>& sections, const Outline& outline,
                     std::vector<std::string>& problems) {
    std::map<std::string, const Heading*> byAnchor;
    for (const Heading& h : outline.headings) byAnchor[h.anchor] = &h;
    std::set<std::string> missing;
    for (const Section& section : sections) {
        if (section.name == kEnumerations) AddMissingAnchors(ExpectedEnumerations(forms), section, missing);
        for (const InterfaceForms& iface : forms.interfaces)
            if (iface.name == section.name) AddMissingAnchors(ExpectedMembers(iface), section, missing);
    }
    for (const ContentsLine& line : outline.contents)
        for (const Link& link : line.links)
            if (!byAnchor.count(link.anchor) && !missing.count(link.anchor))
                problems.push_back(At(line.line) + "the contents' link " + Shown(link) + " leads to no heading");

    std::vector<const Heading*> pageSections;
    for (const Heading& h : outline.headings)
        if (h.level == 2) pageSections.push_back(&h);
    std::map<std::string, const ContentsLine*> lineOf;  // by the anchor of the section it leads to
    std::vector<std::string> contentsOrder, pageOrder;
    std::vector<int> contentsLines;
    for (const ContentsLine& line : outline.contents) {
        const auto found = line.links.empty() ? byAnchor.end() : byAnchor.find(line.links.front().anchor);
        if (found == byAnchor.end() || found->second->level != 2) {
            problems.push_back(At(line.line) + "a contents line that leads to no \"## \" section");
            continue;
        }
        lineOf[found->first] = &line;
        contentsOrder.push_back(found->second->title);
        contentsLines.push_back(line.line);
    }
    for (const Heading* h : pageSections) {
        if (!lineOf.count(h->anchor)) problems.push_back(At(h->line) + "the section \"## " + h->title + "\" has no line in the contents");
        else pageOrder.push_back(h->title);
    }
    for (size_t i = 0; i < pageOrder.size() && i < contentsOrder.size(); ++i) {
        if (pageOrder[i] == contentsOrder[i]) continue;
        problems.push_back(At(contentsLines[i]) + "the contents list \"" + contentsOrder[i] +
                           "\" where the page has the section \"" + pageOrder[i] + "\"; they follow the page's order");
        break;
    }

    auto check = [&](const std::string& owner, const std::vector<Expected>& expected) {
        const Section* section = nullptr;
        for (const Section& s : sections)
            if (s.name == owner && !section) section = &s;
        if (!section) return;  // the missing section is reported with its entries
        for (const Heading& h : outline.headings)
            if (h.line == section->line && lineOf.count(h.anchor))
                CompareContentsLinks(owner, ExpectedLinks(expected, section, outline), *lineOf[h.anchor], problems);
    };
    for (const InterfaceForms& iface : forms.interfaces) check(iface.name, ExpectedMembers(iface));
    if (!forms.enumerations.empty()) check(std::string(kEnumerations), ExpectedEnumerations(forms));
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
    CompareContents(forms, sections, OutlineOf(page), problems);
    return problems;
}

std::string Skeleton(const LibraryForms& forms) {
    std::string page = "# Reference\n\n";
    auto contentsLine = [&](const std::string& section, const std::vector<Expected>& expected) {
        page += "- [" + section + "](#" + AnchorOf(section) + "):";
        const char* separator = " ";
        for (const Link& link : ExpectedLinks(expected, nullptr, Outline{})) {
            page += separator + Shown(link);
            separator = ", ";
        }
        page += "\n";
    };
    for (const InterfaceForms& iface : forms.interfaces) contentsLine(iface.name, ExpectedMembers(iface));
    if (!forms.enumerations.empty()) contentsLine(std::string(kEnumerations), ExpectedEnumerations(forms));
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
