// The reference page is complete: every member and enumeration of the built module's type
// library has its entry, in the library's order, with the call form, signature and constants
// the library gives; and the check finds each kind of fault in a page.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/com_test.h"
#include "tools/reference/reference_forms.h"

namespace {

using qsm::reference::LibraryForms;

// Widens byte by byte, which is right for ASCII text but does not decode UTF-8. The step through
// unsigned char keeps a byte above 0x7F from sign-extending where char is signed: 0xE9 becomes
// 0x00E9, not 0xFFE9.
std::wstring Wide(const char* text) {
    std::wstring wide;
    for (; *text; ++text) wide += wchar_t(static_cast<unsigned char>(*text));
    return wide;
}

// Appends to text, so the caller passes an empty string to get the file alone. Binary mode keeps
// the line ends exactly as they are stored.
bool ReadFileText(const std::wstring& path, std::string& text) {
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    fclose(file);
    return true;
}

std::string Listed(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& p : problems) text += p + "\n";
    return text;
}

class ReferenceTest : public ComTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // rely on forms being filled.
        ASSERT_EQ(qsm::reference::ReadModule(Wide(QSM_MODULE_PATH), forms), S_OK) << QSM_MODULE_PATH;
        ASSERT_FALSE(forms.interfaces.empty());
    }

    LibraryForms forms;
};

TEST_F(ReferenceTest, HasTheLibrarysEntryForEveryMemberAndEnumeration) {
    std::string page;
    ASSERT_TRUE(ReadFileText(Wide(QSM_REFERENCE_PATH), page)) << "cannot read " << QSM_REFERENCE_PATH;
    const auto problems = qsm::reference::Problems(forms, page);
    EXPECT_TRUE(problems.empty()) << "docs/reference.md against the type library of " << QSM_MODULE_PATH
                                  << " (qsm_reference print shows every generated block):\n"
                                  << Listed(problems);
}

// One change to a complete page and the fault the check must name for it.
struct Fault {
    const char* what;
    std::function<void(std::string&)> change;
    const char* expected;  // in one of the problems found; null: the page stays complete
    // Renaming "Password (put)" to "Password" makes two: the new entry is unknown to the library,
    // and the old member has lost its entry.
    size_t count = 1;      // how many problems the change makes
};

// Changes the first occurrence only. ASSERT_NE returns from this function alone, so after a failed
// search the test goes on with an unchanged page. An empty from, as EntryText gives for an unknown
// heading, matches at 0 and passes the assertion.
void Replace(std::string& page, const std::string& from, const std::string& to) {
    const size_t at = page.find(from);
    ASSERT_NE(at, std::string::npos) << "the page has no \"" << from << "\"";
    page.replace(at, from.size(), to);
}

// The entry of `heading` with its blocks, up to the next heading.
std::string EntryText(const std::string& page, const std::string& heading) {
    const size_t at = page.find("### " + heading + "\n");
    if (at == std::string::npos) return {};
    // The end is the newline before the next line that starts with #, and the + 1 keeps that
    // newline in the entry: from 100 with the newline at 180 the length is 81. For the last entry
    // find gives npos, npos + 1 wraps to 0, and 0 - at is so large that substr stops at the end of
    // the page.
    return page.substr(at, page.find("\n#", at + 1) + 1 - at);
}

// "(the library's item N of M)", as the check places `heading` among the items of `owner`.
std::string ItemOf(const LibraryForms& forms, const std::string& owner, const std::string& heading) {
    std::vector<std::string> items;
    for (const auto& iface : forms.interfaces)
        if (iface.name == owner)
            for (const auto& member : iface.members) items.push_back(member.Heading());
    if (owner == "Enumerations")
        for (const auto& e : forms.enumerations) items.push_back(e.name);
    const size_t at = size_t(std::find(items.begin(), items.end(), heading) - items.begin());
    return "(the library's item " + std::to_string(at + 1) + " of " + std::to_string(items.size()) + ")";
}

