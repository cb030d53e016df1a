#pragma once
/// An identity circuit: a `Circ` equal to the identity up to global phase, trailing permutation included.
/// It is the prover's unit of knowledge, read as a ring of instructions (the one after the last is the
/// first, reached through the trailing permutation).

#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string>

#include "identity/circ.h"

namespace eqvora {

class Rng;

/// For each qubit argument of an instruction, the ring position of its neighbour on that wire.
class WireNeighbours {
   public:
    void push_back(std::uint32_t position) { positions_[count_++] = position; }
    std::size_t size() const { return count_; }
    std::uint32_t operator[](std::size_t k) const { return positions_[k]; }
    std::span<const std::uint32_t> span() const { return {positions_.data(), count_}; }
    const std::uint32_t* begin() const { return positions_.data(); }
    const std::uint32_t* end() const { return positions_.data() + count_; }

   private:
    std::array<std::uint32_t, 2> positions_{};
    std::size_t count_ = 0;
};

class IdentityCirc {
   public:
    /// Runs `check` on the circuit, which is kept as given.
    explicit IdentityCirc(Circ circ);
    /// No check: for identities read back from their serialized form.
    static IdentityCirc unchecked(Circ circ);

    const Circ& inner() const { return circ_; }
    std::uint32_t nqubits() const { return circ_.nqubits(); }
    std::size_t len() const { return circ_.len(); }

    /// Randomized check on a fresh OS-seeded state: returns true or fails with "IdentityCirc: circuit is not
    /// identity ..." (never false).
    bool check() const;
    /// The comparison of `check` on a random state drawn from `rng`, as a verdict. An identity read from a
    /// file or from Python may act on a qubit beyond its permutation, which no identity does: false.
    bool is_identity(Rng& rng) const;
    /// The next instruction on each wire of instruction `gate_id`, around the ring.
    WireNeighbours qargs_forward(std::size_t gate_id) const;
    /// The previous instruction on each wire of instruction `gate_id`, around the ring.
    WireNeighbours qargs_backward(std::size_t gate_id) const;

    /// The circuit's stable hash, worked out once: identities are looked up in the prover's sets again and
    /// again, and the lookups run on one thread while the identities are made on all of them.
    std::uint64_t hash_value() const { return hash_; }
    /// "Identity { i1 i2 (perm) }".
    std::string display() const { return circ_.display_titled("Identity"); }
    /// "IdentityCirc(Circ { ... })".
    std::string debug() const { return "IdentityCirc(" + circ_.debug() + ")"; }

    friend bool operator==(const IdentityCirc& a, const IdentityCirc& b) { return a.circ_ == b.circ_; }
    friend std::strong_ordering operator<=>(const IdentityCirc& a, const IdentityCirc& b) {
        return a.circ_ <=> b.circ_;
    }

   private:
    explicit IdentityCirc(Circ circ, std::uint64_t hash) : circ_(std::move(circ)), hash_(hash) {}
    Circ circ_;
    std::uint64_t hash_;
};

/// Throws ValueError(`what` + "Identity { ... } is not an identity") unless `identity` passes is_identity on
/// a fresh OS-seeded state: for identities that come from outside rather than from rotate_representative.
void require_identity(const IdentityCirc& identity, const std::string& what = "");

/// The canonical form of an identity across rotations and relabellings (Circ::smallest_rotation), checked.
IdentityCirc rotate_representative(const Circ& circ);

}  // namespace eqvora
