// The cut of an identity into a selected block A and the rest B. The selected instructions are moved out
// of the ring one by one, from the front and then from the back; every step (an exchange of two
// instructions on disjoint qubits, or a rotation of a block that shares no qubit with what was already
// taken out) keeps "taken out, then the ring" equal to the identity. The prover cuts millions of blocks, so
// the ring is a circular buffer with its selection flags in one word, and nothing is allocated.

#include <array>
#include <bit>

#include "identity/selection.h"
#include "util/failure.h"

namespace eqvora {

namespace {

/// Rings longer than this are not cut (the prover's selections stop at 19 instructions).
constexpr std::size_t MAX_RING = 32;

/// Room for N instructions, left uninitialized (an Instr's default members would cost a fill per cut).
template <std::size_t N>
class InstrSlots {
   public:
    Instr get(std::size_t i) const { return std::bit_cast<Instr>(words_[i]); }
    void set(std::size_t i, Instr instr) { words_[i] = std::bit_cast<std::uint32_t>(instr); }

   private:
    std::array<std::uint32_t, N> words_;
};

/// The ring being cut: its instructions in a circular buffer twice its largest length (a rotation writes
/// the moved instructions past one end before the start moves), a selection flag per instruction as a bit
/// of one word (bit i for ring position i), and its trailing permutation.
class Ring {
   public:
    Ring(std::span<const Instr> instrs, std::uint64_t flags, Permutation perm)
        : len_(instrs.size()), flags_(flags), perm_(perm), inverse_(perm.inverse()) {
        for (std::size_t i = 0; i < len_; ++i) set(i, instrs[i]);
    }

    std::size_t len() const { return len_; }
    Instr operator[](std::size_t i) const { return buffer_.get((head_ + i) % BUFFER); }
    Permutation perm() const { return perm_; }
    bool any_selected() const { return flags_ != 0; }
    std::size_t first_selected() const { return static_cast<std::size_t>(std::countr_zero(flags_)); }
    std::size_t last_selected() const { return static_cast<std::size_t>(63 - std::countl_zero(flags_)); }

    /// Exchanges instructions i and i + 1 with their flags.
    void exchange(std::size_t i) {
        const Instr first = (*this)[i];
        set(i, (*this)[i + 1]);
        set(i + 1, first);
        const std::uint64_t pair = flags_ >> i & 3;
        if (pair == 1 || pair == 2) flags_ ^= std::uint64_t{3} << i;
    }
    Instr take_first() {
        const Instr first = (*this)[0];
        head_ = (head_ + 1) % BUFFER;
        --len_;
        flags_ >>= 1;
        return first;
    }
    Instr take_last() {
        --len_;
        flags_ &= ~(std::uint64_t{1} << len_);
        return (*this)[len_];
    }
    /// Moves the first n instructions to the end, relabelled through P⁻¹ (Circ::rotate(n)).
    void rotate_forward(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) set(len_ + i, (*this)[i].apply_permutation(inverse_));
        head_ = (head_ + n) % BUFFER;
        flags_ = flags_ >> n | (flags_ & low_bits(n)) << (len_ - n);
    }
    /// Moves the last n instructions to the front, relabelled through P (Circ::rotate(-n)).
    void rotate_backward(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            buffer_.set((head_ + BUFFER - 1 - i) % BUFFER, (*this)[len_ - 1 - i].apply_permutation(perm_));
        }
        head_ = (head_ + BUFFER - n) % BUFFER;
        flags_ = (flags_ << n | flags_ >> (len_ - n)) & low_bits(len_);
    }
    Circ circ() const {
        InstrVec instrs;
        instrs.resize(len_);
        for (std::size_t i = 0; i < len_; ++i) instrs[i] = (*this)[i];
        return Circ(std::move(instrs), perm_);
    }

   private:
    static constexpr std::size_t BUFFER = 2 * MAX_RING;

    static std::uint64_t low_bits(std::size_t n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }
    void set(std::size_t i, Instr instr) { buffer_.set((head_ + i) % BUFFER, instr); }

    InstrSlots<BUFFER> buffer_;
    std::size_t head_ = 0;
    std::size_t len_;
    std::uint64_t flags_;
    Permutation perm_;
    Permutation inverse_;
};

/// The block taken out so far: instructions added at its back (front phase) or its front (back phase).
class Block {
   public:
    void push_back(Instr instr) {
        instrs_.set(back_++, instr);
        add_qubits(instr);
    }
    void push_front(Instr instr) {
        instrs_.set(--front_, instr);
        add_qubits(instr);
    }
    bool shares_qubit(Instr instr) const {
        return (instr.q0 != NO_QUBIT && has(instr.q0)) || (instr.q1 != NO_QUBIT && has(instr.q1));
    }
    InstrVec instrs() const {
        InstrVec out;
        out.resize(back_ - front_);
        for (std::size_t i = front_; i < back_; ++i) out[i - front_] = instrs_.get(i);
        return out;
    }

   private:
    bool has(std::uint8_t q) const { return (qubits_[q / 64] >> (q % 64) & 1) != 0; }
    void add_qubits(Instr instr) {
        if (instr.q0 != NO_QUBIT) qubits_[instr.q0 / 64] |= std::uint64_t{1} << (instr.q0 % 64);
        if (instr.q1 != NO_QUBIT) qubits_[instr.q1 / 64] |= std::uint64_t{1} << (instr.q1 % 64);
    }

    InstrSlots<2 * MAX_RING> instrs_;
    std::size_t front_ = MAX_RING;
    std::size_t back_ = MAX_RING;
    std::array<std::uint64_t, 4> qubits_{};
};

}  // namespace

std::optional<std::pair<Circ, Circ>> split_selection(const IdentityCirc& identity,
                                                     std::span<const std::uint8_t> positions) {
    const std::size_t len = identity.len();
    std::uint64_t selected = 0;
    for (const std::uint8_t p : positions) {
        EQ_CHECK_INDEX(p, len);
        selected |= std::uint64_t{1} << p;
    }
    if (selected == 0) return std::nullopt;
    EQ_CHECK(len <= MAX_RING, "selections are cut from identities of at most 32 instructions");
    // Rotate the ring so that it starts at the first selected instruction.
    const auto start = static_cast<std::size_t>(std::countr_zero(selected));
    Ring ring(identity.inner().instrs(), selected, identity.inner().perm());
    ring.rotate_forward(start);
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
            ring.rotate_forward(j);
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
            ring.rotate_backward(ring.len() - 1 - k);
        }
    }
    Circ a(block.instrs(), Permutation::identity(identity.nqubits()));
    return std::pair<Circ, Circ>(std::move(a), ring.circ());
}

}  // namespace eqvora
