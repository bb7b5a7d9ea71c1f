// The failure path: marking, the system's texts, and the error object's fields.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstdio>

#include "QuarnelScheduleMgr.h"
#include "server/automation.h"
#include "server/failure.h"
#include "server/owners.h"
#include "server/sched_codes.h"
#include "tests/support/com_test.h"
#include "tests/support/error_object.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;

namespace {

// Most of these tests make qsm::Fail report a code, take the thread's COM error object back with
// TakeErrorObject, and compare its fields with a text looked up afresh; the others check the
// marking and the text lookup alone. COM keeps one error object per thread and it outlives a test,
// so SetUp clears it, or a test could read what the one before it left. Expected system texts are
// asked for at run time, so that no test depends on the platform's wording.
class FailureTest : public ComTest {
protected:
    void SetUp() override { SetErrorInfo(0, nullptr); }
};

TEST_F(FailureTest, MarkAddsSeverityAndFacilityBitTwo) {
    // Marking ORs 0x80040000 into the code. 0x80020009 turns into 0x80060009 because facility 2 |
    // 4 is 6, and 0x80030002 into 0x80070002 because 3 | 4 is 7. Codes that already hold both
    // bits, such as 0x80070005, come back unchanged.
    struct Case { HRESULT code, marked; } cases[] = {
        {HRESULT(0x8004130F), HRESULT(0x8004130F)}, {HRESULT(0x80070005), HRESULT(0x80070005)},
        {HRESULT(0x80004005), HRESULT(0x80044005)}, {HRESULT(0x80020009), HRESULT(0x80060009)},
        {HRESULT(0x80030002), HRESULT(0x80070002)}, {HRESULT(2), HRESULT(0x80040002)},
        {HRESULT(0x80040005), HRESULT(0x80040005)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qsm::Marked(c.code), c.marked) << std::hex << "code 0x" << ULONG(c.code);
}

TEST_F(FailureTest, FailInstallsTheSystemTextUnderTheSchedulerIdentity) {
    EXPECT_EQ(qsm::Fail(HRESULT(0x80004005)), HRESULT(0x80044005));
    ErrorObject error;
    ASSERT_TRUE(TakeErrorObject(error));
    EXPECT_TRUE(IsEqualGUID(error.guid, IID_IJobScheduler));
    EXPECT_EQ(error.source, L"QuarnelScheduleMgr.JobScheduler.1");
    // The text belongs to the code as passed in, 0x80004005, not to the marked 0x80044005 that
    // Fail returns.
    std::string system = qsm::FormatSystemMessage(0x80004005);
    // Without this check two empty strings would compare equal below and a missing text would
    // pass.
    EXPECT_FALSE(system.empty());
    EXPECT_EQ(error.description, std::wstring(system.begin(), system.end()));
    EXPECT_TRUE(error.helpFile.empty());
    EXPECT_EQ(error.helpContext, 0u);
}

std::string MessageTableText(DWORD code) {
    // Asks the system directly, so the expected text does not come from the function under test.
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes FormatMessageA store a pointer to a buffer of its own,
    // hence the cast, and LocalMem frees it. A length of 0 means the system has no text.
    qsm::LocalMem<char*> text;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(text.put()), 0, nullptr);
    return n && text.get() ? std::string(text.get(), n) : std::string();
}

TEST_F(FailureTest, TextsForTheServerOwnCodes) {
    EXPECT_EQ(qsm::FormatSystemMessage(2351), "This Computer Name is Invalid");
    // Every code of the Task Scheduler's range has one line of text: the system's where it has
    // one, else the table's for a code the headers define, else one that names the code.
    for (const DWORD base : {0x00041300u, 0x80041300u}) {
        for (DWORD code = base; code <= base + 0xFF; ++code) {
            char hex[16];
            snprintf(hex, sizeof hex, "0x%08lX", code);
            SCOPED_TRACE(hex);
            const std::string text = qsm::FormatSystemMessage(code);
            // Stops the test here because substr(size - 2) below throws on a shorter text. Three
            // characters are one of text plus "\r\n".
            ASSERT_GE(text.size(), 3u) << "no text";
            EXPECT_EQ(text.find('\n'), text.size() - 1) << "not one line: " << text;
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
            EXPECT_EQ(qsm::MessageText(code), text);
            const std::string system = MessageTableText(code);
            if (!system.empty())
                EXPECT_EQ(text, system);
            else if (const qsm::schedcodes::SchedCode* entry = qsm::schedcodes::Find(code))
                EXPECT_EQ(text, entry->text);
            else
                EXPECT_EQ(text, std::string("Task Scheduler ") + ((code & 0x80000000u) ? "error " : "status ") +
                                    hex + ".\r\n")
                    << "a failure code reads as an error, a success code as a status";
        }
    }
    // Other codes without a system text stay empty.
    EXPECT_EQ(qsm::FormatSystemMessage(0x80020009), "");
    // The range ends where it ends.
    EXPECT_EQ(qsm::FormatSystemMessage(0x80041400), MessageTableText(0x80041400));
    // One below the range's first code: the answer must be the system's alone, empty or not, with
    // no text made up.
    EXPECT_EQ(qsm::FormatSystemMessage(0x800412FF), MessageTableText(0x800412FF));
}

TEST_F(FailureTest, PlainWin32NumbersAreFormattedAndMarked) {
    // The number is only marked, 2 | 0x80040000; HRESULT_FROM_WIN32 would give 0x80070002 instead.
    EXPECT_EQ(qsm::Fail(DWORD(2)), HRESULT(0x80040002));
    ErrorObject error;
    ASSERT_TRUE(TakeErrorObject(error));
    const std::string system = qsm::FormatSystemMessage(2);
    EXPECT_EQ(error.description, std::wstring(system.begin(), system.end()));
}

TEST_F(FailureTest, InsertMarkersAreKeptAndLongTextsCut) {
    // "Bad EXE format for %1." carries an insert; it is copied unchanged.
    EXPECT_NE(qsm::FormatSystemMessage(193).find("%1"), std::string::npos);
    for (DWORD code = 0; code < 16000; code += 7)
        EXPECT_LE(qsm::FormatSystemMessage(code).size(), qsm::kMessageLimit);
}

TEST_F(FailureTest, SecondFailureReplacesTheFirst) {
    qsm::Fail(HRESULT(0x80070002));
    qsm::Fail(HRESULT(0x80070005));
    ErrorObject error;
    ASSERT_TRUE(TakeErrorObject(error));
    const std::string system = qsm::FormatSystemMessage(0x80070005);
    EXPECT_EQ(error.description, std::wstring(system.begin(), system.end()));
}

HRESULT WINAPI NoErrorObject(ICreateErrorInfo** info) {
    *info = nullptr;
    return E_OUTOFMEMORY;
}

TEST_F(FailureTest, WithoutAnErrorObjectTheCodeStillReturnsAndNothingIsInstalled) {
    qsm::Fail(HRESULT(0x80070002));  // an earlier failure's error object
    // A copy of the server's own calls with one entry swapped, so the rest of Fail runs as usual.
    // The copy is a local, so the pointer set below has to be withdrawn before the test returns.
    qsm::automation::Calls failing = qsm::automation::Own();
    failing.createErrorInfo = NoErrorObject;
    qsm::automation::SetRuntimeCalls(&failing);
    const HRESULT returned = qsm::Fail(HRESULT(0x80070005));
    // Comes before the first assertion: a failed ASSERT returns at once and would leave later
    // tests calling through a dead local.
    qsm::automation::SetRuntimeCalls(nullptr);
    EXPECT_EQ(returned, HRESULT(0x80070005));
    ErrorObject error;
    ASSERT_TRUE(TakeErrorObject(error)) << "the earlier error object stays";
    const std::string earlier = qsm::FormatSystemMessage(0x80070002);
    EXPECT_EQ(error.description, std::wstring(earlier.begin(), earlier.end()));
}

}  // namespace
