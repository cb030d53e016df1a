#include "search/eccs.h"

#include <algorithm>
#include <string>

#include "identity/identity_circ.h"
#include "identity/same_unitary.h"
#include "search/evaluator.h"
#include "search/raw_eccs.h"
#include "state/kernels.h"
#include "util/failure.h"
#include "util/parallel_sort.h"
#include "util/str_cat.h"
#include "util/worker_pool.h"

namespace eqvora {

std::strong_ordering lexicographic_order(const Circ& a, const Circ& b) {
    const auto ia = a.instrs(), ib = b.instrs();
    if (auto c = std::lexicographical_compare_three_way(ia.begin(), ia.end(), ib.begin(), ib.end()); c != 0) {
        return c;
    }
    return a.perm() <=> b.perm();
}

namespace {

/// Classes normalized per task of simplify: enough to outweigh claiming a task, few enough to balance.
constexpr std::size_t NORMALIZE_BLOCK = 256;
/// Classes checked per task of check.
constexpr std::size_t CHECK_BLOCK = 256;

/// The circuit's instructions followed by the swaps of its permutation relative to the first circuit's.
InstrVec with_swaps(const Circ& c, Permutation first_inverse) {
    return Circ::unchecked(InstrVec(c.instrs()), first_inverse.compose(c.perm())).instrs_with_swaps();
}

/// The states a class is checked on: each circuit's, and its first circuit's on the random state.
struct CheckStates {
    StateVec sym, rnd, first_rnd;
};

/// Whether every circuit of the class equals the first one: the same hash on the symmetric state (what a
/// search files circuits by) and, since that state cannot tell qubits apart, the same state up to global
/// phase on the random state.
bool class_holds(const ECC& ecc, const Evaluator& evaluator, CheckStates& states) {
    // Runs circuit k on both states and gives its hash on the symmetric one; a class without circuits is a
    // fault that `circuit_with_swaps(0)` reports.
    const auto run = [&](std::size_t k) {
        states.sym = evaluator.sym();
        states.rnd = evaluator.rnd();
        for (Instr i : ecc.circuit_with_swaps(k)) {
            apply(states.sym, i);
            apply(states.rnd, i);
        }
        states.sym.normalize_arg();
        return states.sym.hash_value();
    };
    const std::uint64_t first_sym = run(0);
    std::swap(states.first_rnd, states.rnd);
    for (std::size_t k = 1; k < ecc.circuits.size(); ++k) {
        const std::uint64_t sym = run(k);
        if (sym != first_sym || overlap_modulus(states.first_rnd, states.rnd) < 1.0 - SAME_STATE_TOLERANCE) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool collection_less(const ECC& a, const ECC& b) {
    return std::lexicographical_compare_three_way(a.circuits.begin(), a.circuits.end(), b.circuits.begin(),
                                                  b.circuits.end(), lexicographic_order) < 0;
}

std::vector<InstrVec> ECC::circuits_with_swaps() const {
    const Permutation first_inverse = at(circuits, 0).perm().inverse();
    std::vector<InstrVec> out;
    out.reserve(circuits.size());
    for (const Circ& c : circuits) out.push_back(with_swaps(c, first_inverse));
    return out;
}

InstrVec ECC::circuit_with_swaps(std::size_t k) const {
    return with_swaps(at(circuits, k), at(circuits, 0).perm().inverse());
}

std::string ECC::display() const {
    std::string s = "ECC {\n";
    for (const InstrVec& list : circuits_with_swaps()) s += str_cat("\t", display_instrs(list), ",\n");
    return s + "}";
}

std::vector<ECC> ECCs::check() const {
    const Evaluator evaluator = Evaluator::from_os(nqubits);
    // Blocks of classes on the worker pool, each class's verdict in its own slot, collected in order.
    std::vector<char> holds(eccs.size());
    const std::size_t blocks = (eccs.size() + CHECK_BLOCK - 1) / CHECK_BLOCK;
    parallel_for(blocks, [&](std::size_t block) {
        CheckStates states{evaluator.sym(), evaluator.rnd(), evaluator.rnd()};
        const std::size_t end = std::min(eccs.size(), (block + 1) * CHECK_BLOCK);
        for (std::size_t k = block * CHECK_BLOCK; k < end; ++k) {
            holds[k] = class_holds(eccs[k], evaluator, states);
        }
    });
    std::vector<ECC> failing;
    for (std::size_t k = 0; k < eccs.size(); ++k) {
        if (!holds[k]) failing.push_back(eccs[k]);
    }
    return failing;
}

ECCs ECCs::filter_single() const {
    ECCs out{{}, nqubits};
    for (const ECC& ecc : eccs) {
        if (ecc.circuits.size() >= 2) out.eccs.push_back(ecc);
    }
    return out;
}

std::vector<std::tuple<IdentityCirc, Circ, Circ>> ECCs::to_identity_circuits() const {
    std::vector<std::tuple<IdentityCirc, Circ, Circ>> triples;
    for (const ECC& ecc : eccs) {
        const Circ& first = at(ecc.circuits, 0);
        const Circ inverse = Circ(InstrVec(first.instrs()), first.perm()).inverse();
        for (std::size_t j = 1; j < ecc.circuits.size(); ++j) {
            const Circ cj(InstrVec(ecc.circuits[j].instrs()), ecc.circuits[j].perm());
            triples.emplace_back(rotate_representative(inverse + cj), inverse, cj);
        }
    }
    std::stable_sort(triples.begin(), triples.end());
    return triples;
}

std::string ECCs::display() const {
    std::string s;
    for (const ECC& ecc : eccs) {
        if (ecc.circuits.size() < 2) continue;
        if (!s.empty()) s += " & ";
        s += ecc.display();
    }
    return s;
}

Circ materialize(const RawECCs& raw, const StoredCircuit& stored) {
    const Permutation front_inverse = stored.front.inverse();
    InstrVec instrs;
    for (Instr i : raw.instrs_of(stored)) instrs.push_back(i.mapped(front_inverse));
    return Circ(std::move(instrs), stored.back.compose(stored.front));
}

ECC relabelled_class(std::vector<Circ> circuits) {
    ECC ecc{std::move(circuits)};
    const Circ& first = at(ecc.circuits, 0);
    std::uint32_t used = 0;
    for (Instr i : first.instrs()) used |= i.arg_mask();
    std::vector<std::uint32_t> qubits;
    for (std::uint32_t q = 0; q < 8; ++q) {
        if (used >> q & 1) qubits.push_back(q);
    }
    const Permutation h = Permutation::from_partial(first.nqubits(), qubits);
    const Permutation l = h.inverse();
    for (Circ& c : ecc.circuits) c = c.permut(l);
    return ecc;
}

ECC normalize_class(const RawECCs& raw, std::span<const StoredCircuit> stored) {
    std::vector<Circ> circuits;
    circuits.reserve(stored.size());
    for (const StoredCircuit& s : stored) circuits.push_back(materialize(raw, s));
    std::stable_sort(circuits.begin(), circuits.end());
    return relabelled_class(std::move(circuits));
}

ECCs simplify(const RawECCs& raw) { return simplify(raw, 0, raw.size()); }

ECCs simplify(const RawECCs& raw, std::size_t first, std::size_t last) {
    const RawECCs::ClassList& classes = raw.classes();
    EQ_CHECK(first <= last && last <= classes.size(), "class range out of bounds");
    // Classes are normalized in blocks on the worker pool, each into its own slot, and then sorted there:
    // the collection is the same as one thread makes it.
    ECCs out{std::vector<ECC>(last - first), raw.nqubits()};
    const std::size_t blocks = (last - first + NORMALIZE_BLOCK - 1) / NORMALIZE_BLOCK;
    parallel_for(blocks, [&](std::size_t block) {
        const std::size_t end = std::min(last, first + (block + 1) * NORMALIZE_BLOCK);
        for (std::size_t k = first + block * NORMALIZE_BLOCK; k < end; ++k) {
            out.eccs[k - first] = normalize_class(raw, classes[k].second.circuits);
        }
    });
    parallel_stable_sort(out.eccs, collection_less);
    return out;
}

ECCs eccs_from_classes(std::vector<std::vector<Circ>> classes, std::uint32_t nqubits) {
    if (nqubits > Permutation::MAX_LEN) {
        throw ValueError("a collection has at most 8 qubits, not " + std::to_string(nqubits));
    }
    const Permutation padding = Permutation::identity(nqubits);
    ECCs out{{}, nqubits};
    out.eccs.reserve(classes.size());
    for (std::size_t k = 0; k < classes.size(); ++k) {
        if (classes[k].empty()) throw ValueError("class " + std::to_string(k) + " has no circuit");
        for (Circ& c : classes[k]) {
            if (c.nqubits() > nqubits) {
                throw ValueError("class " + std::to_string(k) + " holds a circuit on " +
                                 std::to_string(c.nqubits()) + " qubits, more than the collection's " +
                                 std::to_string(nqubits) + ": " + c.display());
            }
            c = c.permut(padding);
        }
        out.eccs.push_back(relabelled_class(std::move(classes[k])));
    }
    std::stable_sort(out.eccs.begin(), out.eccs.end(), collection_less);
    return out;
}

std::optional<std::vector<Circ>> find_equivalents(const RawECCs& raw, const Evaluator& evaluator,
                                                  std::span<const Instr> instrs) {
    const FirstPair first = evaluator.first_pair(instrs);
    const CircuitECC* ecc = raw.find(first.best.hash_value());
    if (ecc == nullptr) return std::nullopt;
    const Permutation front_inverse = first.front.inverse();
    const Permutation back_inverse = first.back.inverse();
    std::vector<Circ> out;
    for (const StoredCircuit& s : ecc->circuits) {
        out.push_back(materialize(
            raw, StoredCircuit{s.front.compose(front_inverse), s.node, back_inverse.compose(s.back)}));
    }
    return out;
}

}  // namespace eqvora
