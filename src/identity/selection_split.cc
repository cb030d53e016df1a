// The cut of an identity into a selected block A and the rest B. The selected instructions are moved out
// of the ring one by one, from the front and then from the back; every step (an exchange of two
// instructions on disjoint qubits, or a rotation of a block that shares no qubit with what was already
// taken out) keeps "taken out, then the ring" equal to the identity.

#include <algorithm>
#include <bitset>

#include "identity/instr_ops.h"
#include "identity/selection.h"
#include "util/failure.h"

namespace eqvora {

namespace {

/// The ring being cut: its instructions with a selection flag each, and its trailing permutation.
class Ring {
   public:
    Ring(const Circ& circ, SmallVec<std::uint8_t, 32> flags)
        : instrs_(circ.instrs()), flags_(std::move(flags)), perm_(circ.perm()) {}

    std::size_t len() const { return instrs_.size(); }
    Instr operator[](std::size_t i) const { return instrs_[i]; }
    Permutation perm() const { return perm_; }
    bool any_selected() const { return std::find(flags_.begin(), flags_.end(), 1) != flags_.end(); }
    std::size_t first_selected() const {
        return static_cast<std::size_t>(std::find(flags_.begin(), flags_.end(), 1) - flags_.begin());
    }
    std::size_t last_selected() const {
        std::size_t k = len();
        while (flags_[k - 1] == 0) --k;
        return k - 1;
    }

    /// Exchanges instructions i and i + 1 with their flags.
    void exchange(std::size_t i) {
        std::swap(instrs_[i], instrs_[i + 1]);
        std::swap(flags_[i], flags_[i + 1]);
    }
    Instr take_first() {
        const Instr first = instrs_[0];
        instrs_.erase(0);
        flags_.erase(0);
        return first;
    }
    Instr take_last() {
        const Instr last = instrs_[len() - 1];
        instrs_.pop_back();
        flags_.pop_back();
        return last;
    }
    /// Circ::rotate(n) with the flags moved along.
    void rotate(std::int64_t n) {
        InstrVec rotated;
        rotate_into(instrs_, perm_, n, rotated);
        instrs_ = std::move(rotated);
        const auto k = static_cast<std::size_t>(n < 0 ? -n : n);
        if (n >= 0) {
            std::rotate(flags_.begin(), flags_.begin() + k, flags_.end());
        } else {
            std::rotate(flags_.begin(), flags_.end() - k, flags_.end());
        }
    }
    Circ circ() && { return Circ(std::move(instrs_), perm_); }

   private:
    InstrVec instrs_;
    SmallVec<std::uint8_t, 32> flags_;
    Permutation perm_;
};

/// The block taken out so far: instructions added at its back (front phase) or its front (back phase).
class Block {
   public:
    void push_back(Instr instr) {
        back_.push_back(instr);
        add_qubits(instr);
    }
    void push_front(Instr instr) {
        front_reversed_.push_back(instr);
        add_qubits(instr);
    }
    bool shares_qubit(Instr instr) const {
        return (instr.q0 != NO_QUBIT && qubits_.test(instr.q0)) ||
               (instr.q1 != NO_QUBIT && qubits_.test(instr.q1));
    }
    InstrVec instrs() const {
        InstrVec out;
        out.reserve(front_reversed_.size() + back_.size());
        for (auto it = front_reversed_.end(); it != front_reversed_.begin();) out.push_back(*--it);
        out.append(back_);
        return out;
    }

   private:
    void add_qubits(Instr instr) {
        if (instr.q0 != NO_QUBIT) qubits_.set(instr.q0);
        if (instr.q1 != NO_QUBIT) qubits_.set(instr.q1);
    }

    InstrVec front_reversed_;
    InstrVec back_;
    std::bitset<256> qubits_;
};

}  // namespace

std::optional<std::pair<Circ, Circ>> split_selection(const IdentityCirc& identity,
                                                     std::span<const std::uint8_t> positions) {
    const std::size_t len = identity.len();
    SmallVec<std::uint8_t, 32> flags;
    flags.resize(len);
    for (std::uint8_t p : positions) at(flags, p) = 1;
    const auto first = std::find(flags.begin(), flags.end(), 1);
    if (first == flags.end()) return std::nullopt;
    const auto start = static_cast<std::int64_t>(first - flags.begin());
    std::rotate(flags.begin(), first, flags.end());
    Ring ring(identity.inner().rotate(start), std::move(flags));
    Block block;

    // Front phase: bring the first selected instruction to the front of the ring and take it out.
    while (ring.any_selected()) {
        const std::size_t j = ring.first_selected();
        if (j == 0) {
            block.push_back(ring.take_first());
        } else if (!ring[j - 1].shares_qubit(ring[j])) {
            ring.exchange(j - 1);
        } else {
            bool blocked = false;
            for (std::size_t i = 0; i < j && !blocked; ++i) blocked = block.shares_qubit(ring[i]);
            if (blocked) break;
            ring.rotate(static_cast<std::int64_t>(j));
        }
    }
    // Back phase: bring the last selected instruction to the back of the ring and take it out, relabelled
    // through the permutation it crosses.
    while (ring.any_selected()) {
        const std::size_t k = ring.last_selected();
        if (k == ring.len() - 1) {
            block.push_front(ring.take_last().apply_permutation(ring.perm()));
        } else if (!ring[k].shares_qubit(ring[k + 1])) {
            ring.exchange(k);
        } else {
            for (std::size_t i = k + 1; i < ring.len(); ++i) {
                if (block.shares_qubit(ring[i].apply_permutation(ring.perm()))) return std::nullopt;
            }
            ring.rotate(-static_cast<std::int64_t>(ring.len() - 1 - k));
        }
    }
    Circ a(block.instrs(), Permutation::identity(identity.nqubits()));
    return std::pair<Circ, Circ>(std::move(a), std::move(ring).circ());
}

}  // namespace eqvora
