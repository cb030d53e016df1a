#include "search/raw_eccs.h"

#include <algorithm>

#include "search/evaluator.h"
#include "util/failure.h"
#include "util/interrupt.h"

namespace eqvora {

namespace {

/// Qubits of an instruction as a bit set (qubit bytes are below 255, so 256 bits suffice; search
/// circuits use at most five).
struct QubitSet {
    std::uint64_t bits[4] = {};
    bool has(std::uint8_t q) const { return bits[q >> 6] >> (q & 63) & 1; }
    void add(std::uint8_t q) { bits[q >> 6] |= std::uint64_t{1} << (q & 63); }
};

template <class Iter>
void scan_free_instrs(Iter begin, Iter end, std::vector<Instr>& out) {
    out.clear();
    QubitSet used;
    for (Iter it = begin; it != end; ++it) {
        const Instr i = *it;
        const bool free = (i.q0 == NO_QUBIT || !used.has(i.q0)) && (i.q1 == NO_QUBIT || !used.has(i.q1));
        if (free) out.push_back(i);
        if (i.q0 != NO_QUBIT) used.add(i.q0);
        if (i.q1 != NO_QUBIT) used.add(i.q1);
    }
}

bool contains(const std::vector<Instr>& list, Instr i) {
    return std::find(list.begin(), list.end(), i) != list.end();
}

void append_new(std::vector<Instr>& list, const std::vector<Instr>& keys) {
    for (Instr k : keys) {
        if (!contains(list, k)) list.push_back(k);
    }
}

std::string instr_list(const std::vector<Instr>& list) {
    std::string s = "[";
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (k) s += ", ";
        s += list[k].display();
    }
    return s + "]";
}

}  // namespace

void front_instrs(std::span<const Instr> c, std::vector<Instr>& out) {
    scan_free_instrs(c.begin(), c.end(), out);
}
void back_instrs(std::span<const Instr> c, std::vector<Instr>& out) {
    scan_free_instrs(c.rbegin(), c.rend(), out);
}

std::string CircuitECC::debug(const NodeTree& tree) const {
    std::string s = "CircuitECC { size: " + std::to_string(size) +
                    ", front_gates: " + instr_list(front_gates) + ", back_gates: " + instr_list(back_gates) +
                    ", circuits: [";
    for (std::size_t k = 0; k < circuits.size(); ++k) {
        const StoredCircuit& c = circuits[k];
        if (k) s += ", ";
        s += "(" + c.front.display() + ", " + instr_list(tree.path(c.node)) + ", " + c.back.display() + ")";
    }
    return s + "] }";
}

RawECCs::RawECCs(const Evaluator& evaluator)
    : nqubits_(evaluator.nqubits()), tree_(std::make_shared<NodeTree>()) {
    seed(evaluator.initial_key());
}

void RawECCs::seed(std::uint64_t initial_key) {
    const Permutation id = Permutation::identity(nqubits_);
    CircuitECC empty;
    empty.circuits.push_back(StoredCircuit{id, ROOT, id});
    index_[initial_key] = static_cast<std::uint32_t>(classes_.size());
    classes_.emplace_back(initial_key, std::move(empty));
}

const CircuitECC* RawECCs::find(std::uint64_t key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &classes_[it->second].second;
}

RawECCs::FileResult RawECCs::file(std::uint64_t key, Permutation front, Permutation back, NodeId parent,
                                  std::span<const Instr> c) {
    // Scratch lists reused across filings: a search files millions of circuits.
    thread_local std::vector<Instr> front_keys, back_keys;
    front_instrs(c, front_keys);
    back_instrs(c, back_keys);
    const Permutation front_inverse = front.inverse();
    for (Instr& k : front_keys) k = k.mapped(front_inverse);
    for (Instr& k : back_keys) k = k.mapped(back);

    auto it = index_.find(key);
    if (it == index_.end()) {
        CircuitECC ecc;
        ecc.size = static_cast<std::uint32_t>(c.size());
        append_new(ecc.front_gates, front_keys);
        append_new(ecc.back_gates, back_keys);
        const NodeId node = tree_->add(c.back(), parent);
        ecc.circuits.push_back(StoredCircuit{front, node, back});
        index_.emplace(key, static_cast<std::uint32_t>(classes_.size()));
        classes_.emplace_back(key, std::move(ecc));
        return {true, node};
    }
    CircuitECC& ecc = classes_[it->second].second;
    for (Instr k : front_keys) {
        if (contains(ecc.front_gates, k)) return {false, ROOT};
    }
    for (Instr k : back_keys) {
        if (contains(ecc.back_gates, k)) return {false, ROOT};
    }
    append_new(ecc.front_gates, front_keys);
    append_new(ecc.back_gates, back_keys);
    ecc.circuits.push_back(StoredCircuit{front, tree_->add(c.back(), parent), back});
    return {false, ROOT};
}

std::optional<std::uint64_t> RawECCs::compute_next_key(const Evaluator& evaluator, std::uint64_t current_key,
                                                       Instr instr) const {
    const CircuitECC* ecc = find(current_key);
    if (ecc == nullptr) return std::nullopt;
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
        tree_->path_into(at(ecc.circuits, 0).node, c);
        const std::uint64_t k0 = evaluator.key(c);
        CircuitECC record;
        record.size = static_cast<std::uint32_t>(c.size());
        for (const StoredCircuit& stored : ecc.circuits) {
            tree_->path_into(stored.node, c);
            const FirstPair first = evaluator.first_pair(c);
            EQ_CHECK(first.best.hash_value() == k0, "Inconsistent ECC detected during evaluator switch");
            record.circuits.push_back(StoredCircuit{first.front, stored.node, first.back});
        }
        auto it = result.index_.find(k0);
        if (it == result.index_.end()) {
            result.index_.emplace(k0, static_cast<std::uint32_t>(result.classes_.size()));
            result.classes_.emplace_back(k0, std::move(record));
            continue;
        }
        CircuitECC& displaced = result.classes_[it->second].second;
        if (displaced.size != 0) {
            EQ_FAIL("Hash collision detected during evaluator switch: " + displaced.debug(*tree_) + " vs " +
                    ecc.debug(*tree_));
        }
        displaced = std::move(record);
    }
    return result;
}

}  // namespace eqvora
