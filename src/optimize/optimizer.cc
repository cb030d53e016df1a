#include "optimize/optimizer.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <chrono>
#include <optional>
#include <string>

#include "optimize/rewriter.h"
#include "optimize/rotation_merging.h"
#include "util/failure.h"
#include "util/interrupt.h"
#include "util/rng.h"

namespace eqvora {

namespace {

using Clock = std::chrono::steady_clock;

// The walk goes back to the best circuit when it is this much costlier, or after this many moves
// without a new best.
constexpr std::int64_t STRAY_COST = 6;
constexpr std::uint64_t PATIENCE = 2000;
// The walk ends when this many moves in a row (and at least this many per gate) found nothing to apply:
// no rule fits the circuit any more.
constexpr std::uint64_t STUCK_MOVES = 100000;
constexpr std::uint64_t STUCK_MOVES_PER_GATE = 50;
// The walk merges rotations after this many moves: rewrites of cx networks and of Hadamards change which
// rotations share a parity.
constexpr std::uint64_t MERGE_EVERY = 500;
// A move tries this many rules at its random gate before it gives up.
constexpr std::size_t TRIES_PER_MOVE = 64;
// One move in this many may raise the cost.
constexpr std::uint32_t RAISE_ONE_IN = 8;

/// The rules of one bucket, split by what they do to the cost.
struct RulesByEffect {
    std::vector<std::uint32_t> reducing, keeping, raising;
};

// Rules are bucketed by their first gate and the gate after it on its first wire (with the slot it
// enters), so that a node is tried only against rules whose first two gates can sit on it.
constexpr std::uint64_t NO_FOLLOWER = 0xFFFFFFFFu;
constexpr std::uint64_t bucket_key(OpId first, std::uint64_t follower) {
    return std::uint64_t{first} << 32 | follower;
}
constexpr std::uint64_t follower_of(OpId op, std::uint32_t slot) { return std::uint64_t{op} << 1 | slot; }

std::uint64_t rule_bucket(const Transformation& t) {
    const PatternGate& first = t.source[0];
    if (first.next_gate[0] == NO_LINK) return bucket_key(first.op, NO_FOLLOWER);
    return bucket_key(first.op, follower_of(t.source[first.next_gate[0]].op, first.next_slot[0]));
}

class Search {
   public:
    Search(GateDag dag, const RuleSet& rules, const OptimizeOptions& options)
        : dag_(std::move(dag)), rules_(rules), options_(options), rng_(Rng::from_seed(options.seed)) {
        for (std::uint32_t k = 0; k < rules.rules().size(); ++k) {
            const Transformation& t = rules.rules()[k];
            std::int64_t delta = 0;
            for (Instr i : t.target) delta += cost_of(i.gate.id);
            for (const PatternGate& g : t.source) delta -= cost_of(g.op);
            deltas_.push_back(delta);
            RulesByEffect& effect = buckets_[rule_bucket(t)];
            (delta < 0 ? effect.reducing : delta == 0 ? effect.keeping : effect.raising).push_back(k);
        }
        for (auto& [key, effect] : buckets_) {
            std::stable_sort(effect.reducing.begin(), effect.reducing.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return deltas_[a] < deltas_[b]; });
        }
        cost_ = circuit_cost();
    }

    /// Greedy reductions until none is left, then the walk until a budget runs out. Throws Interrupted.
    void run(Clock::time_point start) {
        start_ = start;
        last_report_ = start;
        std::vector<std::uint32_t> all;
        for (std::uint32_t n = dag_.first_in_order(); n != GateDag::NONE; n = dag_.next_in_order(n)) all.push_back(n);
        std::reverse(all.begin(), all.end());
        keep_best(cost_ + permutation_cost());
        merge();
        reduce(std::move(all));
        settle();
        while (within_budget() && !stuck()) {
            walk_step();
            if (moves_since_merge_ >= MERGE_EVERY) merge(true);
            if (cost_ < best_cost_) {
                keep_if_better();
            } else if (cost_ > best_cost_ + STRAY_COST || moves_since_best_ > PATIENCE) {
                restore_best();
            }
        }
    }

    /// Makes the current circuit the best when it is better (where a budget or an interrupt ended the run).
    void settle() {
        if (cost_ < best_cost_) keep_if_better();
    }

    /// Goes back to the best circuit and merges its rotations a last time (without the reductions after it,
    /// the budget being spent).
    void finish() {
        settle();
        restore_best();
        out_of_budget_ = true;
        merge();
        keep_best(cost_ + permutation_cost());
    }

    /// Rotation merging on the current circuit (logged when it changes it), then the reductions it opens;
    /// with `only_if_fewer`, only when it removes gates.
    void merge(bool only_if_fewer = false) {
        moves_since_merge_ = 0;
        if (!options_.merge_rotations) return;
        touched_.clear();
        if (!merge_rotations(dag_, options_.phase_gates, touched_, only_if_fewer)) return;
        log_.push_back(RewriteStep{ROTATION_MERGING, {}});
        cost_ = circuit_cost();
        if (!out_of_budget_) reduce(std::vector<std::uint32_t>(touched_.begin(), touched_.end()));
    }

