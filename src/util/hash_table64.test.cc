/*
 * Tests HashTable64 with a key whose fingerprint the test sets directly, so that equal
 * fingerprints and shared low bits can be arranged. The cases cover replacing an equal key,
 * rejecting a colliding key, looking up or creating by fingerprint alone, and growth under long
 * probe chains.
 */
#include "util/hash_table64.h"

#include <gtest/gtest.h>

namespace eqvora {
namespace {

/// A key whose fingerprint is chosen by the test, to force collisions and probe chains.
struct FakeKey {
    std::uint64_t fp;
    int content;
    std::uint64_t hash_value() const { return fp; }
    bool operator==(const FakeKey&) const = default;
};

TEST(HashTable64, InsertReplacesTheValueOfAnEqualKey) {
    HashTable64<FakeKey, int> table;
    // A first insert reports the key's fingerprint and no previous value.
    EXPECT_EQ(table.insert({7, 1}, 10), std::make_pair(std::uint64_t{7}, std::optional<int>{}));
    EXPECT_EQ(table.insert({7, 1}, 20).second, std::optional<int>(10));
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.address(7)->value, 20);
    EXPECT_EQ(table.address(8), nullptr);
}

TEST(HashTable64, CollisionIsDetectedAndChangesNothing) {
    HashTable64<FakeKey, int> table;
    table.insert({7, 1}, 10);
    try {
        table.insert({7, 2}, 30);
        FAIL() << "collision not detected";
    } catch (const InternalFailure& e) {
        EXPECT_EQ(e.message(), "Hash collision detected in HashTable64");
    }
    EXPECT_EQ(table.size(), 1u);
    // The collision check throws before the entry is touched, so the first key and value remain.
    EXPECT_EQ(table.address(7)->key.content, 1);
    EXPECT_EQ(table.address(7)->value, 10);
}

TEST(HashTable64, EntryGetsOrCreatesByFingerprintAlone) {
    HashTable64<FakeKey, int> table;
    table.entry(5, {5, 1}).value = 3;
    EXPECT_EQ(table.entry(5, {5, 99}).value, 3);  // existing entry: the key is not compared
    EXPECT_EQ(table.entry(5, {5, 99}).key.content, 1);
    EXPECT_EQ(table.size(), 1u);
}

TEST(HashTable64, GrowsThroughLongProbeChains) {
    // Each fingerprint k << 20 has its low 20 bits zero, so while the table has fewer than 2^20
    // slots every insert starts probing at slot 0.
    HashTable64<FakeKey, int> table;
    // Fingerprints that share their low bits probe the same chain.
    for (int k = 0; k < 1000; ++k) table.insert({static_cast<std::uint64_t>(k) << 20, k}, k);
    EXPECT_EQ(table.size(), 1000u);
    for (int k = 0; k < 1000; ++k) EXPECT_EQ(table.address(static_cast<std::uint64_t>(k) << 20)->value, k);
    int sum = 0;
    for (const auto& e : table) sum += e.value;
    EXPECT_EQ(sum, 999 * 1000 / 2);
}

}  // namespace
}  // namespace eqvora
