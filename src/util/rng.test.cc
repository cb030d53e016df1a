#include "util/rng.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <limits>
#include <set>

namespace eqvora {
namespace {

struct SeedStream {
    std::uint64_t seed;
    std::array<std::uint32_t, 4> first_words;
};

// The seeded stream is a promise to stored results: these words come from an independent implementation of
// SplitMix64 (state words) and xoshiro256** (upper half of each output), and must never change.
class SeededStream : public testing::TestWithParam<SeedStream> {};

TEST_P(SeededStream, MatchesTheReferenceGenerators) {
    Rng rng = Rng::from_seed(GetParam().seed);
    for (std::uint32_t expected : GetParam().first_words) EXPECT_EQ(rng.next_u32(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, SeededStream,
    testing::Values(SeedStream{0, {0x99ec5f36, 0xbf6e1f78, 0x1a5f849d, 0x6aa594f1}},
                    SeedStream{7, {0xb358faf7, 0x475c3d96, 0xd6f1d349, 0xfb293873}},
                    SeedStream{std::numeric_limits<std::uint64_t>::max(),
                               {0x8f5520d5, 0xc476a018, 0x81de31c0, 0xbf658d7e}}));

TEST(Rng, SplitMixStateEqualsTheExplicitSeedWords) {
    // SplitMix64 of 0 starts 0xe220a8397b1dcdaf, 0x6e789e6aa1b965f4, ...: the published reference outputs.
    Rng expanded = Rng::from_seed(0);
    Rng explicit_words({0x7b1dcdaf, 0xe220a839, 0xa1b965f4, 0x6e789e6a, 0x8009454f, 0x06c45d18, 0x724c81ec,
                        0xf88bb8a8});
    for (int k = 0; k < 64; ++k) EXPECT_EQ(expanded.next_u32(), explicit_words.next_u32());
}

// OS seeds are fetched in batches: each must still be handed out once, in this process and not again in a
// child forked while the batch was half used.
TEST(Rng, OsSeededGeneratorsNeverRepeatAcrossBatchesOrAFork) {
    std::set<std::uint32_t> firsts;
    for (int k = 0; k < 100; ++k) firsts.insert(Rng::from_os().next_u32());
    EXPECT_EQ(firsts.size(), 100u);

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::uint32_t drawn = Rng::from_os().next_u32();
        _exit(write(pipe_ends[1], &drawn, sizeof drawn) == sizeof drawn ? 0 : 1);
    }
    const std::uint32_t parent_drawn = Rng::from_os().next_u32();
    std::uint32_t child_drawn = 0;
    ASSERT_EQ(read(pipe_ends[0], &child_drawn, sizeof child_drawn), static_cast<ssize_t>(sizeof child_drawn));
    int status = 0;
    waitpid(child, &status, 0);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    EXPECT_NE(child_drawn, parent_drawn);
}

}  // namespace
}  // namespace eqvora
