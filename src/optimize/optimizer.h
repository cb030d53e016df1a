#pragma once
/// The optimizer's search: exact rewrites by a rule set over a gate DAG, guided by a cost. Reducing
/// rewrites are applied greedily until none is left; then random cost-preserving and slightly
/// cost-increasing rewrites, each followed by the greedy reductions, explore the circuits around the best,
/// going back to the best one when the walk strays too far or too long. A seed and a work budget make a
/// run reproducible; a time budget or an interrupt ends it with the best circuit found.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "optimize/gate_dag.h"
#include "optimize/transformation.h"

namespace eqvora {

/// The log entry of a rewrite that is not a rule application: a whole-circuit pass.
inline constexpr std::uint32_t ROTATION_MERGING = 0xFFFFFFFFu;

/// One step of a run: a rule applied to the DAG's nodes (one per source gate, in source order), or a pass.
struct RewriteStep {
    std::uint32_t rule = 0;
    std::vector<std::uint32_t> nodes;
    friend bool operator==(const RewriteStep&, const RewriteStep&) = default;
};

struct OptimizeProgress {
    std::int64_t best_cost = 0;
    std::uint64_t rewrites = 0;
    double seconds = 0;
};

struct OptimizeOptions {
    /// The cost of each registered gate by identifier; foreign operations and gates beyond the table
    /// cost `other_cost`.
    std::vector<std::int64_t> gate_cost;
    std::int64_t other_cost = 1;
    /// What undoing a transposition of the carried permutation costs at the end (0: it is not undone).
    std::int64_t swap_cost = 0;
    double time_limit = 60.0;
    std::uint64_t max_rewrites = UINT64_MAX;
    std::uint64_t seed = 0;
    /// Merges phase gates of equal parity before and after the search.
    bool merge_rotations = true;
    /// Phase gates the merged rotations may be written with.
    std::vector<Gate16> phase_gates;
    /// Called on the calling thread about once a second.
    std::function<void(const OptimizeProgress&)> progress;
};

struct OptimizeResult {
    std::vector<FlatGate> gates;
    /// Entry q: the output wire that input wire q ends on.
    std::vector<std::uint32_t> wire_map;
    std::int64_t cost_before = 0;
    std::int64_t cost_after = 0;
    std::uint64_t rewrites = 0;
    bool interrupted = false;
    /// The steps from the input to the result.
    std::vector<RewriteStep> log;
};

OptimizeResult optimize_circuit(std::uint32_t nqubits, std::span<const FlatGate> gates, const RuleSet& rules,
                                const OptimizeOptions& options);

/// Applies the steps of a log to the circuit, as the run that wrote it did; a step that does not apply is a
/// ValueError naming it.
OptimizeResult replay_log(std::uint32_t nqubits, std::span<const FlatGate> gates, const RuleSet& rules,
                          std::span<const RewriteStep> log, const std::vector<Gate16>& phase_gates);

}  // namespace eqvora