TEST_F(ReferenceTest, NamesEachFaultOfAPage) {
    const std::string complete = qsm::reference::Skeleton(forms);
    const std::string commentPut = "IJob: \"Comment (put)\" " + ItemOf(forms, "IJob", "Comment (put)") + " has no entry";
    const std::string runWeek = "Enumerations: \"runWeek\" " + ItemOf(forms, "Enumerations", "runWeek") + " has no entry";
    ASSERT_TRUE(qsm::reference::Problems(forms, complete).empty()) << Listed(qsm::reference::Problems(forms, complete));
    // A page with a section of its own, written by hand, and its contents line.
    std::string withNotes = complete + "\n## Notes\n\nText.\n";
    withNotes.insert(withNotes.find("\n\n## ") + 1, "- [Notes](#notes)\n");
    const std::string notesFirst = "the contents list \"Notes\" where the page has the section \"" +
                                   forms.interfaces.front().name + "\"";
    ASSERT_TRUE(qsm::reference::Problems(forms, withNotes).empty()) << Listed(qsm::reference::Problems(forms, withNotes));
    const Fault faults[] = {
        {"a member without its entry",
         [](std::string& p) { Replace(p, EntryText(p, "Comment (put)"), ""); },
         commentPut.c_str()},
        {"an entry for a member the library lacks",
         [](std::string& p) { Replace(p, "### AddTask\n", "### Frobnicate\n\n### AddTask\n"); },
         "IJobScheduler: the entry \"Frobnicate\" names something the library lacks"},
        {"a property entry without its kind",
         [](std::string& p) { Replace(p, "### Password (put)\n", "### Password\n"); },
         "the entry \"Password\" names something the library lacks", 2},
        {"a VBScript form that differs",
         [](std::string& p) { Replace(p, "scheduler.AddTask bstrTaskName\n", "scheduler.AddTask name\n"); },
         "IJobScheduler.AddTask: the VBScript form differs from the library's\n"
         "    library:   scheduler.AddTask bstrTaskName\n    reference: scheduler.AddTask name"},
        {"a C++ signature that differs",
         [](std::string& p) { Replace(p, "HRESULT ISchedule::SetDaysInterval(LONG lDaysInterval)", "HRESULT ISchedule::SetDaysInterval(LONG)"); },
         "ISchedule.SetDaysInterval: the C++ signature differs from the library's"},
        {"an entry without its call form",
         [](std::string& p) { Replace(p, "```vbscript\nscheduler.SaveTask\n```\n", ""); },
         "IJobScheduler.SaveTask: no ```vbscript block"},
        {"an entry twice",
         [](std::string& p) { Replace(p, "## ISchedule\n", EntryText(p, "Creator (get)") + "\n## ISchedule\n"); },
         "IJob: a second entry for \"Creator (get)\""},
        {"two entries out of the library's order",
         [](std::string& p) {
             const std::string get = EntryText(p, "Comment (get)"), put = EntryText(p, "Comment (put)");
             Replace(p, get + put, put + get);
         },
         "IJob: \"Comment (put)\" stands where the library has \"Comment (get)\""},
        {"an enumeration constant missing",
         [](std::string& p) { Replace(p, "Const KILL_JOB_AT_DURATION_END = 1\n", ""); },
         "Enumerations.RepeatFlag: the VBScript form differs"},
        {"an enumeration without its entry",
         [](std::string& p) { Replace(p, EntryText(p, "runWeek"), ""); },
         runWeek.c_str()},
        {"a member missing from the contents",
         [](std::string& p) { Replace(p, ", [Creator](#creator-get)", ""); },
         "IJob: the contents line lacks [Creator](#creator-get)"},
        {"a contents link to no heading",
         [](std::string& p) { Replace(p, "[SaveTask](#savetask)", "[SaveTask](#save-task)"); },
         "the contents' link [SaveTask](#save-task) leads to no heading", 2},
        {"a contents link to another member's entry",
         [](std::string& p) { Replace(p, "[Comment](#comment-get)", "[Comment](#creator-get)"); },
         "IJob: the contents' link [Comment](#creator-get) should lead to its entry, [Comment](#comment-get)"},
        {"a contents link naming no member",
         [](std::string& p) { Replace(p, "[SaveTask](#savetask)", "[SaveTask](#savetask), [Frob](#addtask)"); },
         "IJobScheduler: the contents' link [Frob](#addtask) names nothing the library has"},
        {"two members out of order in the contents",
         [](std::string& p) { Replace(p, "[Comment](#comment-get), [NextRunTime](#nextruntime-get)",
                                      "[NextRunTime](#nextruntime-get), [Comment](#comment-get)"); },
         "IJob: in the contents, NextRunTime stands where the library has Comment"},
        {"a section without its contents line",
         [](std::string& p) { Replace(p, "\n## Notes\n", "\n## Notes\n\n## Extra\n"); },
         "the section \"## Extra\" has no line in the contents"},
        {"a contents line without its section",
         [](std::string& p) { Replace(p, "- [Notes](#notes)\n", "- [Notes](#notes)\n- [Elsewhere](#elsewhere)\n"); },
         "the contents' link [Elsewhere](#elsewhere) leads to no heading", 2},
        {"two contents lines out of the page's order",
         [](std::string& p) {
             Replace(p, "- [Notes](#notes)\n", "");
             Replace(p, "# Reference\n\n", "# Reference\n\n- [Notes](#notes)\n");
         },
         notesFirst.c_str()},
        {"an example after the call form and a heading inside a code block",
         [](std::string& p) {
             Replace(p, "```vbscript\nscheduler.SaveTask\n```\n",
                     "```vbscript\nscheduler.SaveTask\n```\n\n```vbscript\n### Frobnicate\nscheduler.SaveTask ' again\n```\n");
         },
         nullptr},
    };
    for (const Fault& fault : faults) {
        std::string page = withNotes;
        fault.change(page);
        const auto problems = qsm::reference::Problems(forms, page);
        if (!fault.expected) {
            EXPECT_TRUE(problems.empty()) << fault.what << ": expected no problem, got\n" << Listed(problems);
            continue;
        }
        EXPECT_EQ(problems.size(), fault.count) << fault.what << ": expected " << fault.count
                                                << " problem(s), got\n" << Listed(problems);
        EXPECT_NE(Listed(problems).find(fault.expected), std::string::npos)
            << fault.what << ": expected \"" << fault.expected << "\", got\n" << Listed(problems);
    }
}

TEST_F(ReferenceTest, APageWithoutAnInterfacesSectionMissesItsMembers) {
    std::string page = qsm::reference::Skeleton(forms);
    // The member entries stay in the page under a section name the library does not have. Only the
    // missing section is asserted, not how many problems come with it.
    Replace(page, "## ISchedule\n", "## Schedules\n");
    const auto problems = qsm::reference::Problems(forms, page);
    EXPECT_NE(Listed(problems).find("no section \"## ISchedule\""), std::string::npos) << Listed(problems);
}

}  // namespace
