#include "search/evaluator.h"

#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <string>

#include "state/kernels.h"
#include "state/order_info.h"
#include "util/failure.h"

namespace eqvora {

namespace {

/// Counts from 6 to 31 are refused here; 32 and more fail when the first state is drawn.
std::uint32_t supported_qubits(std::uint32_t n) {
    if (n > Evaluator::MAX_QUBITS && n < StateVec::QUBIT_LIMIT) {
        throw ValueError("Evaluator supports at most 5 qubits, got " + std::to_string(n));
    }
    return n;
}

/// Rotates the global phase away and relabels qubits so that qubit k has the k-th smallest key.
StateVec canonical_random(StateVec rnd) {
    rnd.normalize_arg();
    rnd.permute(canonical_order(rnd).inverse());
    return rnd;
}

struct AllPairs {
    PairList& pairs;
    void replace(PermPair p) {
        pairs.clear();
        pairs.push_back(p);
    }
    void add(PermPair p) { pairs.push_back(p); }
};

struct OnlyFirstPair {
    PermPair pair;
    void replace(PermPair p) { pair = p; }
    void add(PermPair) {}
};

struct NoPairs {
    void replace(PermPair) {}
    void add(PermPair) {}
};

/// The qubits some instruction acts on, one bit each, computed when asked (most evaluations need not).
auto touched_by(std::span<const Instr> instrs) {
    return [instrs] {
        std::uint32_t touched = 0;
        for (Instr i : instrs) touched |= i.arg_mask();
        return touched;
    };
}

/// Candidates whose output-side permutations w differ only in where they put the qubits the circuit does not
/// act on give the same backward state with those qubits relabelled: with π = w₂ ∘ w₁⁻¹, which fixes every
/// qubit the circuit acts on, the circuit's adjoint commutes with relabelling by π, and the kernels treat
/// every amplitude alike, so the states agree bit for bit up to the relabelling. Their canonical states are
/// then equal, and the later candidate's front permutation is π ∘ φ₁. The phase rotation keeps this when
/// its reference is the first or last amplitude, which no relabelling moves; otherwise the candidate is
/// tried in full.
class SharedCandidates {
   public:
    /// Sharing takes several candidates and two qubits the circuit does not act on; without them, every
    /// candidate is tried in full.
    template <class Touched>
    SharedCandidates(const Touched& touched_qubits, std::uint32_t n, std::size_t ncandidates) {
        if (ncandidates < 2) return;
        const std::uint32_t touched = touched_qubits();
        enabled_ = std::popcount(~touched & ((1u << n) - 1)) >= 2;
        for (std::uint32_t q = 0; q < n && enabled_; ++q) {
            if (touched >> q & 1) placement_bits_ |= 7u << (3 * q);
        }
    }
    bool enabled() const { return enabled_; }

    /// What an earlier candidate placed the same way as w gives w: its pair and whether it ties the best.
    struct Shared {
        PermPair pair;
        bool ties_best;
    };
    std::optional<Shared> find(Permutation w, Permutation w_inverse, std::uint32_t best_changes) const {
        const std::uint32_t placement = w_inverse.raw() & placement_bits_;
        for (std::uint32_t k = 0; k < count_; ++k) {
            const Tried& t = tried_[k];
            if (t.placement != placement) continue;
            const Permutation front = w.compose(Permutation::from_raw(t.w_inverse_front));
            return Shared{{front, w_inverse}, t.best_changes == best_changes};
        }
        return std::nullopt;
    }

    /// Records a candidate tried in full; `best_changes` is the count of changes of the best state after it,
    /// when it is (or ties) the best, or NEVER when it was dropped.
    void add(Permutation w_inverse, Permutation front, std::uint32_t best_changes) {
        tried_[count_++] = Tried{w_inverse.raw() & placement_bits_, w_inverse.compose(front).raw(), best_changes};
    }

    static constexpr std::uint32_t NEVER = ~0u;

