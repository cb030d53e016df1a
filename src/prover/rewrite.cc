// One rewriting round: every sub-circuit that can be cut out of the identity and has a rule is replaced by
// each of the rule's circuits. Selections run as separate tasks on the worker pool; each writes its own
// slot and the slots are joined in selection order, so a round's result does not depend on scheduling.

#include <algorithm>
#include <ranges>

#include "circ/gate/gates.h"
#include "identity/selection.h"
#include "prover/identity_prover.h"
#include "util/worker_pool.h"

namespace eqvora {

namespace {

std::size_t swap_count(const IdentityCirc& identity) {
    const Gate16 swap = well_known_gates().swap;
    return static_cast<std::size_t>(std::ranges::count_if(identity.inner().instrs(),
                                                          [&](Instr instr) { return instr.gate == swap; }));
}

/// How many leading selections can match a rule. A cut-out block keeps its instructions except swaps
/// (which become its permutation), so a block longer than the longest key plus the identity's swaps has
/// no rule; selections come by increasing size, so those form the tail of the list.
std::size_t matchable_prefix(const SelectionList& selections, std::size_t longest_block) {
    const auto indices = std::views::iota(std::size_t{0}, selections.size());
    return static_cast<std::size_t>(*std::ranges::partition_point(
        indices, [&](std::size_t i) { return selections[i].size() <= longest_block; }));
}

/// Runs the round and calls `yield(replacement, key_inverse, rest, out)` for each replacement of at most
/// `extra_size` more instructions than its key, where the identity is `key + rest` up to relabelling.
template <class Result, class Yield>
std::vector<Result> rewrite_with(const RuleTable& rules, const IdentityCirc& identity, std::size_t extra_size,
                                 const Yield& yield) {
    const SelectionList& selections = subcircuit_selections(identity.len());
    const RingNeighbours neighbours(identity);
    const std::size_t count = matchable_prefix(selections, rules.longest_key() + swap_count(identity));
    std::vector<std::vector<Result>> slots(count);
    parallel_for(count, [&](std::size_t i) {
        const std::span<const std::uint8_t> positions = selections[i];
        if (!is_valid_selection(neighbours, positions)) return;
        const std::optional<std::pair<Circ, Circ>> cut = split_selection(identity, positions);
        if (!cut) return;
        const auto [key, sigma] = cut->first.representative_with_perm();
        const std::vector<Circ>* replacements = rules.find(key);
        if (replacements == nullptr) return;
        const Circ key_inverse = key.inverse();
        const Circ rest = cut->second.permut(sigma);
        for (const Circ& replacement : *replacements) {
            if (replacement.len() > key.len() && replacement.len() - key.len() > extra_size) continue;
            yield(replacement, key_inverse, rest, slots[i]);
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
    return rewrite_with<IdentityCirc>(
        rules, identity, extra_size,
        [&](const Circ& replacement, const Circ& key_inverse, const Circ& rest, std::vector<IdentityCirc>& out) {
            if (known.contains(rotate_representative(replacement + key_inverse))) {
                out.push_back(rotate_representative(replacement + rest));
            }
        });
}

std::vector<std::pair<IdentityCirc, IdentityCirc>> IdentityProver::rewrite_round_pairs(
    const IdentityCirc& identity, std::size_t extra_size) const {
    using Pair = std::pair<IdentityCirc, IdentityCirc>;
    return rewrite_with<Pair>(
        rules, identity, extra_size,
        [](const Circ& replacement, const Circ& key_inverse, const Circ& rest, std::vector<Pair>& out) {
            IdentityCirc rewritten = rotate_representative(replacement + rest);
            out.emplace_back(std::move(rewritten), rotate_representative(replacement + key_inverse));
        });
}

}  // namespace eqvora
