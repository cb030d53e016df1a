// Rewriting rounds: every sub-circuit that can be cut out of an identity and has a rule is replaced by
// each of the rule's circuits. Only valid blocks are enumerated (grown along wires), in the order of the
// selection table. Tasks on the worker pool take runs of consecutive selections, of one identity or, when
// a search works out several rounds ahead, of several; each task writes its own slot and the slots are
// joined in selection order, so results never depend on scheduling.

#include <algorithm>
#include <bit>
#include <exception>
#include <limits>
#include <optional>

#include "circ/gate/gates.h"
#include "identity/selection.h"
#include "identity/selection_cut.h"
#include "prover/identity_prover.h"
#include "prover/selection_masks.h"
#include "prover/wire_signature.h"
#include "util/worker_pool.h"

namespace eqvora {

namespace {

/// Every selection a task takes is a valid block, worth a cut and a canonical form.
constexpr std::size_t SELECTIONS_PER_TASK = 8;

std::size_t swap_count(const IdentityCirc& identity) {
    const Gate16 swap = well_known_gates().swap;
    return static_cast<std::size_t>(
        std::ranges::count_if(identity.inner().instrs(), [&](Instr instr) { return instr.gate == swap; }));
}

/// The largest selection worth trying: the table's (half the ring and one), and no longer than a rule
/// key can be. A cut-out block keeps its instructions except swaps (which become its permutation), so a
/// block longer than the longest key plus the identity's swaps has no rule.
std::size_t largest_selection(const IdentityCirc& identity, std::size_t longest_key) {
    return std::min({identity.len(), identity.len() / 2 + 1, longest_key + swap_count(identity)});
}

/// One applicable replacement: the identity is `key + rest` up to relabelling, and the replacement may
/// take the key's place.
class Rewrite {
   public:
    Rewrite(const RuleTable::Rule& rule, std::size_t index, const Circ& key, const Circ& rest)
        : rule_(rule), index_(index), key_(key), rest_(rest) {}

    /// The identity with the key replaced.
    IdentityCirc rewritten() const { return rotate_representative(replaced()); }
    /// Its canonical form, not yet checked.
    IdentityCirc rewritten_unchecked() const {
        return IdentityCirc::unchecked(replaced().smallest_rotation());
    }
    /// The identity the rule stands for (worked out once per rule).
    const IdentityCirc& rule_identity() const { return rule_.identity(index_, key_); }

   private:
    Circ replaced() const { return rule_.replacements()[index_] + rest_; }

