// The list of GetSchedules when the automation runtime cannot make the array or reach its
// elements: the count is written, the list holds no array, nothing is reported.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include "server/owners.h"
#include "tests/support/error_object.h"
#include "tests/support/lists_without_arrays.h"

using Microsoft::WRL::ComPtr;
using qsm::Bstr;

namespace {

TEST_F(ListsWithoutArrays, GetSchedules) {
    ComPtr<IJob> job;
    ASSERT_EQ(scheduler->EditTask(Bstr(L"first").get(), &job), S_OK);
    const std::pair<const qsm::automation::Calls*, HRESULT> cases[] = {
        {&kNoArray, E_OUTOFMEMORY}, {&kNoElements, E_UNEXPECTED}};
    for (const auto& [calls, expected] : cases) {
        qsm::automation::SetRuntimeCalls(calls);
        qsm::Variant count, list;
        EXPECT_EQ(job->GetSchedules(count.get(), list.get()), expected);
        EXPECT_EQ(V_I4(count.get()), 2);
        EXPECT_EQ(V_VT(list.get()), VT_ARRAY | VT_VARIANT);
        EXPECT_EQ(V_ARRAY(list.get()), nullptr);
        EXPECT_FALSE(TakeErrorObject());
    }
}

}  // namespace