    /// The best circuit found and the steps that lead to it.
    const GateDag& best() const { return *best_dag_; }
    const std::vector<RewriteStep>& best_log() const { return best_log_; }
    std::uint64_t best_rewrites() const { return best_rewrites_; }

   private:
    std::int64_t cost_of(OpId op) const {
        return op < options_.gate_cost.size() ? options_.gate_cost[op] : options_.other_cost;
    }
    std::int64_t circuit_cost() const {
        std::int64_t total = 0;
        for (std::uint32_t n = dag_.first_in_order(); n != GateDag::NONE; n = dag_.next_in_order(n)) {
            total += cost_of(dag_.op(n));
        }
        return total;
    }

    /// False from the moment a budget runs out; checks the clock and for interrupts every 64 calls.
    bool within_budget() {
        if (out_of_budget_ || rewrites_ >= options_.max_rewrites) return false;
        if ((++steps_ & 63) != 0) return true;
        check_interrupt();
        const Clock::time_point now = Clock::now();
        if (options_.progress && now - last_report_ >= std::chrono::seconds(1)) {
            last_report_ = now;
            options_.progress(OptimizeProgress{best_cost_, rewrites_, seconds(now)});
        }
        out_of_budget_ = seconds(now) >= options_.time_limit;
        return !out_of_budget_;
    }
    double seconds(Clock::time_point now) const { return std::chrono::duration<double>(now - start_).count(); }

    /// Tries the rules at a node in order; applies the first that fits.
    bool try_rules(std::uint32_t node, std::span<const std::uint32_t> rules, std::size_t offset, std::size_t tries) {
        const std::size_t count = std::min(tries, rules.size());
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t r = rules[(offset + k) % rules.size()];
            const Transformation& t = rules_.rules()[r];
            if (!rewriter_.match(t, node, occurrence_)) continue;
            RewriteStep step{r, std::vector<std::uint32_t>(occurrence_.nodes.begin(),
                                                           occurrence_.nodes.begin() + t.source.size())};
            if (!rewriter_.apply(t, occurrence_, touched_)) continue;
            log_.push_back(std::move(step));
            cost_ += deltas_[r];
            ++rewrites_;
            return true;
        }
        return false;
    }

    /// Applies reducing rules around the given nodes until none applies.
    void reduce(std::vector<std::uint32_t> pending) {
        while (!pending.empty() && within_budget()) {
            const std::uint32_t node = pending.back();
            pending.pop_back();
            if (!dag_.is_gate(node)) continue;
            touched_.clear();
            for (const RulesByEffect* bucket : buckets_at(node)) {
                if (bucket != nullptr && try_rules(node, bucket->reducing, 0, bucket->reducing.size())) {
                    pending.insert(pending.end(), touched_.begin(), touched_.end());
                    break;
                }
            }
        }
    }

    bool stuck() const {
        return failed_moves_ > std::max<std::uint64_t>(STUCK_MOVES, STUCK_MOVES_PER_GATE * dag_.size());
    }

    void walk_step() {
        ++moves_since_best_;
        ++moves_since_merge_;
        ++failed_moves_;
        const std::uint32_t node = random_gate();
        if (node == GateDag::NONE) return;
        const bool raise = rng_.next_u32() % RAISE_ONE_IN == 0;
        const auto moves = [&](const RulesByEffect* bucket) -> std::span<const std::uint32_t> {
            if (bucket == nullptr) return {};
            return raise ? bucket->raising : bucket->keeping;
        };
        const auto [with_follower, alone] = buckets_at(node);
        const std::size_t total = moves(with_follower).size() + moves(alone).size();
        if (total == 0) return;
        // A bucket in proportion to its size, and a random place in it.
        std::size_t pick = rng_.next_u32() % total;
        std::span<const std::uint32_t> rules = moves(with_follower);
        if (pick >= rules.size()) {
            pick -= rules.size();
            rules = moves(alone);
        }
        touched_.clear();
        if (try_rules(node, rules, pick, TRIES_PER_MOVE)) {
            failed_moves_ = 0;
            reduce(std::vector<std::uint32_t>(touched_.begin(), touched_.end()));
        }
    }

    /// The buckets of the rules that may start at `node`: those whose second gate follows it on its first
    /// wire, and those with no gate there.
    std::array<const RulesByEffect*, 2> buckets_at(std::uint32_t node) const {
        const auto find = [&](std::uint64_t key) -> const RulesByEffect* {
            const auto it = buckets_.find(key);
            return it == buckets_.end() ? nullptr : &it->second;
        };
        const OpId op = dag_.op(node);
        const Port next = dag_.next(Port{node, 0});
        const RulesByEffect* with_follower =
            dag_.is_gate(next.node) ? find(bucket_key(op, follower_of(dag_.op(next.node), next.slot))) : nullptr;
        return {with_follower, find(bucket_key(op, NO_FOLLOWER))};
    }

