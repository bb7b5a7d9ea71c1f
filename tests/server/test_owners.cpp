// The owners of the platform's allocations and handles share one shape: each value is released
// once, an owner moves, and none can be copied by accident.
#include <windows.h>

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "server/owners.h"
#include "taskservice/task_service.h"

namespace {

template <class T>
constexpr bool kOwnerShape = !std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T> &&
                             std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>;
static_assert(kOwnerShape<qsm::Bstr>);
static_assert(kOwnerShape<qsm::SafeArray>);
static_assert(kOwnerShape<qsm::CoTaskMem<LPWSTR>>);
static_assert(kOwnerShape<qsm::LocalMem<PSECURITY_DESCRIPTOR>>);
static_assert(kOwnerShape<qsm::taskservice::NameBatch>);

std::vector<void*> g_released;
void Record(void* p) { g_released.push_back(p); }
using Counted = qsm::Owned<int*, Record>;

TEST(Owners, EachValueIsReleasedOnceWhereverItMoves) {
    int a = 0, b = 0, c = 0;
    g_released.clear();
    {
        Counted first(&a);
        Counted second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), &a);

        Counted third(&b);
        third = std::move(second);  // b goes, a moves over
        EXPECT_EQ(g_released, std::vector<void*>{&b});
        third = std::move(third);
        EXPECT_EQ(third.get(), &a) << "a move onto itself keeps the value";

        *third.put() = &c;  // a goes before the place is filled again
        EXPECT_EQ(g_released, (std::vector<void*>{&b, &a}));
        EXPECT_EQ(third.release(), &c);
    }
    EXPECT_EQ(g_released, (std::vector<void*>{&b, &a})) << "a value was released twice, or a handed-over one";
}

}  // namespace
