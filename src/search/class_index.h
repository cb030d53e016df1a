#pragma once
/// The raw map's index from a class key to the class's position in insertion order. Keys are SipHash
/// digests, already well mixed, so a key's low bits choose where linear probing starts and its high half is
/// kept in the slot beside the position: a probe reads one 8-byte slot and consults the stored key (through
/// `key_at`) only when the high halves agree. A search looks up every circuit it files, so this replaces a
/// node-based hash map whose every lookup chased a pointer and whose every class cost a heap node.

#include <cstdint>
#include <vector>

namespace eqvora {

class ClassIndex {
   public:
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

    /// The position recorded for `key`, or NONE; key_at(position) is the key stored at a position.
    template <class KeyAt>
    std::uint32_t find(std::uint64_t key, const KeyAt& key_at) const {
        if (slots_.empty()) return NONE;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = key & mask;; s = (s + 1) & mask) {
            const Slot slot = slots_[s];
            if (slot.position == NONE) return NONE;
            if (slot.high == high(key) && key_at(slot.position) == key) return slot.position;
        }
    }

    /// Records `position` for `key`, which has none yet.
    template <class KeyAt>
    void insert(std::uint64_t key, std::uint32_t position, const KeyAt& key_at) {
        if (2 * (count_ + 1) > slots_.size()) grow(key_at);
        place(key, position);
        ++count_;
    }

   private:
    struct Slot {
        std::uint32_t high;
        std::uint32_t position;
    };
    static std::uint32_t high(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }

    void place(std::uint64_t key, std::uint32_t position) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = key & mask;
        while (slots_[s].position != NONE) s = (s + 1) & mask;
        slots_[s] = Slot{high(key), position};
    }

    /// Doubles the slots (at least 16), keeping the load at most one half.
    template <class KeyAt>
    void grow(const KeyAt& key_at) {
        std::vector<Slot> old(slots_.empty() ? 16 : 2 * slots_.size(), Slot{0, NONE});
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.position != NONE) place(key_at(slot.position), slot.position);
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace eqvora
