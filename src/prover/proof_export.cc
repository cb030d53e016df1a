// Proof export: an assumption is its own proof; any other identity is proved first (which also bounds
// where the derivation may go), its derivation rebuilt with the AND/OR search, and what the target depends
// on numbered depth first.

#include <algorithm>
#include <unordered_map>

#include "prover/proof_search.h"
#include "util/failure.h"
#include "util/worker_pool.h"

namespace eqvora {

std::optional<Proof> export_proof(const IdentityProver& prover, const IdentityCirc& target,
                                  std::size_t additional_size, std::uint64_t count_limit) {
    // Answered before searching: the search may rewrite an assumption into a shorter identity that counts
    // as unproved (the empty one) and report an assumption as not provable.
    if (std::ranges::find(prover.assumptions, target) != prover.assumptions.end()) {
        return Proof{{ProofEntry{target, std::nullopt}}};
    }
    return with_team([&]() -> std::optional<Proof> {
        const IdentityProver::ProveSearch proved =
            prover.prove_with_visited(target, additional_size, count_limit);
        if (proved.unproved) return std::nullopt;
        ProofSearch search(prover, proved.visited, target, additional_size, count_limit);
        EQ_CHECK(search.build(), "Failed to export proof for proved identity");
        return search.collect();
    });
}

Proof ProofSearch::collect() const {
    std::unordered_map<std::uint64_t, std::size_t> numbers;
    std::vector<std::uint64_t> order;
    const auto number = [&](std::uint64_t hash) {
        numbers.emplace(hash, order.size());
        order.push_back(hash);
    };
    const auto derivation_of = [&](std::uint64_t hash) {
        const auto* result = std::get_if<Result>(&state(hash));
        EQ_CHECK(result != nullptr, "Proof search left a needed identity unresolved");
        return result->derivation;
    };
    // Preorder walk: each identity, then what it was derived from, first before second.
    struct Frame {
        std::uint64_t hash;
        int next_part = 0;
    };
    number(target_hash_);
    std::vector<Frame> stack{{target_hash_}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const auto derivation = derivation_of(top.hash);
        if (!derivation || top.next_part == 2) {
            stack.pop_back();
            continue;
        }
        const std::uint64_t part = top.next_part++ == 0 ? derivation->first : derivation->second;
        if (!numbers.contains(part)) {
            number(part);
            stack.push_back(Frame{part});
        }
    }
    Proof proof;
    proof.entries.reserve(order.size());
    for (const std::uint64_t hash : order) {
        ProofEntry entry{table_.address(hash)->key, std::nullopt};
        if (const auto derivation = derivation_of(hash)) {
            entry.dependency.emplace(numbers.at(derivation->first), numbers.at(derivation->second));
        }
        proof.entries.push_back(std::move(entry));
    }
    return proof;
}

}  // namespace eqvora
