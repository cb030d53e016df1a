#include "util/rng.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cstddef>
#include <random>

namespace eqvora {

Rng::Rng(const std::array<std::uint32_t, 8>& seed) {
    for (int k = 0; k < 4; ++k) s_[k] = std::uint64_t{seed[2 * k]} | std::uint64_t{seed[2 * k + 1]} << 32;
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 0x9E3779B97F4A7C15ULL;  // the all-zero state is a fixed point
}

Rng Rng::from_seed(std::uint64_t seed) {
    // SplitMix64 (Steele, Lea and Flood): a bijective mix of a Weyl sequence, so nearby seeds give unrelated
    // states and four consecutive outputs are never all zero.
    std::array<std::uint32_t, 8> words;
    for (int k = 0; k < 4; ++k) {
        seed += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        words[2 * k] = static_cast<std::uint32_t>(z);
        words[2 * k + 1] = static_cast<std::uint32_t>(z >> 32);
    }
    return Rng(words);
}

namespace {

using Seed = std::array<std::uint32_t, 8>;

/// Bumped in a forked child, so that it stops drawing the seeds its parent fetched.
std::atomic<std::uint64_t> fork_generation{0};

/// Seeds fetched from the operating system a batch at a time: the prover checks hundreds of thousands of
/// identities, each with a generator of its own, and one system call per seed cost more than the check's
/// arithmetic. Every seed is still fresh system randomness, handed out once.
class SeedBatch {
   public:
    Seed next() {
        const std::uint64_t generation = fork_generation.load(std::memory_order_relaxed);
        if (next_ == seeds_.size() || generation != generation_) refill(generation);
        return seeds_[next_++];
    }

   private:
    void refill(std::uint64_t generation) {
        static const bool forks_tracked = [] {
            pthread_atfork(nullptr, nullptr, [] { fork_generation.fetch_add(1, std::memory_order_relaxed); });
            return true;
        }();
        (void)forks_tracked;
        if (getrandom(seeds_.data(), sizeof seeds_, 0) != static_cast<ssize_t>(sizeof seeds_)) {
            std::random_device device;
            for (Seed& seed : seeds_) {
                for (auto& word : seed) word = device();
            }
        }
        next_ = 0;
        generation_ = generation;
    }

    std::array<Seed, 32> seeds_;
    std::size_t next_ = seeds_.size();
    std::uint64_t generation_ = 0;
};

}  // namespace

Rng Rng::from_os() {
    thread_local SeedBatch batch;
    return Rng(batch.next());
}

}  // namespace eqvora
