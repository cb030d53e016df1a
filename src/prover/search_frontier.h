#pragma once
/// The frontier of the prover's searches: one first-in first-out queue per size excess over the target,
/// the lowest excess served first, so that derivations that grow the least are tried first.

#include <cstddef>
#include <deque>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "identity/identity_circ.h"

namespace eqvora {

/// len + extra, capped at the largest size (an extra size from Python may be anything).
inline std::size_t size_bound(std::size_t len, std::size_t extra) {
    return extra > std::numeric_limits<std::size_t>::max() - len ? std::numeric_limits<std::size_t>::max()
                                                                 : len + extra;
}

class SearchFrontier {
   public:
    /// Identities pushed later are never shorter than `target_len`.
    explicit SearchFrontier(std::size_t target_len) : target_len_(target_len) {}

    void push(IdentityCirc identity) {
        // Queues are made as they are needed: the size bound may be far larger than any identity.
        const std::size_t excess = identity.len() - target_len_;
        if (excess >= queues_.size()) queues_.resize(excess + 1);
        queues_[excess].push_back(std::move(identity));
        if (excess < lowest_) lowest_ = excess;
    }

    /// The oldest identity of the lowest non-empty queue, or none when all are empty.
    std::optional<IdentityCirc> pop() {
        while (lowest_ < queues_.size() && queues_[lowest_].empty()) ++lowest_;
        if (lowest_ == queues_.size()) return std::nullopt;
        std::optional<IdentityCirc> front(std::move(queues_[lowest_].front()));
        queues_[lowest_].pop_front();
        return front;
    }

    /// Up to `count` identities in the order pop() would give them, left in place.
    std::vector<IdentityCirc> peek(std::size_t count) const {
        std::vector<IdentityCirc> next;
        for (std::size_t excess = lowest_; excess < queues_.size() && next.size() < count; ++excess) {
            for (const IdentityCirc& identity : queues_[excess]) {
                if (next.size() == count) break;
                next.push_back(identity);
            }
        }
        return next;
    }

   private:
    std::size_t target_len_;
    std::size_t lowest_ = 0;
    std::vector<std::deque<IdentityCirc>> queues_;
};

}  // namespace eqvora
