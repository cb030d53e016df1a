/*
 * Checks that a search spread over shards, driven level by level with each batch handed to its
 * addressee, writes byte for byte the collection of the single-process search, for both searches,
 * shard counts 1, 2, 3 and 5, and one or three runs per shard. The other tests check that `owner`
 * cuts the key space into contiguous ranges, that the constructor and `dump_runs` refuse bad
 * arguments, and that merging refuses parts it cannot combine.
 */
#include "search/search_shard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "search/collection_merge.h"
#include "search/ecc_file.h"
#include "search/eccs.h"
#include "search/search.h"
#include "util/failure.h"
#include "util/scratch_file.test.h"
#include "util/stdout_lines.h"

namespace eqvora {
namespace {

const WellKnownGates& G = well_known_gates();

/// Runs the shards level by level as the distributed driver does, every batch handed to its shard.
std::vector<SearchShard> run_shards(const Evaluator& e, const std::vector<Instr>& instrs, std::uint32_t max_size,
                                    bool naive, std::uint32_t count) {
    std::vector<SearchShard> shards;
    // Each shard gets its own copy of the evaluator and instruction list, as separate processes
    // would.
    for (std::uint32_t s = 0; s < count; ++s) shards.emplace_back(e, instrs, max_size, naive, s, count);
    while (true) {
        std::size_t founders = 0;
        for (const SearchShard& shard : shards) founders += shard.founder_count();
        // The search ends when no shard has founders left; each pass of the loop is one level.
        if (founders == 0) break;
        std::vector<std::vector<std::string>> sent;  // sent[from][to]
        // All shards extend before any files: `file` replaces the founders `extend` reads, and
        // every batch of a level must describe that level's founders.
        for (const SearchShard& shard : shards) sent.push_back(shard.extend());
        for (std::uint32_t to = 0; to < count; ++to) {
            // Batches arrive in any order: here from the last shard first.
            std::vector<std::string_view> received;
            // Counts down from count - 1 to 0; the unsigned test-then-decrement stops after 0
            // without wrapping into the loop body.
            for (std::uint32_t from = count; from-- > 0;) received.push_back(sent[from][to]);
            shards[to].file(received);
        }
    }
    return shards;
}

/// The shards' classes written as `runs` sorted runs each, all merged into one collection.
std::string merged_collection(const std::vector<SearchShard>& shards, std::size_t runs) {
    // Keeps every scratch file of the call until the merge below has read the parts.
    std::vector<std::unique_ptr<ScratchFile>> files;
    std::vector<std::string> parts;
    for (std::size_t s = 0; s < shards.size(); ++s) {
        std::vector<std::string> shard_parts;
        for (std::size_t r = 0; r < runs; ++r) {
            files.push_back(std::make_unique<ScratchFile>("part" + std::to_string(s) + "_" + std::to_string(r)));
            shard_parts.push_back(files.back()->path());
        }
        shards[s].dump_runs(shard_parts);
        // Parts are listed shard after shard, each shard's runs in run order.
        parts.insert(parts.end(), shard_parts.begin(), shard_parts.end());
    }
    ScratchFile merged("merged");
    merge_collection_files(parts, merged.path());
    return merged.text();
}

// The single-process map, simplified and written in one piece: the collection the shards must
// reproduce.
std::string single_process_collection(const RawECCs& raw) {
    ScratchFile file("single");
    dump_postcard(simplify(raw), file.path());
    return file.text();
}

struct ShardCase {
    const char* name;
    std::uint32_t nqubits;
    std::vector<Gate16> gates;
    std::uint32_t max_size;
};

class ShardedSearch : public testing::TestWithParam<ShardCase> {};

/// The shards' merged parts are byte for byte the single-process collection, for both searches and any
/// shard count, and the shards together hold exactly the single process's classes.
TEST_P(ShardedSearch, WritesTheSingleProcessCollection) {
    const ShardCase& c = GetParam();
    Rng rng({c.nqubits, 3, 5, 7, 11, 13, 17, 19});
    const Evaluator e(c.nqubits, rng);
    const std::vector<Instr> instrs = gate_set_instrs(c.gates, c.nqubits);
    for (bool naive : {false, true}) {
        testing::internal::CaptureStdout();
        // Captured only to keep the progress lines out of the test output.
        const RawECCs single = naive ? search_naive(e, instrs, c.max_size) : search(e, instrs, c.max_size);
        testing::internal::GetCapturedStdout();
        const std::string expected = single_process_collection(single);
        for (std::uint32_t count : {1u, 2u, 3u, 5u}) {
            const auto shards = run_shards(e, instrs, c.max_size, naive, count);
            std::size_t classes = 0;
            for (const SearchShard& shard : shards) classes += shard.map().size();
            // Together with the byte-equal merge this shows no class is missing or held by two
            // shards.
            EXPECT_EQ(classes, single.size()) << (naive ? "naive" : "reduced") << ", " << count << " shards";
            // Compared whole, reported by size: the files run to kilobytes. Three runs a shard leave some
            // runs empty in the small cases.
            for (std::size_t runs : {1u, 3u}) {
                const std::string merged = merged_collection(shards, runs);
                EXPECT_TRUE(merged == expected) << (naive ? "naive" : "reduced") << ", " << count << " shards, "
                                                << runs << " runs: " << merged.size() << " bytes, expected "
                                                << expected.size();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShardedSearch,
                         testing::Values(ShardCase{"h_cx_t_three_qubits", 3, {G.h, G.cx, G.t}, 4},
                                         ShardCase{"h_cx_two_qubits", 2, {G.h, G.cx, G.t, G.s}, 5},
                                         ShardCase{"max_size_zero", 2, {G.h, G.cx}, 0},
                                         ShardCase{"no_gates", 2, {}, 3}),
                         [](const testing::TestParamInfo<ShardCase>& info) { return info.param.name; });

TEST(SearchShard, KeysAreOwnedByContiguousRangesOfTheKeySpace) {
    // Worked ends of the ranges: key 0 is always shard 0, the top key with 3 shards is shard 2,
    // and 2^63 is the first key of shard 1 of 2.
    EXPECT_EQ(SearchShard::owner(0, 3), 0u);
    EXPECT_EQ(SearchShard::owner(~std::uint64_t{0}, 3), 2u);
    EXPECT_EQ(SearchShard::owner(std::uint64_t{1} << 63, 2), 1u);
    EXPECT_EQ(SearchShard::owner((std::uint64_t{1} << 63) - 1, 2), 0u);
    EXPECT_EQ(SearchShard::owner(12345, 1), 0u);
}

TEST(SearchShard, RefusesBadCountsAndIndices) {
    Rng rng({1, 2, 3, 4, 5, 6, 7, 8});
    const Evaluator e(2, rng);
    // A count of 0, then an index equal to the count.
    EXPECT_THROW(SearchShard(e, {}, 2, false, 0, 0), ValueError);
    EXPECT_THROW(SearchShard(e, {}, 2, false, 2, 2), ValueError);
    // A valid shard, but `dump_runs` needs at least one path.
    EXPECT_THROW(SearchShard(e, {}, 2, false, 0, 1).dump_runs({}), ValueError);
}

TEST(MergeCollectionFiles, RefusesPartsOfDifferentQubitCounts) {
    ScratchFile one("one"), two("two"), out("out");
    dump_postcard(ECCs{{}, 1}, one.path());
    dump_postcard(ECCs{{}, 2}, two.path());
    const std::vector<std::string> parts{one.path(), two.path()};
    EXPECT_THROW(merge_collection_files(parts, out.path()), ValueError);
    // An empty list of parts is refused too.
    EXPECT_THROW(merge_collection_files({}, out.path()), ValueError);
}

}  // namespace
}  // namespace eqvora
