// The prover's two searches. Both take identities from the frontier, least grown first, rewrite them with
// known rules and stop at the first result that is known or shorter than the target (a shorter identity
// is settled first, recursively); they differ in what a failure means and in what they count.

#include "prover/identity_prover.h"
#include "prover/search_frontier.h"
#include "util/failure.h"
#include "util/interrupt.h"

namespace eqvora {

namespace {

void check_result_size(const IdentityCirc& result, std::size_t max_size) {
    EQ_CHECK(result.len() <= max_size, "assertion failed: new_id.len() <= max_size");
}

}  // namespace

IdentityProver::AddSearch IdentityProver::search_add(IdentityCirc target, std::size_t additional_size,
                                                     std::uint64_t count_limit) {
    AddSearch out{{target}, false};
    const auto assume = [&] {
        assumptions.push_back(target);
        out.assumed = true;
        return std::move(out);
    };
    const std::size_t max_size = size_bound(target.len(), additional_size);
    SearchFrontier frontier(target.len());
    frontier.push(target);
    std::uint64_t queued = 0;  // identities queued beyond the target
    while (const std::optional<IdentityCirc> current = frontier.pop()) {
        check_interrupt();
        for (IdentityCirc& result : rewrite_round(*current, max_size - current->len())) {
            check_result_size(result, max_size);
            if (!out.visited.insert(result).second) continue;
            if (result.len() < target.len()) {
                out.assumed = add_identity(result, additional_size, count_limit);
                return out;
            }
            if (known.contains(result)) return out;
            frontier.push(std::move(result));
            if (queued == count_limit) return assume();
            ++queued;
        }
    }
    return assume();
}

bool IdentityProver::add_identity(const IdentityCirc& target, std::size_t additional_size,
                                  std::uint64_t count_limit) {
    if (target.len() == 0 || known.contains(target)) return false;
    AddSearch search = search_add(target, additional_size, count_limit);
    // Only a search that returned makes its identities known: a failed one leaves `known` as it was.
    known.merge(search.visited);
    return search.assumed;
}

IdentityProver::ProveSearch IdentityProver::prove_with_visited(const IdentityCirc& target,
                                                               std::size_t additional_size,
                                                               std::uint64_t count_limit) const {
    ProveSearch out{{target}, std::nullopt};
    const std::size_t max_size = size_bound(target.len(), additional_size);
    SearchFrontier frontier(target.len());
    frontier.push(target);
    while (const std::optional<IdentityCirc> current = frontier.pop()) {
        check_interrupt();
        for (IdentityCirc& result : rewrite_round(*current, max_size - current->len())) {
            check_result_size(result, max_size);
            if (!out.visited.insert(result).second) continue;
            if (result.len() < target.len()) {
                ProveSearch shorter = prove_with_visited(result, additional_size, count_limit);
                out.visited.merge(shorter.visited);
                out.unproved = std::move(shorter.unproved);
                return out;
            }
            if (known.contains(result)) return out;
            frontier.push(std::move(result));
            // The target counts among the visited, so this queues one identity fewer than search_add.
            if (out.visited.size() > count_limit) {
                out.unproved = target;
                return out;
            }
        }
    }
    out.unproved = target;
    return out;
}

}  // namespace eqvora
