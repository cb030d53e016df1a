#pragma once
/// A circuit over at most eight qubits: instructions followed by a trailing qubit permutation that absorbs
/// swaps and relabellings, with the transformations and the canonical form identities and the prover use.

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "circ/instr.h"
#include "groups/permutation.h"
#include "util/small_vec.h"

namespace eqvora {

/// Instruction lists: circuits of up to 24 instructions stay inline.
using InstrVec = SmallVec<Instr, 24>;

class Circ {
   public:
    /// The empty circuit on no qubits.
    Circ() = default;
    /// Fails unless every qubit used by `instrs` is below the length of `perm`.
    Circ(InstrVec instrs, Permutation perm);
    /// The trailing permutation is the identity on qubits 0..(largest used qubit), empty when none is used.
    explicit Circ(InstrVec instrs);
    /// No check at all: serialized identities are read back as they were written.
    static Circ unchecked(InstrVec instrs, Permutation perm);

    std::span<const Instr> instrs() const { return instrs_; }
    Permutation perm() const { return perm_; }
    std::uint32_t nqubits() const { return perm_.len(); }
    std::size_t len() const { return instrs_.size(); }
    bool is_empty() const { return instrs_.empty(); }
    /// The instruction at `idx` modulo the length (also for negative `idx`); fails on an empty circuit.
    Instr ring_at(std::int64_t idx) const;

    /// Relabels qubit q as sigma[q]; the trailing permutation becomes sigma∘P∘sigma⁻¹.
    Circ permut(Permutation sigma) const;
    friend Circ operator+(const Circ& a, const Circ& b);
    Circ inverse() const;
    /// Moves the first n instructions to the end (n > 0) or the last -n to the front (n < 0), relabelling
    /// the moved ones through the trailing permutation; |n| above the length fails.
    Circ rotate(std::int64_t n) const;
    /// Drops swap gates into the trailing permutation.
    Circ remove_swaps() const;
    /// The instructions followed by the swap gates that spell out the trailing permutation.
    InstrVec instrs_with_swaps() const;
    /// Cuts the trailing permutation to the qubits in use.
    Circ shrink_perm() const;
    /// Insertion sort in which an instruction passes only neighbours sharing no qubit with it.
    Circ sort_commuting() const;
    /// The smallest relabelling, commuting order and shrunk permutation of the swap-free circuit.
    Circ representative() const;
    /// The representative with the relabelling that produced it (the smallest one among ties).
    std::pair<Circ, Permutation> representative_with_perm() const;
    /// The smallest relabelled rotation that starts on qubit 0: the canonical form of an identity, not yet
    /// checked to be one (rotate_representative in identity_circ.h checks it).
    Circ smallest_rotation() const;

    /// SipHash-1-3 over the count, each instruction and the packed permutation.
    std::uint64_t hash_value() const;
    /// "Circuit { i1 i2 (perm) }".
    std::string display() const { return display_titled("Circuit"); }
    std::string display_titled(std::string_view title) const;
    /// "Circ { instrs: [i1, i2], perm: (perm) }".
    std::string debug() const;

    friend bool operator==(const Circ& a, const Circ& b) = default;
    /// Instruction count, then the instructions in order, then the packed permutation.
    friend std::strong_ordering operator<=>(const Circ& a, const Circ& b);

   private:
    InstrVec instrs_;
    Permutation perm_;
};

}  // namespace eqvora
