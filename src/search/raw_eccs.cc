/*
 * Stores the raw classes of a search: each is keyed by a 64-bit fingerprint and kept in insertion
 * order in a chunked list, with a hash index mapping keys to list positions. Circuits are nodes of
 * a shared prefix tree, each stored with the front and back permutations it was filed under. Each
 * class records the relabelled front and back end instructions of its circuits as gate keys. A
 * later circuit matching either set of gate keys is dropped rather than stored. CircuitEnds
 * computes those end instructions incrementally. switch_evaluator rebuilds the whole map under
 * another evaluator's keys over the same tree.
 */
#include "search/raw_eccs.h"

#include <algorithm>

#include "search/evaluator.h"
#include "util/failure.h"
#include "util/interrupt.h"
#include "util/str_cat.h"

namespace eqvora {

namespace {

bool contains(std::span<const Instr> list, Instr i) { return std::find(list.begin(), list.end(), i) != list.end(); }

std::string instr_list(std::span<const Instr> list) {
    std::string s = "[";
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (k) s += ", ";
        s += list[k].display();
    }
    return s + "]";
}

}  // namespace

// Front gates occupy the first front_count slots of gate_keys, and back gates follow them.
// Example: with [h0, t0] and front_count 1, adding h1 appends it to give [h0, t0, h1], and the
// rotate turns that into [h0, h1, t0].
void CircuitECC::add_front_gate(Instr key) {
    if (contains(front_gates(), key)) return;
    gate_keys.push_back(key);
    // Into place before the back gates, if there are any.
    if (gate_keys.size() > front_count + 1u) {
        std::rotate(gate_keys.begin() + front_count, gate_keys.end() - 1, gate_keys.end());
    }
    ++front_count;
}

// Back gates are appended at the end, and only duplicates among back gates are skipped. A key may
// therefore appear in both lists.
void CircuitECC::add_back_gate(Instr key) {
    if (!contains(back_gates(), key)) gate_keys.push_back(key);
}

std::string CircuitECC::debug(const NodeTree& tree) const {
    std::string s = "CircuitECC { size: " + std::to_string(size) + ", front_gates: " + instr_list(front_gates()) +
                    ", back_gates: " + instr_list(back_gates()) + ", circuits: [";
    for (std::size_t k = 0; k < circuits.size(); ++k) {
        const StoredCircuit& c = circuits[k];
        if (k) s += ", ";
        s += str_cat("(", c.front.display(), ", ", instr_list(tree.path(c.node)), ", ", c.back.display(), ")");
    }
    return s + "] }";
}

// Folds extended over the circuit starting from empty ends, so a whole scan and one-by-one
// extension give the same lists.
CircuitEnds CircuitEnds::of(std::span<const Instr> c) {
    CircuitEnds ends;
    for (Instr i : c) ends = ends.extended(i);
    return ends;
}

CircuitEnds CircuitEnds::extended(Instr instr) const {
    // A new instruction is a front instruction when it touches no used qubit; it is always the first back
    // instruction, and the old back instructions stay back instructions when it does not touch them.
    CircuitEnds ends;
    ends.front_ = front_;
    // The used set is checked before the new instruction's qubits are added. QubitSet::has ignores
    // NO_QUBIT, so an instruction without qubits always joins the front.
    if (!used_.has_any(instr)) ends.front_.push_back(instr);
    ends.back_.push_back(instr);
    for (Instr i : back_) {
        if (!i.shares_qubit(instr)) ends.back_.push_back(i);
    }
    ends.used_ = used_;
    ends.used_.add(instr.q0);
    ends.used_.add(instr.q1);
    return ends;
}

RawECCs::RawECCs(const Evaluator& evaluator)
    : nqubits_(evaluator.nqubits()), tree_(std::make_shared<NodeTree>()) {
    seed(evaluator.initial_key());
}

// The seed class's founder is the empty circuit at ROOT, with identity permutations and size 0.
void RawECCs::seed(std::uint64_t initial_key) {
    const Permutation id = Permutation::identity(nqubits_);
    CircuitECC empty;
    empty.circuits.push_back(StoredCircuit{id, ROOT, id});
    add_class(initial_key, std::move(empty));
}

std::uint32_t RawECCs::position_of(std::uint64_t key) const {
    // The index stores only positions and reads each candidate's key back from classes_ through
    // the lambda.
    return index_.find(key, [&](std::uint32_t position) { return classes_[position].first; });
}

