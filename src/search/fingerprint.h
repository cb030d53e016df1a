#pragma once
/// The two ways a search fingerprints the extensions of a founder: evaluator keys filed once per (front,
/// back) pair, or plain fingerprints filed once with identity permutations. Each resumes from the founder's
/// state (its circuit applied to `start()`, before phase normalization), so an extension applies one
/// instruction instead of replaying the whole circuit.

#include <exception>
#include <span>

#include "circ/instr.h"
#include "search/evaluator.h"

namespace eqvora {

/// The fingerprint of one extension.
struct Extension {
    std::uint64_t key = 0;
    PairList pairs;            // the (front, back) pairs it is filed with, in order
    std::exception_ptr error;  // the evaluation's failure instead, rethrown when the search reaches it
};

/// Evaluator keys, filed once per (front, back) pair of the evaluation.
class ReducedFingerprint {
   public:
    explicit ReducedFingerprint(const Evaluator& evaluator) : evaluator_(evaluator) {}
    const StateVec& start() const { return evaluator_.sym(); }
    Backward prepare(std::span<const Instr> prefix) const { return Evaluator::backward_of(prefix); }
    void extend(const StateVec& prefix_state, const Backward& prefix_backward, Instr instr, StateVec* state,
                Extension& out) const {
        out.key = evaluator_.evaluate_extension(prefix_state, prefix_backward, instr, out.pairs, state);
    }

   private:
    const Evaluator& evaluator_;
};

/// Plain fingerprints, filed once with identity permutations.
class PlainFingerprint {
   public:
    explicit PlainFingerprint(const Evaluator& evaluator)
        : evaluator_(evaluator), identity_(Permutation::identity(evaluator.nqubits())) {}
    const StateVec& start() const { return evaluator_.rnd(); }
    struct Nothing {};
    Nothing prepare(std::span<const Instr>) const { return {}; }
    void extend(const StateVec& prefix_state, Nothing, Instr instr, StateVec* state, Extension& out) const {
        out.key = evaluator_.plain_key_extension(prefix_state, instr, state);
        out.pairs.clear();
        out.pairs.push_back(PermPair{identity_, identity_});
    }

   private:
    const Evaluator& evaluator_;
    Permutation identity_;
};

}  // namespace eqvora
