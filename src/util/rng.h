#pragma once
/// Uniform random numbers for the random states: a 32-bit generator seeded from 32 bytes of OS entropy.

#include <array>
#include <cstdint>
#include <random>

namespace eqvora {

class Rng {
   public:
    /// Seeds from the eight 32-bit words of `seed`.
    explicit Rng(const std::array<std::uint32_t, 8>& seed);
    /// A generator seeded with 32 bytes from the operating system's random source.
    static Rng from_os();

    std::uint32_t next_u32() { return static_cast<std::uint32_t>(engine_()); }
    /// Uniform in [0, 1): two consecutive outputs as one 64-bit word (first = low half), top 53 bits.
    double uniform01() {
        const std::uint64_t low = next_u32();
        const std::uint64_t high = next_u32();
        return static_cast<double>((high << 32 | low) >> 11) * 0x1.0p-53;
    }

   private:
    std::mt19937 engine_;
};

}  // namespace eqvora
