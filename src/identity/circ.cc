/*
 * Builds circuits with the qubit-range check and implements the transformations that keep the
 * trailing permutation in step with the instructions: relabelling, concatenation, inversion,
 * rotation, folding swap gates into the permutation and spelling it back out through sorting
 * networks. Hashing, text forms and ordering follow. Results built through the two-argument
 * constructor are re-checked so that every used qubit stays below the permutation's length.
 * unchecked skips that check, so later calls such as remove_swaps carry their own index checks.
 */
#include "identity/circ.h"

#include <algorithm>
#include <utility>

#include "circ/gate/gates.h"
#include "identity/instr_ops.h"
#include "identity/swap_networks.h"
#include "util/failure.h"
#include "util/siphash.h"

namespace eqvora {

Circ::Circ(InstrVec instrs, Permutation perm) : instrs_(std::move(instrs)), perm_(perm) {
    const int largest = max_used_qubit(instrs_);
    EQ_CHECK(largest < static_cast<int>(perm_.len()),
             "Permutation length must be greater than the max qubit index.");
}

Circ::Circ(InstrVec instrs) : instrs_(std::move(instrs)) {
    const int largest = max_used_qubit(instrs_);
    EQ_CHECK(largest < static_cast<int>(Permutation::MAX_LEN),
             "Permutation length must be less than or equal to 8");
    // The header documents an empty permutation when no qubit is used, so largest + 1 gives length
    // 0 in that case.
    perm_ = Permutation::identity(static_cast<std::uint32_t>(largest + 1));
}

Circ Circ::unchecked(InstrVec instrs, Permutation perm) {
    Circ c;
    c.instrs_ = std::move(instrs);
    c.perm_ = perm;
    return c;
}

Instr Circ::ring_at(std::int64_t idx) const {
    const auto len = static_cast<std::int64_t>(instrs_.size());
    // Fails before the modulo, which would otherwise divide by zero.
    if (len == 0) EQ_FAIL(REMAINDER_BY_ZERO_MESSAGE);
    std::int64_t pos = idx % len;
    // C++ % keeps the dividend's sign: idx -7 with length 3 gives -1, shifted to 2, the last
    // instruction.
    if (pos < 0) pos += len;
    return instrs_[static_cast<std::size_t>(pos)];
}

Circ Circ::permut(Permutation sigma) const {
    // Both permutations are padded with fixed points to one length so that compose's equal-length
    // check holds.
    const std::uint32_t n = common_length(perm_, sigma);
    const Permutation p = perm_.extend(n);
    const Permutation s = sigma.extend(n);
    InstrVec out;
    out.reserve(instrs_.size());
    for (Instr instr : instrs_) out.push_back(instr.apply_permutation(s));
    return Circ(std::move(out), s.compose(p).compose(s.inverse()));
}

Circ operator+(const Circ& a, const Circ& b) {
    const std::uint32_t n = common_length(a.perm_, b.perm_);
    const Permutation pa = a.perm_.extend(n);
    const Permutation pb = b.perm_.extend(n);
    // b runs after a's permutation: its qubits are a's qubits relabelled by Pa.
    const Permutation pa_inverse = pa.inverse();
    InstrVec out = a.instrs_;
    out.reserve(a.instrs_.size() + b.instrs_.size());
    // Example: a on (0) and b = cx(0, 2) with (2 1 0) pad a to the identity on 3, so b is appended
    // unchanged and the permutation becomes (2 1 0).
    for (Instr instr : b.instrs_) out.push_back(instr.apply_permutation(pa_inverse));
    return Circ(std::move(out), pb.compose(pa));
}

Circ Circ::inverse() const {
    InstrVec out;
    out.reserve(instrs_.size());
    for (auto it = instrs_.end(); it != instrs_.begin();) {
        --it;
        // Walks backwards, taking each adjoint and relabelling it through perm_; with
        // perm_.inverse() as the new permutation this makes inverse().inverse() equal the
        // original.
        out.push_back(it->adjoint().apply_permutation(perm_));
    }
    return Circ(std::move(out), perm_.inverse());
}

Circ Circ::rotate(std::int64_t n) const {
    InstrVec out;
    // rotate_into does the relabelling of the moved instructions and the range check on n.
    rotate_into(instrs_, perm_, n, out);
    return Circ(std::move(out), perm_);
}

Circ Circ::remove_swaps() const {
    const std::uint32_t n = perm_.len();
    const Gate16 swap = well_known_gates().swap;
    // Most circuits hold no swap: they are kept as they are once their qubits are known to be in range.
    if (std::ranges::none_of(instrs_, [&](Instr instr) { return instr.gate == swap; }) &&
        max_used_qubit(instrs_) < static_cast<int>(n)) {
        return *this;
    }
    // relabel[q]: where the wire that entered as q currently sits after the swaps seen so far.
    std::uint32_t relabel[Permutation::MAX_LEN];
    // Only the first n slots are set; every index read later is checked against n first.
    for (std::uint32_t q = 0; q < n; ++q) relabel[q] = q;
    InstrVec out;
    out.reserve(instrs_.size());
    for (Instr instr : instrs_) {
        if (instr.gate == swap) {
            // A swap gate on one qubit fails here instead of reading q1.
            EQ_CHECK(instr.nqubits() == 2, "Index out of bounds");
            EQ_CHECK_INDEX(instr.q0, n);
            EQ_CHECK_INDEX(instr.q1, n);
            // Example: swap(0,1) then swap(1,2) turn relabel into [1,0,2], then [1,2,0]; the
            // inverse (2 0 1) becomes the new permutation.
            std::swap(relabel[instr.q0], relabel[instr.q1]);
            continue;
        }
        Instr kept = instr;
        if (kept.q0 != NO_QUBIT) {
            EQ_CHECK_INDEX(kept.q0, n);
            // After swap(0,1), h(0) reads relabel[0] = 1 and becomes h(1).
            kept.q0 = static_cast<std::uint8_t>(relabel[kept.q0]);
        }
        if (kept.q1 != NO_QUBIT) {
            EQ_CHECK_INDEX(kept.q1, n);
            kept.q1 = static_cast<std::uint8_t>(relabel[kept.q1]);
        }
        out.push_back(kept);
    }
    // relabel began as the identity and was only ever swapped, so it is a permutation; that is why
    // the unchecked packing is enough.
    const Permutation swaps = pack_permutation(relabel, n);
    return Circ(std::move(out), perm_.compose(swaps.inverse()));
}

InstrVec Circ::instrs_with_swaps() const {
    const std::uint32_t n = perm_.len();
    std::uint32_t work[Permutation::MAX_LEN];
    for (std::uint32_t i = 0; i < n; ++i) work[i] = perm_[i];
    const Gate16 swap = well_known_gates().swap;
    InstrVec out = instrs_;
    // Each comparator that finds its pair out of order swaps the working copy and emits the
    // matching swap gate. remove_swaps on the result gives back the original circuit.
    for (Comparator c : SWAP_NETWORKS[n]) {
        if (work[c.j] < work[c.i]) {
            std::swap(work[c.i], work[c.j]);
            out.push_back(Instr{swap, c.i, c.j});
        }
    }
    return out;
}

Circ Circ::shrink_perm() const {
    const Permutation shrunk = eqvora::shrunk_perm(max_used_qubit(instrs_), perm_);
    // When nothing is cut, the circuit is returned as is; otherwise the checked constructor
    // confirms that used qubits still fit.
    return shrunk == perm_ ? *this : Circ(instrs_, shrunk);
}

Circ Circ::sort_commuting() const {
    InstrVec sorted = instrs_;
    sort_commuting_in_place(sorted.span());
    return Circ(std::move(sorted), perm_);
}

std::uint64_t Circ::hash_value() const {
    SipHasher13 h;
    // The count goes first, and each instruction and the raw permutation word follow; the byte
    // layout is fixed by the hash test.
    h.write_u32(static_cast<std::uint32_t>(instrs_.size()));
    for (Instr instr : instrs_) hash_instr(h, instr);
    h.write_u32(perm_.raw());
    return h.finish();
}

std::string Circ::display_titled(std::string_view title) const {
    std::string s(title);
    s += " { ";
    for (Instr instr : instrs_) s += instr.display() + " ";
    return s + perm_.display() + " }";
}

std::string Circ::debug() const {
    std::string s = "Circ { instrs: [";
    for (std::size_t i = 0; i < instrs_.size(); ++i) {
        if (i != 0) s += ", ";
        s += instrs_[i].display();
    }
    return s + "], perm: " + perm_.display() + " }";
}

std::strong_ordering operator<=>(const Circ& a, const Circ& b) {
    // Instruction count decides first, so a shorter circuit sorts before any longer one.
    if (auto c = a.instrs_.size() <=> b.instrs_.size(); c != 0) return c;
    if (auto c = a.instrs_ <=> b.instrs_; c != 0) return c;
    return a.perm_ <=> b.perm_;
}

}  // namespace eqvora
