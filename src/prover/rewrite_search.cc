// The prover's two searches. Both take identities from the frontier, least grown first, rewrite them with
// known rules and stop at the first result that is known or shorter than the target (a shorter identity
// is settled first, recursively); they differ in what a failure means and in what they count.

#include <algorithm>
#include <unordered_map>

#include "prover/identity_prover.h"
#include "prover/search_frontier.h"
#include "util/failure.h"
#include "util/interrupt.h"
#include "util/worker_pool.h"

namespace eqvora {

namespace {

/// The most rounds worked out in one job.
constexpr std::size_t MAX_ROUNDS_AHEAD = 32;

void check_result_size(const IdentityCirc& result, std::size_t max_size) {
    EQ_CHECK(result.len() <= max_size, "assertion failed: new_id.len() <= max_size");
}

/// The rounds of the identities a search takes next, worked out together so that the worker pool gets
/// jobs big enough to share. Until a search returns, nothing it does changes what a round yields (the
/// known identities and the rules stay as they are), so a round worked out ahead is exactly the round
/// the search would work out; a round's failure is thrown only when the search takes that identity.
/// Batches double as the search goes on, so a search that ends early wastes little.
class RoundsAhead {
   public:
    /// `seen` is the search's: its visited set only grows, so a result found in it while a round is worked
    /// out is one the search would skip when it takes the round, and is left out.
    RoundsAhead(const IdentityProver& prover, std::size_t max_size, IdentityProver::Seen seen)
        : prover_(prover), max_size_(max_size), seen_(seen) {}

    /// The round of `current`, which `frontier` has just given.
    std::vector<IdentityCirc> take(const IdentityCirc& current, const SearchFrontier& frontier) {
        auto ready = ready_.find(current);
        if (ready == ready_.end()) ready = work_out(current, frontier);
        IdentityProver::Round round = std::move(ready->second);
        ready_.erase(ready);
        if (round.failure) std::rethrow_exception(round.failure);
        return std::move(round.results);
    }

   private:
    using Ready = std::unordered_map<IdentityCirc, IdentityProver::Round, DigestHash>;

    Ready::iterator work_out(const IdentityCirc& current, const SearchFrontier& frontier) {
        std::vector<IdentityCirc> batch{current};
        for (IdentityCirc& next : frontier.peek(ready_.size() + batch_size_ - 1)) {
            if (batch.size() == batch_size_) break;
            if (!ready_.contains(next)) batch.push_back(std::move(next));
        }
        std::vector<std::size_t> extra_sizes;
        for (const IdentityCirc& identity : batch) extra_sizes.push_back(max_size_ - identity.len());
        std::vector<IdentityProver::Round> rounds = prover_.rewrite_rounds(batch, extra_sizes, seen_);
        for (std::size_t k = 0; k < batch.size(); ++k) {
            ready_.emplace(std::move(batch[k]), std::move(rounds[k]));
        }
        batch_size_ = std::min(2 * batch_size_, MAX_ROUNDS_AHEAD);
        return ready_.find(current);
    }

    const IdentityProver& prover_;
    std::size_t max_size_;
    IdentityProver::Seen seen_;
    std::size_t batch_size_ = 1;
    Ready ready_;
};

}  // namespace

IdentityProver::AddSearch IdentityProver::search_add(IdentityCirc target, std::size_t additional_size,
                                                     std::uint64_t count_limit) {
    return with_team([&]() -> AddSearch {
        AddSearch out{{target}, false};
        const auto assume = [&] {
            assumptions.push_back(target);
            out.assumed = true;
            return std::move(out);
        };
        const std::size_t max_size = size_bound(target.len(), additional_size);
        SearchFrontier frontier(target.len());
        frontier.push(target);
        RoundsAhead rounds(*this, max_size, {out.visited, target});
        std::uint64_t queued = 0;  // identities queued beyond the target
        while (const std::optional<IdentityCirc> current = frontier.pop()) {
            check_interrupt();
            for (IdentityCirc& result : rounds.take(*current, frontier)) {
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
    });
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
    return with_team([&]() -> ProveSearch {
        ProveSearch out{{target}, std::nullopt};
        const std::size_t max_size = size_bound(target.len(), additional_size);
        SearchFrontier frontier(target.len());
        frontier.push(target);
        RoundsAhead rounds(*this, max_size, {out.visited, target});
        while (const std::optional<IdentityCirc> current = frontier.pop()) {
            check_interrupt();
            for (IdentityCirc& result : rounds.take(*current, frontier)) {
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
    });
}

}  // namespace eqvora
