/*
 * Builds rewrite rules from equivalence classes or identities, checking each pair on one random
 * state before keeping it. `add` filters a pair of instruction lists with their output frames,
 * derives the wire map from the two frames and compiles the source into wire-linked pattern gates
 * that `Rewriter::match` follows. `index` then groups rule indices by the op of the source's first
 * gate. Both builders call `index` once after all their `add` calls, and `starting_with` reads
 * only that index.
 */
#include "optimize/transformation.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "identity/identity_circ.h"
#include "search/eccs.h"
#include "state/kernels.h"
#include "state/state_vec.h"
#include "util/failure.h"
#include "util/rng.h"

namespace eqvora {

namespace {

// Two sides whose states overlap by less than this on a random state are different.
constexpr double SAME_STATE = 1.0 - 1e-9;

/// The frame of a circuit followed by its trailing permutation as swaps: entry j is the wire of the
/// circuit's output that ends up on wire j.
std::vector<std::uint8_t> frame_of(const Circ& c) {
    // The frame starts as the identity, then applies the swaps that `instrs_with_swaps` appends
    // after the circuit's own `len()` instructions. For example, one trailing swap of wires 0 and
    // 1 on two qubits gives {1, 0}.
    std::vector<std::uint8_t> frame(c.nqubits());
    std::iota(frame.begin(), frame.end(), std::uint8_t{0});
    const InstrVec with_swaps = c.instrs_with_swaps();
    for (std::size_t k = c.len(); k < with_swaps.size(); ++k) std::swap(frame[with_swaps[k].q0], frame[with_swaps[k].q1]);
    return frame;
}

// Union-find with path halving over instruction indices, joining any two that share a qubit. A
// source must be connected because `match` reaches its gates only along wires from the anchor. The
// pairwise loop is quadratic in the gate count, which is at most MAX_RULE_GATES when called from
// `add`.
bool connected(std::span<const Instr> instrs) {
    std::vector<std::size_t> group(instrs.size());
    std::iota(group.begin(), group.end(), 0);
    const auto root = [&](std::size_t k) {
        while (group[k] != k) k = group[k] = group[group[k]];
        return k;
    };
    for (std::size_t a = 0; a < instrs.size(); ++a) {
        for (std::size_t b = a + 1; b < instrs.size(); ++b) {
            if (instrs[a].shares_qubit(instrs[b])) group[root(a)] = root(b);
        }
    }
    for (std::size_t k = 1; k < instrs.size(); ++k) {
        if (root(k) != root(0)) return false;
    }
    return true;
}

// `add` tests bit i of the result as qubit i being used by some instruction.
std::uint32_t used_mask(std::span<const Instr> instrs) {
    std::uint32_t mask = 0;
    for (Instr i : instrs) mask |= i.arg_mask();
    return mask;
}

/// The source pattern with its links along each wire, and the first and last gate on each wire.
void compile_source(Transformation& t, std::span<const Instr> instrs) {
    // Gate indices are stored as bytes and stay below NO_LINK because a source has at most
    // MAX_RULE_GATES gates. `t.source` must start empty so that index k is the gate pushed at step
    // k.
    t.first_gate.fill(NO_LINK);
    t.last_gate.fill(NO_LINK);
    for (std::size_t k = 0; k < instrs.size(); ++k) {
        PatternGate g;
        g.op = instrs[k].gate.id;
        g.arity = static_cast<std::uint8_t>(instrs[k].nqubits());
        const std::uint8_t qubits[2] = {instrs[k].q0, instrs[k].q1};
        for (std::uint8_t slot = 0; slot < g.arity; ++slot) {
            const std::uint8_t q = qubits[slot];
            g.qubits[slot] = q;
            // Example: for cx on qubits 0 and 1 then h on qubit 1, gate 0 slot 1 links forward to
            // gate 1 slot 0 and back again. first_gate[1] stays 0, while last_gate[1] becomes 1.
            if (t.last_gate[q] == NO_LINK) {
                t.first_gate[q] = static_cast<std::uint8_t>(k);
                t.first_slot[q] = slot;
            } else {
                PatternGate& before = t.source[t.last_gate[q]];
                before.next_gate[t.last_slot[q]] = static_cast<std::uint8_t>(k);
                before.next_slot[t.last_slot[q]] = slot;
                g.prev_gate[slot] = t.last_gate[q];
                g.prev_slot[slot] = t.last_slot[q];
            }
            t.last_gate[q] = static_cast<std::uint8_t>(k);
            t.last_slot[q] = slot;
        }
        t.source.push_back(g);
    }
}

}  // namespace

void RuleSet::add(std::span<const Instr> from, std::span<const std::uint8_t> from_frame, std::span<const Instr> to,
                  std::span<const std::uint8_t> to_frame, std::uint32_t nqubits) {
    // Empty, oversized and disconnected sources are dropped without being counted as rejected.
    if (from.empty() || from.size() > MAX_RULE_GATES || to.size() > MAX_RULE_GATES || !connected(from)) return;
    Transformation t;
    t.nqubits = nqubits;
    std::vector<std::uint8_t> from_inverse(nqubits);
    // Example: from_frame {1, 0} with an identity to_frame gives from_inverse {1, 0} and wire_map
    // {1, 0}.
    for (std::uint32_t j = 0; j < nqubits; ++j) from_inverse[from_frame[j]] = static_cast<std::uint8_t>(j);
    for (std::uint32_t i = 0; i < nqubits; ++i) t.wire_map[i] = to_frame[from_inverse[i]];
    // A wire the source leaves alone has no place in the big circuit to bind to.
    const std::uint32_t used = used_mask(from);
    if ((used_mask(to) & ~used) != 0) return;
    // The four-iterator std::equal also requires equal lengths. A pair with the same gates and an
    // identity map would only rewrite a circuit into itself.
    bool trivial = std::equal(from.begin(), from.end(), to.begin(), to.end());
    for (std::uint32_t i = 0; i < nqubits; ++i) {
        // An unused wire must map to itself, because `Rewriter::apply` relinks only the wires
        // where the source has gates.
        if (!(used >> i & 1) && t.wire_map[i] != i) return;
        trivial = trivial && t.wire_map[i] == i;
    }
    if (trivial) return;
    // The seed depends only on the rule count, so building the same collection twice keeps and
    // rejects the same pairs.
    Rng rng = Rng::from_seed(0x5eed + rules_.size());
    StateVec a = StateVec::random(nqubits, rng);
    StateVec b = a;
    for (Instr instr : from) apply(a, instr);
    for (Instr instr : to) apply(b, instr);
    // Qubit wire_map[i] of the target's output stands for qubit i of the source's.
    const std::vector<std::uint32_t> map(t.wire_map.begin(), t.wire_map.begin() + nqubits);
    b.permute(Permutation::from_values(map).inverse());
    // The overlap's modulus ignores global phase, so a pair equal up to phase passes.
    if (overlap_modulus(a, b) < SAME_STATE) {
        ++rejected_;
        return;
    }
    // Compiling happens only after the check, so a rejected pair leaves `rules_` unchanged;
    // `t.source` is still empty here, as compile_source needs.
    compile_source(t, from);
    t.target = InstrVec(to);
    rules_.push_back(std::move(t));
}

RuleSet RuleSet::from_eccs(const ECCs& eccs) {
    EQ_CHECK(eccs.nqubits <= MAX_RULE_QUBITS, "rule sets act on at most eight qubits");
    RuleSet set;
    for (const ECC& ecc : eccs.eccs) {
        // A class with one circuit gives no pair. Each direction of a pair is checked, and
        // possibly dropped, on its own.
        if (ecc.circuits.size() < 2) continue;
        const Circ& rep = ecc.circuits[0];
        const std::vector<std::uint8_t> rep_frame = frame_of(rep);
        for (std::size_t k = 1; k < ecc.circuits.size(); ++k) {
            const Circ& c = ecc.circuits[k];
            const std::vector<std::uint8_t> frame = frame_of(c);
            set.add(c.instrs(), frame, rep.instrs(), rep_frame, eccs.nqubits);
            set.add(rep.instrs(), rep_frame, c.instrs(), frame, eccs.nqubits);
        }
    }
    // `starting_with` sees only the rules present when this runs.
    set.index();
    return set;
}

RuleSet RuleSet::from_identities(std::span<const IdentityCirc> identities) {
    RuleSet set;
    for (const IdentityCirc& identity : identities) {
        const Circ& c = identity.inner();
        const std::uint32_t n = c.nqubits();
        EQ_CHECK(n <= MAX_RULE_QUBITS, "rule sets act on at most eight qubits");
        std::vector<std::uint8_t> plain(n);
        std::iota(plain.begin(), plain.end(), std::uint8_t{0});
        // Cuts from 1 to len-1 keep both parts non-empty. The first part carries no permutation,
        // so its frame is the identity, while the rest keeps the identity's permutation before
        // being inverted.
        for (std::size_t cut = 1; cut < c.len(); ++cut) {
            const InstrVec first(c.instrs().subspan(0, cut));
            const Circ rest_inverse = Circ(InstrVec(c.instrs().subspan(cut)), c.perm()).inverse();
            // When the whole circuit is the identity, the first part equals the inverted rest;
            // otherwise the random-state check in `add` drops the pair.
            set.add(first, plain, rest_inverse.instrs(), frame_of(rest_inverse), n);
        }
    }
    set.index();
    return set;
}

void RuleSet::index() {
    by_first_op_.clear();
    // Indices are appended in rule order, so each list is ascending.
    for (std::uint32_t k = 0; k < rules_.size(); ++k) by_first_op_[rules_[k].source[0].op].push_back(k);
}

std::span<const std::uint32_t> RuleSet::starting_with(OpId op) const {
    const auto it = by_first_op_.find(op);
    // The span points into the map's vector and stays valid until `index` rebuilds the map.
    if (it == by_first_op_.end()) return {};
    return it->second;
}

std::vector<Gate16> RuleSet::gates() const {
    // std::set both deduplicates and sorts, so the result is ascending by id.
    std::set<std::uint16_t> ids;
    for (const Transformation& t : rules_) {
        for (const PatternGate& g : t.source) ids.insert(static_cast<std::uint16_t>(g.op));
        for (Instr i : t.target) ids.insert(i.gate.id);
    }
    std::vector<Gate16> out;
    for (std::uint16_t id : ids) out.push_back(Gate16{id});
    return out;
}

}  // namespace eqvora
