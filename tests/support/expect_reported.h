// Checking a failure the JobScheduler reported.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include "QuarnelScheduleMgr.h"
#include "server/failure.h"
#include "tests/support/error_object.h"

// The call answered `code` with the failure mark and left the JobScheduler's error object,
// with its source and the system text of `code`. The object is taken; `taken`, when given,
// receives it.
template <class Context>
void ExpectReported(HRESULT hr, HRESULT code, const Context& context, ErrorObject* taken = nullptr) {
    EXPECT_EQ(hr, qsm::Marked(code)) << std::hex << "got 0x" << ULONG(hr) << " at " << context;
    ErrorObject error;
    ASSERT_TRUE(TakeErrorObject(error)) << "no error object at " << context;
    EXPECT_TRUE(IsEqualGUID(error.guid, IID_IJobScheduler)) << context;
    EXPECT_EQ(error.source, L"QuarnelScheduleMgr.JobScheduler.1") << context;
    EXPECT_EQ(error.description, SystemText(DWORD(code))) << context;
    if (taken) *taken = error;
}
