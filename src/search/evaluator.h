#pragma once
/// The randomized evaluator: fingerprints a circuit by running it forward on a qubit-symmetric random state
/// and backward (with adjoints) on a random state, canonicalizing qubit order at both ends, so circuits equal
/// up to global phase and input/output qubit relabelling share a key. Immutable and thread-safe after
/// construction; serves up to five qubits (the candidate table's positions).

#include <cstdint>
#include <span>
#include <utility>

#include "circ/instr.h"
#include "groups/permutation.h"
#include "state/quantized_state.h"
#include "state/state_vec.h"
#include "util/rng.h"
#include "util/small_vec.h"

namespace eqvora {

/// The front permutation (canonical qubit order at the circuit's input) and the back permutation (inverse of
/// the output-side permutation under which the candidate was tried).
struct PermPair {
    Permutation front, back;
    friend bool operator==(PermPair, PermPair) = default;
};

/// Almost every evaluation has exactly one pair; it stays inline.
using PairList = SmallVec<PermPair, 1>;

struct Evaluation {
    StateVec best;   // the smallest canonical backward state
    PairList pairs;  // one pair per candidate that produced `best`, in candidate order
    StateVec fwd;    // the symmetric state after the circuit, phase-canonicalized
};

/// The backward pass of a circuit: the adjoints of its instructions, last instruction first.
using Backward = SmallVec<Instr, 32>;

struct FirstPair {
    StateVec best;
    Permutation front, back;
    StateVec fwd;
};

class Evaluator {
   public:
    static constexpr std::uint32_t MAX_QUBITS = 5;

    /// An evaluator drawn from a fresh OS-seeded generator.
    static Evaluator from_os(std::uint32_t n);
    /// The reproducible evaluator of `seed`: drawn from `Rng::from_seed(seed)`.
    static Evaluator seeded(std::uint32_t n, std::uint64_t seed);
    /// The real and imaginary parts of a state.
    struct Parts {
        std::span<const double> re, im;
    };
    /// An evaluator holding exactly the given states, as `sym()` and `rnd()` hold them (a restored copy).
    /// Throws ValueError unless they are states an evaluator can hold: four parts of one length 2^n with n up
    /// to MAX_QUBITS, finite, of unit norm, and a `sym` whose parts depend only on the index's bit count.
    static Evaluator from_states(Parts sym, Parts rnd);
    /// Draws the symmetric state, then the random state, from `rng`.
    Evaluator(std::uint32_t n, Rng& rng);

    std::uint32_t nqubits() const { return sym_.nqubits(); }
    const StateVec& sym() const { return sym_; }
    const StateVec& rnd() const { return rnd_; }

    Evaluation evaluate(std::span<const Instr> instrs) const;
    /// The key (returned) and pairs of `evaluate` of a prefix followed by `instr`, resuming from the prefix's
    /// forward state before its phase normalization (`sym` for the empty prefix) and its backward pass, so
    /// that a search extends a circuit without replaying it. `pairs` receives the pairs, in its own storage,
    /// which a search reuses. `forward`, unless null, receives the un-normalized forward state of the whole
    /// circuit. Bit for bit what `evaluate` gives: the same instructions apply in the same order.
    std::uint64_t evaluate_extension(const StateVec& prefix_forward, std::span<const Instr> prefix_backward,
                                     Instr instr, PairList& pairs, StateVec* forward) const;
    static Backward backward_of(std::span<const Instr> instrs);
    /// `evaluate` reduced to its first pair.
    FirstPair first_pair(std::span<const Instr> instrs) const;
    /// The fingerprint: hash_value of `best`.
    std::uint64_t key(std::span<const Instr> instrs) const;
    /// The fingerprint of the empty circuit.
    std::uint64_t initial_key() const;
    /// Without canonicalization: the random state after the circuit, phase-canonicalized and hashed.
    std::uint64_t plain_key(std::span<const Instr> instrs) const;
    /// `plain_key` of a prefix followed by `instr`, resuming from the prefix's random state before its phase
    /// normalization (`rnd` for the empty prefix); `state`, unless null, receives the same for the whole
    /// circuit.
    std::uint64_t plain_key_extension(const StateVec& prefix_state, Instr instr, StateVec* state) const;

   private:
    Evaluator(StateVec sym, StateVec rnd) : sym_(std::move(sym)), rnd_(std::move(rnd)) {}

    /// `sym` after the circuit, not yet phase-normalized.
    StateVec forward_of(std::span<const Instr> instrs) const;
    /// Canonicalizes a circuit given its forward state (phase-normalized here, in place), the qubits its
    /// instructions act on (`touched()`, one bit each) and its backward pass (`apply_backward(state)` applies
    /// it), and returns the key. The collector sees the (front, back)
    /// pairs of the candidates that tie for the smallest state; `best`, when given, a state of the
    /// evaluator's length, receives that state.
    template <class Touched, class ApplyBackward, class Collector>
    std::uint64_t canonicalize(StateVec& fwd, const Touched& touched, const ApplyBackward& apply_backward,
                               Collector& collector, StateVec* best) const;

    StateVec sym_;
    StateVec rnd_;
};

}  // namespace eqvora
