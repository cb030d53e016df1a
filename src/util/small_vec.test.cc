/*
 * Exercises SmallVec<int, 2> at one and two elements (inline) and at three and nine (heap),
 * checking that copies, moves, copy-assignment and clear keep or reset the contents as a
 * std::vector would.
 */
#include "util/small_vec.h"

#include <gtest/gtest.h>

#include <vector>

namespace eqvora {
namespace {

std::vector<int> contents(const SmallVec<int, 2>& v) { return {v.begin(), v.end()}; }

TEST(SmallVec, GrowsPastInlineStorageAndKeepsValuesAcrossCopiesAndMoves) {
    for (int count : {1, 2, 3, 9}) {
        SmallVec<int, 2> v;
        std::vector<int> expected;
        for (int i = 0; i < count; ++i) {
            v.push_back(i * i);
            expected.push_back(i * i);
        }
        SmallVec<int, 2> copy = v;
        copy.push_back(-1);
        EXPECT_EQ(contents(v), expected);
        SmallVec<int, 2> moved = std::move(v);
        EXPECT_EQ(contents(moved), expected);
        // A move leaves the source empty, whether inline or on the heap.
        EXPECT_TRUE(v.empty());
        moved = copy;
        expected.push_back(-1);
        EXPECT_EQ(contents(moved), expected);
        moved.clear();
        moved.push_back(7);
        EXPECT_EQ(contents(moved), std::vector<int>{7});
    }
}

}  // namespace
}  // namespace eqvora
