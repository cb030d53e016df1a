#include "util/rng.h"

#include <sys/random.h>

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

Rng Rng::from_os() {
    std::array<std::uint32_t, 8> seed;
    if (getrandom(seed.data(), sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
        std::random_device device;
        for (auto& word : seed) word = device();
    }
    return Rng(seed);
}

}  // namespace eqvora