   private:
    struct Tried {
        std::uint32_t placement;        // w⁻¹ on the qubits the circuit acts on
        std::uint32_t w_inverse_front;  // w⁻¹ ∘ φ, packed: the front of a later w₂ is w₂ ∘ w⁻¹ ∘ φ
        std::uint32_t best_changes;
    };
    bool enabled_ = false;
    std::uint32_t placement_bits_ = 0;
    std::uint32_t count_ = 0;
    std::array<Tried, 120> tried_;  // at most 5! candidates, left uninitialized until tried
};

/// Applies a backward pass resolved beforehand.
auto backward_pass(std::span<const Instr> backward) {
    return [backward](StateVec& g) {
        for (Instr instr : backward) apply(g, instr);
    };
}

}  // namespace

Evaluator Evaluator::from_os(std::uint32_t n) {
    Rng rng = Rng::from_os();
    return Evaluator(n, rng);
}

Evaluator Evaluator::seeded(std::uint32_t n, std::uint64_t seed) {
    Rng rng = Rng::from_seed(seed);
    return Evaluator(n, rng);
}

Evaluator Evaluator::from_states(Parts sym_parts, Parts rnd_parts) {
    const auto refuse = [](const std::string& why) { throw ValueError("Malformed Evaluator state: " + why); };
    const std::size_t len = sym_parts.re.size();
    if (sym_parts.im.size() != len || rnd_parts.re.size() != len || rnd_parts.im.size() != len) {
        refuse("the four parts differ in length");
    }
    if (!std::has_single_bit(len) || len > (std::size_t{1} << MAX_QUBITS)) {
        refuse("the length is not 2^n for 0 to 5 qubits");
    }
    for (const Parts& parts : {sym_parts, rnd_parts}) {
        for (std::size_t i = 0; i < len; ++i) {
            if (!std::isfinite(parts.re[i]) || !std::isfinite(parts.im[i])) refuse("a part is not finite");
        }
    }
    StateVec sym = StateVec::from_parts(sym_parts.re, sym_parts.im);
    StateVec rnd = StateVec::from_parts(rnd_parts.re, rnd_parts.im);
    if (!sym.check() || !rnd.check()) refuse("a state is not of unit norm");
    // The fingerprint relies on sym being unchanged by every qubit relabelling.
    for (std::size_t i = 0; i < len; ++i) {
        const std::size_t first_of_weight = (std::size_t{1} << std::popcount(i)) - 1;
        if (sym.re()[i] != sym.re()[first_of_weight] || sym.im()[i] != sym.im()[first_of_weight]) {
            refuse("sym is not symmetric under qubit permutations");
        }
    }
    return Evaluator(std::move(sym), std::move(rnd));
}

// Member initializers run in declaration order: sym is drawn first, then rnd from the same generator.
Evaluator::Evaluator(std::uint32_t n, Rng& rng)
    : sym_(StateVec::random_symmetric(supported_qubits(n), rng)),
      rnd_(canonical_random(StateVec::random(n, rng))) {}

Backward Evaluator::backward_of(std::span<const Instr> instrs) {
    Backward backward;
    for (auto it = instrs.rbegin(); it != instrs.rend(); ++it) {
        backward.push_back(Instr{adjoint_gate(it->gate), it->q0, it->q1});
    }
    return backward;
}

StateVec Evaluator::forward_of(std::span<const Instr> instrs) const {
    StateVec fwd = sym_;
    for (Instr instr : instrs) apply(fwd, instr);
    return fwd;
}

template <class Touched, class ApplyBackward, class Collector>
std::uint64_t Evaluator::canonicalize(StateVec& fwd, const Touched& touched, const ApplyBackward& apply_backward,
                                      Collector& collector, StateVec* best) const {
    const std::uint32_t n = nqubits();
    fwd.normalize_arg();

    OrderInfo output_order(n);
    output_order.refine(0, fwd);
    const OrderBits output = output_order.as_bits();

    // Candidates are quantized once, ordered, and compared in canonical order with the best so far without
    // being relabelled (most losers differ in their first parts); a new best is relabelled into the one of
    // two quantized states that is not the best.
    StateVec g = rnd_;
    QuantizedState relabelled[2];
    int best_index = -1;
    Permutation best_front;
    const std::span<const Permutation> taus = candidates(output.mask, n);
    SharedCandidates shared(touched, n, taus.size());
    std::uint32_t best_changes = 0;
    for (Permutation tau : taus) {
        const Permutation w = output.perm.compose(tau);
        const Permutation w_inverse = w.inverse();
        if (shared.enabled()) {
            if (const auto same = shared.find(w, w_inverse, best_changes)) {
                if (same->ties_best) collector.add(same->pair);
                continue;
            }
        }
        rnd_.permute_into(w, g);
        apply_backward(g);
        const bool shareable = shared.enabled() && g.phase_reference_is_fixed();
        g.normalize_arg();

        const QuantizedState quantized(g);
        OrderInfo input_order(n);
        input_order.refine(0, quantized);
        EQ_CHECK(input_order.n_eqclasses() >= n,
                 "Non-deterministic front permutation detected during evaluation");
        const Permutation front = input_order.as_bits().perm;

        const PermPair pair{front, w_inverse};
        const std::strong_ordering c =
            best_index < 0 ? std::strong_ordering::less : 0 <=> relabelled[best_index].compare_with(quantized, front);
        if (c < 0) {
            best_index = best_index == 0 ? 1 : 0;
            quantized.permute_into(front.inverse(), relabelled[best_index]);
            ++best_changes;
            collector.replace(pair);
            if (best) {
                *best = g;
                best_front = front;
            }
        } else if (c == 0) {
            collector.add(pair);
        }
        if (shareable) shared.add(w_inverse, front, c <= 0 ? best_changes : SharedCandidates::NEVER);
    }
    // The candidate list always holds the identity, so there is a best state.
    if (best) best->permute(best_front.inverse());
    return relabelled[best_index].hash_value();
}

Evaluation Evaluator::evaluate(std::span<const Instr> instrs) const {
    PairList pairs;
    AllPairs collector{pairs};
    StateVec fwd = forward_of(instrs);
    const Backward backward = backward_of(instrs);
    StateVec best = rnd_;
    canonicalize(fwd, touched_by(instrs), backward_pass(backward), collector, &best);
    return Evaluation{std::move(best), std::move(pairs), std::move(fwd)};
}

std::uint64_t Evaluator::evaluate_extension(const StateVec& prefix_forward,
                                            std::span<const Instr> prefix_backward, Instr instr, PairList& pairs,
                                            StateVec* forward) const {
    StateVec fwd = prefix_forward;
    apply(fwd, instr);
    if (forward) *forward = fwd;
    const Instr adjoint{adjoint_gate(instr.gate), instr.q0, instr.q1};
    AllPairs collector{pairs};
    const auto apply_backward = [&](StateVec& g) {
        apply(g, adjoint);
        for (Instr i : prefix_backward) apply(g, i);
    };
    const auto touched = [&] { return touched_by(prefix_backward)() | instr.arg_mask(); };
    return canonicalize(fwd, touched, apply_backward, collector, nullptr);
}

FirstPair Evaluator::first_pair(std::span<const Instr> instrs) const {
    OnlyFirstPair collector;
    StateVec fwd = forward_of(instrs);
    const Backward backward = backward_of(instrs);
    StateVec best = rnd_;
    canonicalize(fwd, touched_by(instrs), backward_pass(backward), collector, &best);
    return FirstPair{std::move(best), collector.pair.front, collector.pair.back, std::move(fwd)};
}

std::uint64_t Evaluator::key(std::span<const Instr> instrs) const {
    NoPairs collector;
    StateVec fwd = forward_of(instrs);
    return canonicalize(fwd, touched_by(instrs), backward_pass(backward_of(instrs)), collector, nullptr);
}

std::uint64_t Evaluator::initial_key() const { return key({}); }

std::uint64_t Evaluator::plain_key(std::span<const Instr> instrs) const {
    StateVec state = rnd_;
    for (Instr instr : instrs) apply(state, instr);
    state.normalize_arg();
    return state.hash_value();
}

std::uint64_t Evaluator::plain_key_extension(const StateVec& prefix_state, Instr instr,
                                             StateVec* state) const {
    StateVec extended = prefix_state;
    apply(extended, instr);
    if (state) *state = extended;
    extended.normalize_arg();
    return extended.hash_value();
}

}  // namespace eqvora
