// The failure path: marking, the system's texts, and the error object's fields.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include "QuarnelScheduleMgr.h"
#include "server/automation.h"
#include "server/failure.h"
#include "server/owners.h"
#include "tests/support/error_object.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;

namespace {

class FailureTest : public testing::Test {
protected:
    void SetUp() override { CoInitialize(nullptr); SetErrorInfo(0, nullptr); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(FailureTest, MarkAddsSeverityAndFacilityBitTwo) {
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
    std::string system = qsm::FormatSystemMessage(0x80004005);
    EXPECT_FALSE(system.empty());
    EXPECT_EQ(error.description, std::wstring(system.begin(), system.end()));
    EXPECT_TRUE(error.helpFile.empty());
    EXPECT_EQ(error.helpContext, 0u);
}

TEST_F(FailureTest, TextsForTheServerOwnCodes) {
    EXPECT_EQ(qsm::FormatSystemMessage(2351), "This Computer Name is Invalid");
    // The Task Scheduler's own codes always have a text, ending in a line end.
    for (DWORD code : {0x00041303u, 0x8004130Fu, 0x80041309u, 0x80041313u}) {
        const std::string text = qsm::FormatSystemMessage(code);
        ASSERT_GE(text.size(), 2u) << std::hex << code;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << std::hex << code;
    }
    // Other codes without a system text stay empty.
    EXPECT_EQ(qsm::FormatSystemMessage(0x80020009), "");
}

TEST_F(FailureTest, PlainWin32NumbersAreFormattedAndMarked) {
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
    qsm::automation::Calls failing = qsm::automation::Own();
    failing.createErrorInfo = NoErrorObject;
    qsm::automation::SetRuntimeCalls(&failing);
    const HRESULT returned = qsm::Fail(HRESULT(0x80070005));
    qsm::automation::SetRuntimeCalls(nullptr);
    EXPECT_EQ(returned, HRESULT(0x80070005));
    ErrorObject error;
    ASSERT_TRUE(TakeErrorObject(error)) << "the earlier error object stays";
    const std::string earlier = qsm::FormatSystemMessage(0x80070002);
    EXPECT_EQ(error.description, std::wstring(earlier.begin(), earlier.end()));
}

}  // namespace
