#include "util/parallel_sort.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "util/rng.h"

namespace eqvora {
namespace {

/// `size` items of key(i) and their original position i, sorted by key alone both ways. The keys are texts,
/// which moving empties: a merge that compares an element another piece has already moved away shows.
void expect_stable_sort(std::size_t size, const std::function<std::uint32_t(std::size_t)>& key) {
    using Item = std::pair<std::string, std::size_t>;
    std::vector<Item> items(size);
    for (std::size_t i = 0; i < size; ++i) items[i] = {std::to_string(key(i)), i};
    const auto by_key = [](const Item& a, const Item& b) { return a.first < b.first; };
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(), by_key);
    parallel_stable_sort(items, by_key);
    EXPECT_EQ(items, expected) << size;
}

class ParallelStableSort : public testing::TestWithParam<std::size_t> {};

TEST_P(ParallelStableSort, GivesTheStableSortOfTiedKeys) {
    Rng rng({1, 2, 3, 4, 5, 6, 7, 8});
    expect_stable_sort(GetParam(), [&](std::size_t) { return rng.next_u32() % 97; });
}

INSTANTIATE_TEST_SUITE_P(Sizes, ParallelStableSort,
                         testing::Values(0, 1, PARALLEL_SORT_MIN - 1, PARALLEL_SORT_MIN, 10007, 100000));

TEST(ParallelStableSort, KeepsRunsOfEqualKeysAcrossBlockBoundaries) {
    // One key everywhere, then ascending runs, then descending runs: the merges split on ties or inside runs.
    expect_stable_sort(50000, [](std::size_t) { return 7u; });
    expect_stable_sort(50000, [](std::size_t i) { return static_cast<std::uint32_t>(i / 3); });
    expect_stable_sort(50000, [](std::size_t i) { return static_cast<std::uint32_t>(50000 - i / 5); });
}

}  // namespace
}  // namespace eqvora
