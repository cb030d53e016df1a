#include "util/rng.h"

namespace eqvora {

Rng::Rng(const std::array<std::uint32_t, 8>& seed) {
    std::seed_seq sequence(seed.begin(), seed.end());
    engine_.seed(sequence);
}

Rng Rng::from_os() {
    std::random_device device;
    std::array<std::uint32_t, 8> seed;
    for (auto& word : seed) word = device();
    return Rng(seed);
}

}  // namespace eqvora
