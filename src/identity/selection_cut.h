#pragma once
/// The cut of an identity into a selected block A and the rest B, kept in its working buffers: the prover
/// looks at most of the blocks it cuts out only to drop them, so it builds circuits for the few it keeps.
/// split_selection (selection.h) is the same cut returned as circuits.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "identity/circ.h"
#include "identity/identity_circ.h"

namespace eqvora {

class SelectionCut {
   public:
    /// Rings longer than this are not cut (the prover's selections stop at 19 instructions).
    static constexpr std::size_t MAX_RING = 32;

    /// Cuts the selected positions out of `identity`: false when nothing is selected or the block cannot be
    /// cut out. A position not below the identity's length fails (index out of range).
    bool cut(const IdentityCirc& identity, std::span<const std::uint8_t> positions);
    /// The same with the positions as the bits of `selected`; a bit not below the identity's length fails.
    bool cut(const IdentityCirc& identity, std::uint64_t selected);

    /// A's instructions, after a successful cut.
    std::span<const Instr> block() const { return block_.instrs(); }
    /// A, on the identity permutation of the identity's qubits.
    Circ block_circ() const { return Circ(InstrVec(block()), Permutation::identity(nqubits_)); }
    /// B, the rest of the ring with the identity's trailing permutation.
    Circ rest_circ() const { return ring_.circ(); }

   private:
    /// Room for N instructions, left uninitialized (an Instr's default members would cost a fill per cut).
    template <std::size_t N>
    class InstrSlots {
       public:
        Instr get(std::size_t i) const { return items()[i]; }
        void set(std::size_t i, Instr instr) { items()[i] = instr; }
        std::span<const Instr> span() const { return {items(), N}; }

       private:
        Instr* items() { return std::launder(reinterpret_cast<Instr*>(bytes_)); }
        const Instr* items() const { return std::launder(reinterpret_cast<const Instr*>(bytes_)); }
        alignas(Instr) std::byte bytes_[N * sizeof(Instr)];
    };

    /// The ring being cut: its instructions in a circular buffer twice its largest length (a rotation writes
    /// the moved instructions past one end before the start moves), a selection flag per instruction as a bit
    /// of one word (bit i for ring position i), and its trailing permutation.
    class Ring {
       public:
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
                buffer_.set((head_ + BUFFER - 1 - i) % BUFFER,
                            (*this)[len_ - 1 - i].apply_permutation(perm_));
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
        /// Starts the ring over as `instrs` rotated by `start` (Circ::rotate(start): the first `start`
        /// instructions moved to the end through P⁻¹), with flags (bit i for position i of `instrs`) and
        /// permutation.
        void reset(std::span<const Instr> instrs, std::size_t start, std::uint64_t flags, Permutation perm) {
            head_ = 0;
            len_ = instrs.size();
            perm_ = perm;
            inverse_ = perm.inverse();
            for (std::size_t i = start; i < len_; ++i) set(i - start, instrs[i]);
            for (std::size_t i = 0; i < start; ++i) {
                set(len_ - start + i, instrs[i].apply_permutation(inverse_));
            }
            flags_ = flags >> start | (flags & low_bits(start)) << (len_ - start);
        }

       private:
        static constexpr std::size_t BUFFER = 2 * MAX_RING;

        static std::uint64_t low_bits(std::size_t n) {
            return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        }
        void set(std::size_t i, Instr instr) { buffer_.set((head_ + i) % BUFFER, instr); }

        InstrSlots<BUFFER> buffer_;
        std::size_t head_ = 0;
        std::size_t len_ = 0;
        std::uint64_t flags_ = 0;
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
        std::span<const Instr> instrs() const { return instrs_.span().subspan(front_, back_ - front_); }
        void clear() {
            front_ = back_ = MAX_RING;
            qubits_ = {};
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

    Ring ring_;
    Block block_;
    std::uint32_t nqubits_ = 0;
};

}  // namespace eqvora
