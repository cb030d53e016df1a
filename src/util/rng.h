#pragma once
/// Uniform random numbers for the random states: a fast 32-bit generator (xoshiro256**, upper half of each
/// output) seeded with 32 bytes of OS entropy, or reproducibly from one 64-bit integer. Seeding is cheap
/// because every identity check seeds afresh.

#include <array>
#include <cstdint>

namespace eqvora {

class Rng {
   public:
    /// Seeds from the eight 32-bit words of `seed`.
    explicit Rng(const std::array<std::uint32_t, 8>& seed);
    /// A generator seeded with 32 bytes from the operating system's random source, never handed out before
    /// (fetched a batch at a time per thread; a forked child fetches its own).
    static Rng from_os();
    /// The reproducible stream of `seed`: the four state words are the first four outputs of SplitMix64
    /// started at `seed`. Seeded evaluators promise this stream across versions; do not change it.
    static Rng from_seed(std::uint64_t seed);

    std::uint32_t next_u32() {
        const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return static_cast<std::uint32_t>(result >> 32);
    }
    /// Uniform in [0, 1): two consecutive outputs as one 64-bit word (first = low half), top 53 bits.
    double uniform01() {
        const std::uint64_t low = next_u32();
        const std::uint64_t high = next_u32();
        return static_cast<double>((high << 32 | low) >> 11) * 0x1.0p-53;
    }

   private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t s_[4];
};

}  // namespace eqvora