    const RuleTable::Rule& rule_;
    std::size_t index_;
    const Circ& key_;
    const Circ& rest_;
};

/// The rounds of several identities, with the failure of each kept apart from the others'.
template <class Result>
struct RoundOutcome {
    std::vector<Result> results;
    std::exception_ptr failure;
};

/// One identity's share of a job: its valid selections worth trying and its first task.
struct RoundJob {
    std::vector<SelectionMasks::Mask> selections;
    std::size_t first_task = 0;
};

/// The rewrites of one valid selection of `identity`, if its block can be cut out and has a rule.
template <class Result, class Yield>
void rewrite_selection(const RuleTable& rules, const IdentityCirc& identity, SelectionMasks::Mask selected,
                       std::size_t extra_size, const Yield& yield, SelectionCut& cut,
                       std::vector<Result>& out) {
    if (!cut.cut(identity, std::uint64_t{selected})) return;
    if (const std::optional<std::uint64_t> signature = wire_signature(cut.block())) {
        if (!rules.may_match(*signature)) return;
    }
    const RuleTable::Match match = rules.match(cut.block_circ());
    if (match.rule == nullptr) return;
    const Circ& key = *match.key;
    const Circ rest = cut.rest_circ().permut(match.sigma);
    for (std::size_t k = 0; k < match.rule->replacements().size(); ++k) {
        const std::size_t len = match.rule->replacements()[k].len();
        if (len > key.len() && len - key.len() > extra_size) continue;
        yield(Rewrite(*match.rule, k, key, rest), out);
    }
}

/// Runs the rounds and calls `yield(rewrite, out)` for each replacement of at most `extra_sizes[r]` more
/// instructions than its key. A failure in one round (the first failing selection's) is kept with that
/// round; the others run to the end.
template <class Result, class Yield>
std::vector<RoundOutcome<Result>> rewrite_with(const RuleTable& rules,
                                               std::span<const IdentityCirc> identities,
                                               std::span<const std::size_t> extra_sizes, const Yield& yield) {
    std::vector<RoundOutcome<Result>> rounds(identities.size());
    std::vector<RoundJob> jobs(identities.size());
    parallel_for(identities.size(), [&](std::size_t r) {
        try {
            subcircuit_selections(identities[r].len());  // fails for 20 instructions or more
            const SelectionMasks masks{RingNeighbours(identities[r])};
            jobs[r].selections =
                masks.valid_selections(largest_selection(identities[r], rules.longest_key()));
        } catch (...) {
            rounds[r].failure = std::current_exception();
        }
    });
    std::vector<std::size_t> task_round;  // the round each task belongs to, rounds in order
    for (std::size_t r = 0; r < identities.size(); ++r) {
        if (rounds[r].failure) continue;
        jobs[r].first_task = task_round.size();
        const std::size_t count = jobs[r].selections.size();
        task_round.insert(task_round.end(), (count + SELECTIONS_PER_TASK - 1) / SELECTIONS_PER_TASK, r);
    }
    std::vector<std::vector<Result>> slots(task_round.size());
    std::vector<std::exception_ptr> failures(task_round.size());
    parallel_for(task_round.size(), [&](std::size_t task) {
        const std::size_t r = task_round[task];
        const RoundJob& job = jobs[r];
        const std::size_t begin = (task - job.first_task) * SELECTIONS_PER_TASK;
        const std::size_t end = std::min(job.selections.size(), begin + SELECTIONS_PER_TASK);
        try {
            SelectionCut cut;
            for (std::size_t i = begin; i < end; ++i) {
                rewrite_selection(rules, identities[r], job.selections[i], extra_sizes[r], yield, cut,
                                  slots[task]);
            }
        } catch (...) {
            failures[task] = std::current_exception();
        }
    });
    for (std::size_t task = 0; task < task_round.size(); ++task) {
        RoundOutcome<Result>& round = rounds[task_round[task]];
        if (!round.failure) round.failure = failures[task];
        std::move(slots[task].begin(), slots[task].end(), std::back_inserter(round.results));
    }
    return rounds;
}

/// One round, its failure thrown.
template <class Result, class Yield>
std::vector<Result> rewrite_one(const RuleTable& rules, const IdentityCirc& identity, std::size_t extra_size,
                                const Yield& yield) {
    RoundOutcome<Result> round =
        std::move(rewrite_with<Result>(rules, std::span(&identity, 1), std::span(&extra_size, 1), yield)[0]);
    if (round.failure) std::rethrow_exception(round.failure);
    return std::move(round.results);
}

/// The search variant's step: the rewritten identity, when the rule's identity is known.
auto known_rule_rewrites(const IdentitySet& known) {
    return [&known](const Rewrite& rewrite, std::vector<IdentityCirc>& out) {
        if (known.contains(rewrite.rule_identity())) out.push_back(rewrite.rewritten());
    };
}

/// The same for a search, leaving out what it has seen.
auto unseen_known_rule_rewrites(const IdentitySet& known, const IdentityProver::Seen& seen) {
    return [&known, &seen](const Rewrite& rewrite, std::vector<IdentityCirc>& out) {
        if (!known.contains(rewrite.rule_identity())) return;
        IdentityCirc rewritten = rewrite.rewritten_unchecked();
        if (seen.visited.contains(rewritten) && rewritten != seen.target) return;
        rewritten.check();
        out.push_back(std::move(rewritten));
    };
}

}  // namespace

std::vector<IdentityCirc> IdentityProver::rewrite_round(const IdentityCirc& identity,
                                                        std::size_t extra_size) const {
    return rewrite_one<IdentityCirc>(rules, identity, extra_size, known_rule_rewrites(known));
}

std::vector<IdentityProver::Round> IdentityProver::rewrite_rounds(std::span<const IdentityCirc> identities,
                                                                  std::span<const std::size_t> extra_sizes,
                                                                  const Seen& seen) const {
    std::vector<Round> rounds;
    auto outcomes =
        rewrite_with<IdentityCirc>(rules, identities, extra_sizes, unseen_known_rule_rewrites(known, seen));
    for (RoundOutcome<IdentityCirc>& outcome : outcomes) {
        rounds.push_back(Round{std::move(outcome.results), outcome.failure});
    }
    return rounds;
}

std::vector<std::pair<IdentityCirc, IdentityCirc>> IdentityProver::rewrite_round_pairs(
    const IdentityCirc& identity, std::size_t extra_size) const {
    using Pair = std::pair<IdentityCirc, IdentityCirc>;
    return rewrite_one<Pair>(rules, identity, extra_size, [](const Rewrite& rewrite, std::vector<Pair>& out) {
        IdentityCirc rewritten = rewrite.rewritten();
        out.emplace_back(std::move(rewritten), rewrite.rule_identity());
    });
}

bool IdentityProver::rewrites_into(const IdentityCirc& identity, const IdentityCirc& first,
                                   const IdentityCirc& second) const {
    if (identity.len() >= SELECTION_RING_LENGTHS) return false;
    // Only a rewrite whose rule identity is one of the two is worked out; one match is enough, but a round
    // runs to its end.
    const auto matches = [&](const Rewrite& rewrite, std::vector<char>& out) {
        const IdentityCirc& rule = rewrite.rule_identity();
        if (rule != first && rule != second) return;
        const IdentityCirc rewritten = rewrite.rewritten_unchecked();
        if ((rule == first && rewritten == second) || (rule == second && rewritten == first)) {
            out.push_back(1);
        }
    };
    return !rewrite_one<char>(rules, identity, std::numeric_limits<std::size_t>::max(), matches).empty();
}

std::vector<std::pair<IdentityCirc, IdentityCirc>> IdentityProver::usable_rewrite_pairs(
    const IdentityCirc& identity, std::size_t extra_size, const IdentitySet& also) const {
    using Pair = std::pair<IdentityCirc, IdentityCirc>;
    const auto usable = [&](const IdentityCirc& candidate) {
        return known.contains(candidate) || also.contains(candidate);
    };
    return rewrite_one<Pair>(rules, identity, extra_size,
                             [&](const Rewrite& rewrite, std::vector<Pair>& out) {
                                 if (!usable(rewrite.rule_identity())) return;
                                 IdentityCirc rewritten = rewrite.rewritten_unchecked();
                                 if (!usable(rewritten)) return;
                                 rewritten.check();
                                 out.emplace_back(std::move(rewritten), rewrite.rule_identity());
                             });
}

}  // namespace eqvora
