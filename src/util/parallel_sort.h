#pragma once
/// A stable sort shared among the worker pool's threads. Its result is std::stable_sort's exactly (a stable
/// sort by a strict weak order has one result), whatever the thread count.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "util/worker_pool.h"

namespace eqvora {

namespace parallel_sort_detail {

/// How many of the first `rank` elements of the stable merge of `a` and `b` come from `a` (ties take `a`'s
/// element first, as std::merge does).
template <class It, class Less>
std::size_t merge_split(It a, std::size_t a_len, It b, std::size_t b_len, std::size_t rank, const Less& less) {
    std::size_t lo = rank > b_len ? rank - b_len : 0;
    std::size_t hi = std::min(rank, a_len);
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;  // a[mid] and b[rank - mid - 1] exist
        if (less(b[rank - mid - 1], a[mid])) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

}  // namespace parallel_sort_detail

/// Below this many elements the calling thread sorts alone: waking the pool would cost more.
inline constexpr std::size_t PARALLEL_SORT_MIN = 4096;

/// Sorts `items` stably by `less`: blocks sorted on the pool, then merged pairwise, every merge cut into
/// pieces of equal output length that the workers merge side by side.
template <class T, class Less>
void parallel_stable_sort(std::vector<T>& items, const Less& less) {
    const std::size_t n = items.size();
    std::size_t blocks = 1;
    while (blocks < 2 * worker_count()) blocks *= 2;
    if (worker_count() == 1 || n < PARALLEL_SORT_MIN) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    const auto bound = [&](std::size_t k) { return n * k / blocks; };
    parallel_for(blocks, [&](std::size_t k) {
        std::stable_sort(items.begin() + bound(k), items.begin() + bound(k + 1), less);
    });
    std::vector<T> merged(n);
    // At each level, runs of `width` blocks are merged in pairs; each pair is merged in `2 * width` pieces,
    // so every level has `blocks` pieces. A piece moves its elements out of `items`, where the cuts of the
    // other pieces are searched for: every cut is found before any piece is merged.
    std::vector<std::size_t> cuts;
    for (std::size_t width = 1; width < blocks; width *= 2) {
        const std::size_t pieces = 2 * width;
        const auto run = [&](std::size_t pair, std::size_t half) {
            return items.begin() + bound(pieces * pair + width * half);
        };
        const auto rank = [&](std::size_t pair, std::size_t cut) {
            return static_cast<std::size_t>(run(pair, 2) - run(pair, 0)) * cut / pieces;
        };
        cuts.assign(blocks / pieces * (pieces + 1), 0);
        parallel_for(cuts.size(), [&](std::size_t task) {
            const std::size_t pair = task / (pieces + 1), cut = task % (pieces + 1);
            const auto a = run(pair, 0), b = run(pair, 1), end = run(pair, 2);
            cuts[task] = parallel_sort_detail::merge_split(a, static_cast<std::size_t>(b - a), b,
                                                           static_cast<std::size_t>(end - b), rank(pair, cut), less);
        });
        parallel_for(blocks, [&](std::size_t task) {
            const std::size_t pair = task / pieces, piece = task % pieces;
            const auto a = run(pair, 0), b = run(pair, 1);
            const std::size_t first = rank(pair, piece), last = rank(pair, piece + 1);
            const std::size_t i0 = cuts[pair * (pieces + 1) + piece], i1 = cuts[pair * (pieces + 1) + piece + 1];
            std::merge(std::make_move_iterator(a + i0), std::make_move_iterator(a + i1),
                       std::make_move_iterator(b + (first - i0)), std::make_move_iterator(b + (last - i1)),
                       merged.begin() + (a - items.begin()) + first, less);
        });
        items.swap(merged);
    }
}

}  // namespace eqvora
