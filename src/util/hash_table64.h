#pragma once
/// A map from keys to values addressed by the key's stable 64-bit fingerprint. Probe position and
/// tag come from the stored fingerprint itself (it is already well mixed, so it is never hashed again);
/// keys are kept beside values so that two keys sharing a fingerprint are detected, not merged.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "util/failure.h"

namespace eqvora {

/// Key must offer `std::uint64_t hash_value() const` and `operator==`.
template <class Key, class Value>
class HashTable64 {
   public:
    struct Entry {
        std::uint64_t fingerprint;
        Key key;
        Value value;
    };

    /// Inserts or replaces the entry of `key`; returns the fingerprint and the previous value. A different
    /// key with the same fingerprint is a collision and leaves the table unchanged.
    std::pair<std::uint64_t, std::optional<Value>> insert(Key key, Value value) {
        const std::uint64_t fp = key.hash_value();
        const std::size_t slot = find_slot(fp);
        if (slots_[slot] != EMPTY) {
            Entry& e = entries_[slots_[slot]];
            EQ_CHECK(e.key == key, "Hash collision detected in HashTable64");
            std::optional<Value> previous(std::move(e.value));
            e.key = std::move(key);
            e.value = std::move(value);
            return {fp, std::move(previous)};
        }
        add(slot, Entry{fp, std::move(key), std::move(value)});
        return {fp, std::nullopt};
    }

    /// The entry with this fingerprint, created with a default value when absent. An existing entry is
    /// returned as it stands: its key is not compared with `key`.
    Entry& entry(std::uint64_t fingerprint, const Key& key) {
        const std::size_t slot = find_slot(fingerprint);
        if (slots_[slot] != EMPTY) return entries_[slots_[slot]];
        return add(slot, Entry{fingerprint, key, Value{}});
    }

    /// The entry with this fingerprint, or null.
    Entry* address(std::uint64_t fingerprint) {
        if (slots_.empty()) return nullptr;
        const std::size_t slot = find_slot(fingerprint);
        return slots_[slot] == EMPTY ? nullptr : &entries_[slots_[slot]];
    }
    const Entry* address(std::uint64_t fingerprint) const {
        return const_cast<HashTable64*>(this)->address(fingerprint);
    }

    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

   private:
    static constexpr std::uint32_t EMPTY = 0xFFFFFFFFu;

    std::size_t find_slot(std::uint64_t fp) {
        if (slots_.empty()) slots_.assign(16, EMPTY);
        const std::size_t mask = slots_.size() - 1;
        // Linear probing from the fingerprint's low bits; the stored fingerprint is the tag.
        for (std::size_t slot = fp & mask;; slot = (slot + 1) & mask) {
            if (slots_[slot] == EMPTY || entries_[slots_[slot]].fingerprint == fp) return slot;
        }
    }

    Entry& add(std::size_t slot, Entry entry) {
        entries_.push_back(std::move(entry));
        slots_[slot] = static_cast<std::uint32_t>(entries_.size() - 1);
        if (entries_.size() * 4 > slots_.size() * 3) grow();
        return entries_.back();
    }

    void grow() {
        std::vector<std::uint32_t> old(slots_.size() * 2, EMPTY);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (std::uint32_t index = 0; index < entries_.size(); ++index) {
            std::size_t slot = entries_[index].fingerprint & mask;
            while (slots_[slot] != EMPTY) slot = (slot + 1) & mask;
            slots_[slot] = index;
        }
    }

    std::vector<std::uint32_t> slots_;
    std::vector<Entry> entries_;
};

}  // namespace eqvora
