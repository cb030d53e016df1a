#pragma once
/// A set of 64-bit values in one open-addressing array probed linearly: a membership test is one or two
/// reads of a contiguous table, for hot tests against a few thousand values that should stay in cache.

#include <cstdint>
#include <vector>

namespace eqvora {

class FlatSet64 {
   public:
    bool contains(std::uint64_t value) const {
        if (value == EMPTY) return has_empty_value_;
        if (slots_.empty()) return false;
        for (std::size_t i = slot_of(value);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == value) return true;
            if (slots_[i] == EMPTY) return false;
        }
    }

    void insert(std::uint64_t value) {
        if (value == EMPTY) {
            has_empty_value_ = true;
            return;
        }
        if (contains(value)) return;
        if (2 * (size_ + 1) > slots_.size()) grow();
        place(value);
        ++size_;
    }

   private:
    static constexpr std::uint64_t EMPTY = 0;

    std::size_t slot_of(std::uint64_t value) const {
        return static_cast<std::size_t>((value * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }
    void place(std::uint64_t value) {
        std::size_t i = slot_of(value);
        while (slots_[i] != EMPTY) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = value;
    }
    void grow() {
        std::vector<std::uint64_t> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : 2 * old.size(), EMPTY);
        for (const std::uint64_t value : old) {
            if (value != EMPTY) place(value);
        }
    }

    std::vector<std::uint64_t> slots_;  // empty, or a power of two at most half full
    std::size_t size_ = 0;
    bool has_empty_value_ = false;
};

}  // namespace eqvora
