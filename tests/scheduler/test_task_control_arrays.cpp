// The list of GetTasks when the automation runtime cannot make the array, reach its elements
// or make it shorter (a task deleted between the two passes): the first pass's count is
// written, the list holds no array, nothing is reported.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include "server/owners.h"
#include "tests/support/error_object.h"
#include "tests/support/lists_without_arrays.h"

namespace {

TEST_F(ListsWithoutArrays, GetTasks) {
    const std::pair<const qsm::automation::Calls*, HRESULT> cases[] = {
        {&kNoArray, E_OUTOFMEMORY}, {&kNoElements, HRESULT(0x80040204)}, {&kNotShorter, HRESULT(0x80040204)}};
    for (const auto& [calls, expected] : cases) {
        qsm::automation::SetRuntimeCalls(calls);
        if (calls == &kNotShorter) {  // the list must be made shorter: one task goes before the filling pass
            service->Put(L"third", {});
            service->Before(L"Next", 3, [&] { service->Remove(L"third"); });
        }
        qsm::Variant count, list;
        EXPECT_EQ(scheduler->GetTasks(count.get(), list.get()), expected);
        EXPECT_EQ(V_VT(count.get()), VT_I4);
        EXPECT_EQ(V_I4(count.get()), calls == &kNotShorter ? 3 : 2) << "the first pass's count";
        EXPECT_EQ(V_VT(list.get()), VT_ARRAY | VT_VARIANT);
        EXPECT_EQ(V_ARRAY(list.get()), nullptr);
        EXPECT_FALSE(TakeErrorObject());
    }
}

}  // namespace
