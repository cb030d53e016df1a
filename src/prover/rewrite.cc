// One rewriting round: every sub-circuit that can be cut out of the identity and has a rule is replaced by
// each of the rule's circuits. Most candidate selections are not valid blocks; they are screened out on
// the calling thread with position masks, and the valid ones run as separate tasks on the worker pool.
// Each task writes its own slot and the slots are joined in selection order, so a round's result does
// not depend on scheduling.

#include <algorithm>
#include <ranges>

#include "circ/gate/gates.h"
#include "identity/selection.h"
#include "prover/identity_prover.h"
#include "prover/selection_masks.h"
#include "util/worker_pool.h"

namespace eqvora {

namespace {

std::size_t swap_count(const IdentityCirc& identity) {
    const Gate16 swap = well_known_gates().swap;
    return static_cast<std::size_t>(
        std::ranges::count_if(identity.inner().instrs(), [&](Instr instr) { return instr.gate == swap; }));
}

/// How many leading selections can match a rule. A cut-out block keeps its instructions except swaps
/// (which become its permutation), so a block longer than the longest key plus the identity's swaps has
/// no rule; selections come by increasing size, so those form the tail of the list.
std::size_t matchable_prefix(const SelectionList& selections, std::size_t longest_block) {
    const auto indices = std::views::iota(std::size_t{0}, selections.size());
    return static_cast<std::size_t>(*std::ranges::partition_point(
        indices, [&](std::size_t i) { return selections[i].size() <= longest_block; }));
}

/// One applicable replacement: the identity is `key + rest` up to relabelling, and the replacement may
/// take the key's place.
class Rewrite {
   public:
    Rewrite(const RuleTable::Rule& rule, std::size_t index, const Circ& key_inverse, const Circ& rest)
        : rule_(rule), index_(index), key_inverse_(key_inverse), rest_(rest) {}

    /// The identity with the key replaced.
    IdentityCirc rewritten() const { return rotate_representative(rule_.replacements()[index_] + rest_); }
    /// The identity the rule stands for (worked out once per rule).
    const IdentityCirc& rule_identity() const { return rule_.identity(index_, key_inverse_); }

   private:
    const RuleTable::Rule& rule_;
    std::size_t index_;
    const Circ& key_inverse_;
    const Circ& rest_;
};

/// Runs the round and calls `yield(rewrite, out)` for each replacement of at most `extra_size` more
/// instructions than its key.
template <class Result, class Yield>
std::vector<Result> rewrite_with(const RuleTable& rules, const IdentityCirc& identity, std::size_t extra_size,
                                 const Yield& yield) {
    const SelectionList& selections = subcircuit_selections(identity.len());
    const SelectionMasks masks{RingNeighbours(identity)};
    const std::size_t count = matchable_prefix(selections, rules.longest_key() + swap_count(identity));
    std::vector<std::uint32_t> valid;
    for (std::size_t i = 0; i < count; ++i) {
        if (masks.is_valid(SelectionMasks::mask_of(selections[i]))) {
            valid.push_back(static_cast<std::uint32_t>(i));
        }
    }
    std::vector<std::vector<Result>> slots(valid.size());
    parallel_for(valid.size(), [&](std::size_t task) {
        const std::optional<std::pair<Circ, Circ>> cut = split_selection(identity, selections[valid[task]]);
        if (!cut) return;
        const auto [key, sigma] = cut->first.representative_with_perm();
        const RuleTable::Rule* rule = rules.find(key);
        if (rule == nullptr) return;
        const Circ key_inverse = key.inverse();
        const Circ rest = cut->second.permut(sigma);
        for (std::size_t k = 0; k < rule->replacements().size(); ++k) {
            const std::size_t len = rule->replacements()[k].len();
            if (len > key.len() && len - key.len() > extra_size) continue;
            yield(Rewrite(*rule, k, key_inverse, rest), slots[task]);
        }
    });
    std::vector<Result> results;
    for (std::vector<Result>& slot : slots) {
        std::move(slot.begin(), slot.end(), std::back_inserter(results));
    }
    return results;
}

}  // namespace

std::vector<IdentityCirc> IdentityProver::rewrite_round(const IdentityCirc& identity,
                                                        std::size_t extra_size) const {
    return rewrite_with<IdentityCirc>(rules, identity, extra_size,
                                      [&](const Rewrite& rewrite, std::vector<IdentityCirc>& out) {
                                          if (known.contains(rewrite.rule_identity())) {
                                              out.push_back(rewrite.rewritten());
                                          }
                                      });
}

std::vector<std::pair<IdentityCirc, IdentityCirc>> IdentityProver::rewrite_round_pairs(
    const IdentityCirc& identity, std::size_t extra_size) const {
    using Pair = std::pair<IdentityCirc, IdentityCirc>;
    return rewrite_with<Pair>(rules, identity, extra_size,
                              [](const Rewrite& rewrite, std::vector<Pair>& out) {
                                  IdentityCirc rewritten = rewrite.rewritten();
                                  out.emplace_back(std::move(rewritten), rewrite.rule_identity());
                              });
}

}  // namespace eqvora
