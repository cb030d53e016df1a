/*
 * Pins down Permutation's packed layout, with three bits per entry from bit 0 and the length from
 * bit 24. It also covers composition, inversion, extension, truncation, swapping, partial fill,
 * ordering by raw word and the exact failure messages. Last come the Heap's-order enumeration and
 * its counts for every length from 0 to 8.
 */
#include "groups/permutation.h"

#include <gtest/gtest.h>

#include <set>

#include "util/failure.h"
#include "util/failure_of.test.h"

namespace eqvora {
namespace {


// Goes through from_values, so every permutation built here passes the range and uniqueness
// checks.
Permutation perm(std::initializer_list<std::uint32_t> v) {
    return Permutation::from_values(std::vector<std::uint32_t>(v));
}

TEST(Permutation, PackedLayout) {
    // Entries 0, 1, 2 sit at shifts 0, 3, 6: 0 | 1<<3 | 2<<6 = 0x88, and length 3 at bit 24 gives
    // 0x03000088.
    EXPECT_EQ(Permutation::identity(3).raw(), 0x03000088u);
    EXPECT_EQ(Permutation::identity(0).raw(), 0u);
    EXPECT_EQ(Permutation::identity(8).display(), "(0 1 2 3 4 5 6 7)");
    EXPECT_EQ(Permutation::identity(0).display(), "()");
    const Permutation p = perm({2, 0, 1});
    // (2 0 1) packs as 2 | 0<<3 | 1<<6 = 0x42; inverse puts i into slot p[i], giving (1 2 0).
    EXPECT_EQ(p.raw(), 0x03000042u);
    EXPECT_EQ(p.inverse().display(), "(1 2 0)");
    EXPECT_EQ(perm({5, 7}).len(), 2u);  // values are not compared with the length
}

TEST(Permutation, ComposeInverseExtend) {
    // compose reads this[other[i]]: i=0 gives this[1]=2, i=1 gives this[2]=0, i=2 gives this[0]=1.
    EXPECT_EQ(perm({1, 2, 0}).compose(perm({1, 2, 0})).display(), "(2 0 1)");
    EXPECT_EQ(Permutation().compose(Permutation()), Permutation());
    const Permutation p = perm({3, 0, 2, 1});
    EXPECT_TRUE(p.compose(p.inverse()).is_identity());
    EXPECT_EQ(perm({1, 0}).extend(4).display(), "(1 0 2 3)");
    EXPECT_EQ(perm({1, 0, 2, 3}).truncate(2).display(), "(1 0)");
    EXPECT_EQ(perm({0, 1, 2}).swapped(0, 2).display(), "(2 1 0)");
}

TEST(Permutation, FromPartialFillsFreeValues) {
    const std::vector<std::uint32_t> given = {2};
    // Position 0 takes 2, position 1 keeps 1, and position 2 finds 2 taken, so it gets the
    // smallest free value, 0.
    EXPECT_EQ(Permutation::from_partial(3, given).display(), "(2 1 0)");
    const std::vector<std::uint32_t> given2 = {1, 0};
    EXPECT_EQ(Permutation::from_partial(4, given2).display(), "(1 0 2 3)");
}

TEST(Permutation, OrderIsByRawValue) {
    // The length sits in the top byte, so a shorter permutation sorts before any longer one,
    // whatever its entries.
    EXPECT_LT(perm({1, 0}), perm({0, 1}));  // 0x02000001 < 0x02000008
    EXPECT_LT(perm({1, 0}), Permutation::identity(3));
}

TEST(Permutation, Failures) {
    EXPECT_EQ(failure_of<InternalFailure>([] { Permutation::identity(9); }), "Permutation length must be less than or equal to 8");
    EXPECT_EQ(failure_of<InternalFailure>([] { perm({8}); }), "Permutation values must be less than 8");
    EXPECT_EQ(failure_of<InternalFailure>([] { perm({1, 1}); }), "Permutation values must be unique");
    EXPECT_EQ(failure_of<InternalFailure>([] { perm({1, 0}).compose(Permutation::identity(3)); }),
              "assertion failed: self.len() == other.len()");
    // Index 7 lies beyond length 3 but below 8, so it reads the unused bits as 0 instead of
    // failing.
    EXPECT_EQ(perm({1, 2, 0}).get(7), 0u);
    EXPECT_EQ(failure_of<InternalFailure>([] { perm({1, 2, 0}).get(8); }), "assertion failed: idx < 8");
}

TEST(AllPermutations, HeapsOrderAndCounts) {
    std::vector<std::string> three;
    for (Permutation p : all_permutations(3)) three.push_back(p.display());
    EXPECT_EQ(three, (std::vector<std::string>{"(0 1 2)", "(1 0 2)", "(2 0 1)", "(0 2 1)", "(1 2 0)", "(2 1 0)"}));
    std::size_t total = 0, factorial = 1;
    for (std::uint32_t n = 0; n <= 8; ++n) {
        if (n > 0) factorial *= n;
        const auto& list = all_permutations(n);
        EXPECT_EQ(list.size(), factorial);
        EXPECT_EQ(std::set<Permutation>(list.begin(), list.end()).size(), factorial) << "n = " << n;
        total += list.size();
    }
    // 46234 is the sum of k! for k = 0..8; the set comparison above shows that no length repeats
    // an entry.
    EXPECT_EQ(total, 46234u);
    EXPECT_THROW(all_permutations(9), InternalFailure);
}

}  // namespace
}  // namespace eqvora
