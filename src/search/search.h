#pragma once
/// The breadth-first searches that fill a raw map: the naive one files every circuit under its plain
/// fingerprint; the permutation-reduced one files it under its evaluator key with its (front, back)
/// permutation pairs, so each circuit shape is extended once instead of once per qubit placement.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "circ/instr.h"
#include "search/raw_eccs.h"

namespace eqvora {

class Evaluator;

/// The counters of a search as it takes a founder from the queue, reported every 400 taken circuits.
struct SearchProgress {
    std::uint64_t explored = 0;      // founders taken before this one
    std::size_t queued = 0;          // founders still queued after taking this one
    std::size_t classes = 0;         // classes in the map
    std::uint64_t circs = 0;         // extensions filed
    std::uint64_t circs_perm = 0;    // extensions filed, once per (front, back) pair
    std::span<const Instr> circuit;  // the founder being taken
};

/// Receives a search's progress on the calling thread. The searches print the progress line by default;
/// a caller that shows progress its own way passes an observer instead.
using SearchObserver = std::function<void(const SearchProgress&)>;

/// The progress line on the process's standard output.
void print_progress_line(const SearchProgress& progress);

/// Both searches evaluate the extensions of `round_founders` queued founders at a time on the worker pool
/// (0: as many as make a round worth starting) and file them in order on the calling thread; the result, the
/// counters and the progress lines never depend on it, so only tests choose it (1: no parallelism).
RawECCs search_naive(const Evaluator& evaluator, std::span<const Instr> instrs, std::uint32_t max_size,
                     std::size_t round_founders = 0, const SearchObserver& observer = print_progress_line);
RawECCs search(const Evaluator& evaluator, std::span<const Instr> instrs, std::uint32_t max_size,
               std::size_t round_founders = 0, const SearchObserver& observer = print_progress_line);

/// The instruction list of a gate set: missing adjoints added, gates sorted by (width, id), placed on
/// every qubit and every ordered pair of distinct qubits, then sorted stably by largest qubit.
std::vector<Instr> gate_set_instrs(std::span<const Gate16> gates, std::uint32_t nqubits);

RawECCs generate_naive(const Evaluator& evaluator, std::span<const Gate16> gates, std::uint32_t max_size,
                       const SearchObserver& observer = print_progress_line);
RawECCs generate(const Evaluator& evaluator, std::span<const Gate16> gates, std::uint32_t max_size,
                 const SearchObserver& observer = print_progress_line);

}  // namespace eqvora