void RawECCs::add_class(std::uint64_t key, CircuitECC ecc) {
    // Keeps every real position below NONE, so find results never collide with the not-found
    // sentinel.
    EQ_CHECK(classes_.size() < ClassIndex::NONE, "Too many classes for one map");
    // Inserted under the position emplace_back is about to fill, which is the current size.
    index_.insert(key, static_cast<std::uint32_t>(classes_.size()),
                  [&](std::uint32_t position) { return classes_[position].first; });
    classes_.emplace_back(key, std::move(ecc));
}

const CircuitECC* RawECCs::find(std::uint64_t key) const {
    const std::uint32_t position = position_of(key);
    return position == ClassIndex::NONE ? nullptr : &classes_[position].second;
}

// The first circuit under a new key founds the class and returns its new node. Otherwise the call
// always returns {false, ROOT}, whether the circuit is dropped or retained.
RawECCs::FileResult RawECCs::file(std::uint64_t key, Permutation front, Permutation back, NodeId parent,
                                  std::span<const Instr> c, const CircuitEnds& ends) {
    // Gate keys are relabelled as they are needed: most filings are dropped on their first front key.
    const Permutation front_inverse = front.inverse();
    const std::uint32_t position = position_of(key);
    if (position == ClassIndex::NONE) {
        CircuitECC ecc;
        ecc.size = static_cast<std::uint32_t>(c.size());
        for (Instr i : ends.front()) ecc.add_front_gate(i.mapped(front_inverse));
        for (Instr i : ends.back()) ecc.add_back_gate(i.mapped(back));
        const NodeId node = tree_->add(c.back(), parent);
        ecc.circuits.push_back(StoredCircuit{front, node, back});
        add_class(key, std::move(ecc));
        return {true, node};
    }
    CircuitECC& ecc = classes_[position].second;
    // Rejection is checked over all ends before anything is added, so a dropped circuit leaves the
    // class's keys and the node tree unchanged.
    for (Instr i : ends.front()) {
        if (contains(ecc.front_gates(), i.mapped(front_inverse))) return {false, ROOT};
    }
    for (Instr i : ends.back()) {
        if (contains(ecc.back_gates(), i.mapped(back))) return {false, ROOT};
    }
    for (Instr i : ends.front()) ecc.add_front_gate(i.mapped(front_inverse));
    for (Instr i : ends.back()) ecc.add_back_gate(i.mapped(back));
    ecc.circuits.push_back(StoredCircuit{front, tree_->add(c.back(), parent), back});
    return {false, ROOT};
}

std::optional<std::uint64_t> RawECCs::compute_next_key(const Evaluator& evaluator, std::uint64_t current_key,
                                                       Instr instr) const {
    const CircuitECC* ecc = find(current_key);
    if (ecc == nullptr) return std::nullopt;
    // The next key comes from the class founder's circuit plus instr. It is returned only if a
    // class already exists under it.
    std::vector<Instr> c = tree_->path(at(ecc->circuits, 0).node);
    c.push_back(instr);
    const std::uint64_t key = evaluator.key(c);
    if (find(key) == nullptr) return std::nullopt;
    return key;
}

RawECCs RawECCs::switch_evaluator(const Evaluator& evaluator) const {
    RawECCs result(evaluator.nqubits(), tree_);
    result.seed(evaluator.initial_key());
    std::vector<Instr> c;
    for (const auto& [old_key, ecc] : classes_) {
        check_interrupt();
        // path_into refills c for each circuit. k0, taken from the founder, becomes the class's
        // key under the new evaluator.
        tree_->path_into(at(ecc.circuits, 0).node, c);
        const std::uint64_t k0 = evaluator.key(c);
        // The rebuilt record carries size and circuits but no gate keys.
        CircuitECC record;
        record.size = static_cast<std::uint32_t>(c.size());
        for (const StoredCircuit& stored : ecc.circuits) {
            tree_->path_into(stored.node, c);
            const FirstPair first = evaluator.first_pair(c);
            // Every stored circuit must reach the founder's key, with fresh front and back
            // permutations from first_pair.
            EQ_CHECK(first.best.hash_value() == k0, "Inconsistent ECC detected during evaluator switch");
            record.circuits.push_back(StoredCircuit{first.front, stored.node, first.back});
        }
        const std::uint32_t position = result.position_of(k0);
        if (position == ClassIndex::NONE) {
            result.add_class(k0, std::move(record));
            continue;
        }
        CircuitECC& displaced = result.classes_[position].second;
        // Only a class whose founder has size 0, as the seed class made above does, may be
        // overwritten. Any other existing class at k0 means two old classes map to one new key.
        if (displaced.size != 0) {
            EQ_FAIL("Hash collision detected during evaluator switch: " + displaced.debug(*tree_) + " vs " +
                    ecc.debug(*tree_));
        }
        displaced = std::move(record);
    }
    return result;
}

}  // namespace eqvora
