// The manifests for use without registering, compared with the registration data they are
// made from: the installer's Registry rows of the same module (qsm_msi_rows, which the
// installer tests compare with what regsvr32 writes) and the module's version.
//   QSM_MANIFEST_FILES=MODULE|ASSEMBLY_MANIFEST|APPLICATION_MANIFEST|QSM_MSI_ROWS (Windows paths)
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/prefix_programs.h"

namespace {

// Given fills these by position, so the order must stay that of QSM_MANIFEST_FILES. An empty
// module means that no usable list was given.
struct Files {
    std::string module, assembly, application, rowsTool;
};

// Any count other than four gives an empty Files, which SetUp turns into a failure. getline yields
// no part after a final '|', so "a|b|c|" counts as three and is refused, while "a|b||d" counts as
// four with an empty application path.
Files Given() {
    std::vector<std::string> parts;
    // A null pointer must not reach the string constructor, so an unset variable becomes an empty
    // list.
    std::stringstream list(std::getenv("QSM_MANIFEST_FILES") ? std::getenv("QSM_MANIFEST_FILES") : "");
    for (std::string part; std::getline(list, part, '|');) parts.push_back(part);
    if (parts.size() != 4) return {};
    return {parts[0], parts[1], parts[2], parts[3]};
}

// A file that cannot be opened reads as "", just like an empty one; SetUp checks both manifests
// for that.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The elements `<tag .../>` or `<tag ...>` of an XML text, each as its start tag.
std::vector<std::string> Elements(const std::string& xml, const std::string& tag) {
    std::vector<std::string> found;
    // The `\s` after the tag name keeps "file" from matching a longer name that starts with it,
    // but also means that a tag without attributes is not found. `[^>]*` runs across line breaks
    // and ends at the first '>', even one inside an attribute value.
    const std::regex element("<" + tag + "\\s[^>]*>");
    for (std::sregex_iterator it(xml.begin(), xml.end(), element), end; it != end; ++it) found.push_back(it->str());
    return found;
}

std::string Attr(const std::string& element, const std::string& name) {
    std::smatch m;
    return std::regex_search(element, m, std::regex("\\s" + name + "=\"([^\"]*)\"")) ? m[1].str() : "<none>";
}

std::string Upper(std::string text) {
    for (char& c : text) c = char(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The installer's rows of the module: key (upper case) -> value name ("" for the default) -> value.
using Rows = std::map<std::string, std::map<std::string, std::string>>;

// Only keys are folded to upper case; value names keep their spelling and must be looked up
// exactly. If two rows have the same key and name, the later one wins.
Rows RowsOf(const std::string& xml) {
    Rows rows;
    for (const auto& row : Elements(xml, "RegistryValue")) {
        const std::string name = Attr(row, "Name");
        rows[Upper(Attr(row, "Key"))][name == "<none>" ? "" : name] = Attr(row, "Value");
    }
    return rows;
}

std::string Default(const Rows& rows, const std::string& key) {
    const auto found = rows.find(Upper(key));
    if (found == rows.end() || !found->second.count("")) return "<no row>";
    return found->second.at("");
}

// The keys of the rows under `prefix\`, one level down, with their own names as the rows spell them.
std::vector<std::string> Children(const std::string& xml, const std::string& prefix) {
    // Several rows usually lie under one child key; the set reduces them to one name and sorts
    // them. It is case-sensitive, so two spellings of a key would count as two.
    std::set<std::string> names;
    for (const auto& row : Elements(xml, "RegistryValue")) {
        const std::string key = Attr(row, "Key");
        if (Upper(key).rfind(Upper(prefix) + "\\", 0) != 0) continue;
        // With prefix "CLSID", the key "CLSID\{X}\ProgID" leaves "{X}\ProgID" and so gives "{X}".
        // Without a further backslash, find returns npos and the whole rest is the name.
        const std::string rest = key.substr(prefix.size() + 1);
        names.insert(rest.substr(0, rest.find('\\')));
    }
    return {names.begin(), names.end()};
}

// GoogleTest builds a new fixture for each test, so the files are read and the rows tool runs once
// per test. A failed ASSERT in SetUp skips the test's body.
class Manifests : public testing::Test {
protected:
    void SetUp() override {
        files_ = Given();
        ASSERT_FALSE(files_.module.empty()) << "QSM_MANIFEST_FILES names four files";
        assembly_ = Read(files_.assembly);
        application_ = Read(files_.application);
        ASSERT_FALSE(assembly_.empty()) << files_.assembly;
        ASSERT_FALSE(application_.empty()) << files_.application;
        // Each char is widened on its own, which is right only for ASCII paths.
        const auto run = qsm::support::Start(std::wstring(files_.rowsTool.begin(), files_.rowsTool.end()) + L" \"" +
                                             std::wstring(files_.module.begin(), files_.module.end()) +
                                             L"\" Module INSTALLDIR all");
        ASSERT_EQ(run.exitCode, 0u) << run.output;
        // The raw XML is kept beside the parsed rows because Children needs the keys in their
        // original spelling, which RowsOf folds away.
        rowsXml_ = run.output;
        rows_ = RowsOf(rowsXml_);
        ASSERT_FALSE(rows_.empty()) << rowsXml_;
    }

    Files files_;
    std::string assembly_, application_, rowsXml_;
    Rows rows_;
};

TEST_F(Manifests, TheClassAndTheLibraryAreThoseTheRegistryRowsWrite) {
    const auto classes = Elements(assembly_, "comClass");
    const auto clsids = Children(rowsXml_, "CLSID");
    ASSERT_EQ(classes.size(), 1u) << assembly_;
    ASSERT_EQ(clsids.size(), 1u) << rowsXml_;
    const std::string& c = classes[0];
    const std::string key = "CLSID\\" + clsids[0];
    EXPECT_EQ(Attr(c, "clsid"), clsids[0]);
    EXPECT_EQ(Attr(c, "description"), Default(rows_, key));
    EXPECT_EQ(Attr(c, "progid"), Default(rows_, key + "\\ProgID"));
    EXPECT_EQ(Default(rows_, Attr(c, "progid") + "\\CLSID"), clsids[0]) << "the ProgID's own key names the class";
    std::smatch independent;
    // This ProgID is the text of an element, not an attribute, so Elements and Attr cannot read
    // it.
    ASSERT_TRUE(std::regex_search(assembly_, independent, std::regex("<progid>([^<]*)</progid>"))) << assembly_;
    EXPECT_EQ(independent[1].str(), Default(rows_, key + "\\VersionIndependentProgID"));
    EXPECT_EQ(Default(rows_, independent[1].str() + "\\CLSID"), clsids[0]);
    EXPECT_EQ(Attr(c, "threadingModel"), rows_[Upper(key + "\\InprocServer32")]["ThreadingModel"]);
    EXPECT_EQ(Attr(c, "tlbid"), Default(rows_, key + "\\TypeLib"));

    const auto libraries = Elements(assembly_, "typelib");
    const auto libids = Children(rowsXml_, "TypeLib");
    ASSERT_EQ(libraries.size(), 1u) << assembly_;
    ASSERT_EQ(libids.size(), 1u) << rowsXml_;
    EXPECT_EQ(Attr(libraries[0], "tlbid"), libids[0]);
    EXPECT_EQ(Attr(c, "tlbid"), libids[0]);
    // The rows write the version in hexadecimal, the manifest in decimal.
    const auto versions = Children(rowsXml_, "TypeLib\\" + libids[0]);
    ASSERT_EQ(versions.size(), 1u) << rowsXml_;
    unsigned major = 0, minor = 0;
    // A key "1.a" is read as 1 and 10 and must appear as "1.10" in the manifest.
    ASSERT_EQ(sscanf(versions[0].c_str(), "%x.%x", &major, &minor), 2) << versions[0];
    EXPECT_EQ(Attr(libraries[0], "version"), std::to_string(major) + "." + std::to_string(minor));
}

// Each interface becomes one line of IID, name, proxy class and library, so a difference in any
// part shows up as a differing line. As sets, the two sides may list the interfaces in any order.
TEST_F(Manifests, TheInterfacesAreThoseTheRegistryRowsWrite) {
    std::set<std::string> fromManifest, fromRows;
    for (const auto& proxy : Elements(assembly_, "comInterfaceExternalProxyStub"))
        fromManifest.insert(Attr(proxy, "iid") + " " + Attr(proxy, "name") + " " + Attr(proxy, "proxyStubClsid32") +
                            " " + Attr(proxy, "tlbid"));
    for (const auto& iid : Children(rowsXml_, "Interface")) {
        const std::string key = "Interface\\" + iid;
        fromRows.insert(iid + " " + Default(rows_, key) + " " + Default(rows_, key + "\\ProxyStubClsid32") + " " +
                        Default(rows_, key + "\\TypeLib"));
    }
    // Without a fixed count, two empty sets would compare equal and the test would pass having
    // compared nothing.
    EXPECT_EQ(fromRows.size(), 3u) << rowsXml_;
    EXPECT_EQ(fromManifest, fromRows);
}

TEST_F(Manifests, TheIdentityIsTheModulesAndTheApplicationNamesIt) {
    const auto identities = Elements(assembly_, "assemblyIdentity");
    ASSERT_EQ(identities.size(), 1u) << assembly_;
    const std::string& identity = identities[0];
    EXPECT_EQ(Attr(identity, "name"), "QuarnelScheduleMgr");
    EXPECT_EQ(Attr(identity, "version"), QSM_PROJECT_VERSION ".0");
    // The pointer size is that of this test program, so it must be built in the same width as the
    // module whose manifest it reads.
    EXPECT_EQ(Attr(identity, "processorArchitecture"), sizeof(void*) == 8 ? "amd64" : "x86");
    EXPECT_EQ(Attr(identity, "type"), "win32");
    const auto file = Elements(assembly_, "file");
    ASSERT_EQ(file.size(), 1u) << assembly_;
    EXPECT_EQ(Attr(file[0], "name"), "QuarnelScheduleMgr.dll");

    // The program's own identity first, then the assembly it depends on: the same identity.
    const auto named = Elements(application_, "assemblyIdentity");
    ASSERT_EQ(named.size(), 2u) << application_;
    // The whole start tags are compared as text, so attribute order and spacing must agree too,
    // not only the values.
    EXPECT_EQ(named[1], identity);
    EXPECT_EQ(Attr(named[0], "processorArchitecture"), Attr(identity, "processorArchitecture"));
}

}  // namespace