    std::uint32_t random_gate() {
        if (dag_.size() == 0) return GateDag::NONE;
        for (;;) {
            const std::uint32_t node = rng_.next_u32() % dag_.capacity();
            if (dag_.is_gate(node)) return node;
        }
    }

    /// The cost of undoing the carried permutation: a swap per wire of each cycle but one.
    std::int64_t permutation_cost() const {
        if (options_.swap_cost == 0) return 0;
        const std::vector<std::uint32_t> map = dag_.wire_map();
        std::vector<bool> seen(map.size(), false);
        std::int64_t swaps = 0;
        for (std::uint32_t q = 0; q < map.size(); ++q) {
            for (std::uint32_t w = q; !seen[w]; w = map[w]) {
                seen[w] = true;
                if (w != q) ++swaps;
            }
        }
        return swaps * options_.swap_cost;
    }

    /// Keeps the current circuit when it is better than the best once its permutation is undone.
    void keep_if_better() {
        const std::int64_t full = cost_ + permutation_cost();
        if (full < best_cost_) keep_best(full);
    }

    /// Makes the current circuit the best; `full` is its cost with its permutation undone.
    void keep_best(std::int64_t full) {
        best_plain_cost_ = cost_;
        best_cost_ = full;
        best_dag_ = dag_;
        best_log_ = log_;
        best_rewrites_ = rewrites_;
        moves_since_best_ = 0;
    }
    void restore_best() {
        dag_ = *best_dag_;
        log_ = best_log_;
        cost_ = best_plain_cost_;
        moves_since_best_ = 0;
    }

    GateDag dag_;
    const RuleSet& rules_;
    const OptimizeOptions& options_;
    Rng rng_;
    std::vector<RewriteStep> log_;
    Rewriter rewriter_{dag_};
    Occurrence occurrence_;
    std::vector<std::uint32_t> touched_;
    std::vector<std::int64_t> deltas_;
    std::unordered_map<std::uint64_t, RulesByEffect> buckets_;
    std::int64_t cost_ = 0;
    std::uint64_t rewrites_ = 0;
    std::uint64_t steps_ = 0;
    bool out_of_budget_ = false;
    std::uint64_t failed_moves_ = 0;
    std::uint64_t moves_since_merge_ = 0;
    std::uint64_t moves_since_best_ = 0;
    std::optional<GateDag> best_dag_;
    std::int64_t best_cost_ = 0;  // with the cost of undoing its permutation
    std::int64_t best_plain_cost_ = 0;
    std::vector<RewriteStep> best_log_;
    std::uint64_t best_rewrites_ = 0;
    Clock::time_point start_, last_report_;
};

std::int64_t flat_cost(std::span<const FlatGate> gates, const OptimizeOptions& options) {
    std::int64_t total = 0;
    for (const FlatGate& g : gates) {
        total += g.op < options.gate_cost.size() ? options.gate_cost[g.op] : options.other_cost;
    }
    return total;
}

}  // namespace

OptimizeResult optimize_circuit(std::uint32_t nqubits, std::span<const FlatGate> gates, const RuleSet& rules,
                                const OptimizeOptions& options) {
    const Clock::time_point start = Clock::now();
    OptimizeResult result;
    result.cost_before = flat_cost(gates, options);
    Search search(GateDag(nqubits, gates), rules, options);
    try {
        search.run(start);
    } catch (const Interrupted&) {
        result.interrupted = true;
    }
    search.finish();
    result.gates = search.best().gates();
    result.wire_map = search.best().wire_map();
    result.log = search.best_log();
    result.rewrites = search.best_rewrites();
    result.cost_after = flat_cost(result.gates, options);
    return result;
}

OptimizeResult replay_log(std::uint32_t nqubits, std::span<const FlatGate> gates, const RuleSet& rules,
                          std::span<const RewriteStep> log, const std::vector<Gate16>& phase_gates) {
    GateDag dag(nqubits, gates);
    Rewriter rewriter(dag);
    std::vector<std::uint32_t> touched;
    OptimizeResult result;
    for (std::size_t k = 0; k < log.size(); ++k) {
        const RewriteStep& step = log[k];
        if (step.rule == ROTATION_MERGING) {
            merge_rotations(dag, phase_gates, touched);
            continue;
        }
        const std::string where = "step " + std::to_string(k) + ": ";
        if (step.rule >= rules.rules().size()) throw ValueError(where + "no rule " + std::to_string(step.rule));
        const Transformation& t = rules.rules()[step.rule];
        Occurrence occurrence;
        if (step.nodes.size() != t.source.size() || !rewriter.match(t, step.nodes[0], occurrence) ||
            !std::equal(step.nodes.begin(), step.nodes.end(), occurrence.nodes.begin()) ||
            !rewriter.apply(t, occurrence, touched)) {
            throw ValueError(where + "rule " + std::to_string(step.rule) + " does not apply there");
        }
        ++result.rewrites;
    }
    result.gates = dag.gates();
    result.wire_map = dag.wire_map();
    return result;
}

}  // namespace eqvora
