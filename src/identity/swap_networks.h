#pragma once
/// Sorting networks for permutations of up to eight elements: the swaps that `instrs_with_swaps` spells
/// out to turn a trailing permutation into explicit swap gates.

#include <array>
#include <cstdint>
#include <span>

namespace eqvora {

/// A compare-exchange of positions i < j.
struct Comparator {
    std::uint8_t i;
    std::uint8_t j;
};

namespace swap_network_rows {
inline constexpr std::array<Comparator, 1> N2{{{0, 1}}};
inline constexpr std::array<Comparator, 3> N3{{{0, 2}, {0, 1}, {1, 2}}};
inline constexpr std::array<Comparator, 5> N4{{{0, 2}, {1, 3}, {0, 1}, {2, 3}, {1, 2}}};
inline constexpr std::array<Comparator, 9> N5{
    {{0, 3}, {1, 4}, {0, 2}, {1, 3}, {0, 1}, {2, 4}, {1, 2}, {3, 4}, {2, 3}}};
inline constexpr std::array<Comparator, 12> N6{
    {{0, 5}, {1, 3}, {2, 4}, {1, 2}, {3, 4}, {0, 3}, {2, 5}, {0, 1}, {2, 3}, {4, 5}, {1, 2}, {3, 4}}};
inline constexpr std::array<Comparator, 16> N7{{{0, 6}, {2, 3}, {4, 5}, {0, 2}, {1, 4}, {3, 6}, {0, 1},
                                                {2, 5}, {3, 4}, {1, 2}, {4, 6}, {2, 3}, {4, 5}, {1, 2},
                                                {3, 4}, {5, 6}}};
inline constexpr std::array<Comparator, 19> N8{{{0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6},
                                                {3, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}, {2, 4}, {3, 5},
                                                {1, 4}, {3, 6}, {1, 2}, {3, 4}, {5, 6}}};
}  // namespace swap_network_rows

/// For each length n from 0 to 8, comparators that sort any permutation of n elements, in order.
inline constexpr std::array<std::span<const Comparator>, 9> SWAP_NETWORKS{{
    {},
    {},
    swap_network_rows::N2,
    swap_network_rows::N3,
    swap_network_rows::N4,
    swap_network_rows::N5,
    swap_network_rows::N6,
    swap_network_rows::N7,
    swap_network_rows::N8,
}};

}  // namespace eqvora
