#include "prover/rule_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

#include "prover/wire_signature.h"

namespace eqvora {

RuleTable::Rule::Rule(std::vector<Circ> replacements)
    : replacements_(std::move(replacements)), identities_(new CachedIdentity[replacements_.size()]) {}

const IdentityCirc& RuleTable::Rule::identity(std::size_t k, const Circ& key) const {
    CachedIdentity& cached = identities_[k];
    std::call_once(cached.once,
                   [&] { cached.identity = rotate_representative(replacements_[k] + key.inverse()); });
    return *cached.identity;
}

/// The remembered lookups, in shards with a lock each so that the worker threads seldom wait for one
/// another; each shard is an open-addressing table probed linearly. Blocks are keyed by their instructions
/// and permutation; a block too long for the key is looked up afresh each time (no rule key is that long
/// in practice). A shard that fills up is emptied, which bounds the memory on long searches at the price
/// of looking some blocks up again.
class RuleTable::MatchMemo {
   public:
    static constexpr std::size_t MAX_BLOCK_LEN = 12;

    static bool fits(const Circ& block) { return block.len() <= MAX_BLOCK_LEN; }

    template <class Compute>
    Match find_or_compute(const Circ& block, const Compute& compute) {
        const BlockKey key = key_of(block);
        const std::uint64_t hash = hash_of(key);
        Shard& shard = shards_[hash >> (64 - SHARD_BITS)];
        {
            const std::lock_guard lock(shard.mutex);
            if (const Slot* slot = shard.find(key, hash); slot != nullptr) return slot->match;
        }
        // Worked out outside the lock; two threads that miss the same block store the same answer.
        const Match match = compute(block);
        const std::lock_guard lock(shard.mutex);
        shard.insert(key, hash, match);
        filled_.store(true, std::memory_order_relaxed);
        return match;
    }

    /// Drops every answer (the table changed). Only called with exclusive use of the table.
    void forget() {
        if (!filled_.exchange(false, std::memory_order_relaxed)) return;
        for (Shard& shard : shards_) shard.clear();
    }

   private:
    static constexpr int SHARD_BITS = 6;
    static constexpr std::size_t SHARDS = std::size_t{1} << SHARD_BITS;
    static constexpr std::size_t MAX_ENTRIES_PER_SHARD = (std::size_t{1} << 20) / SHARDS;
    static constexpr std::size_t FIRST_CAPACITY = 64;

    struct BlockKey {
        std::array<Instr, MAX_BLOCK_LEN> instrs{};
        std::uint32_t len = 0;
        std::uint32_t perm = 0;
        friend bool operator==(const BlockKey&, const BlockKey&) = default;
    };
    /// A slot is free while its hash is 0 (no key hashes to 0, see hash_of).
    struct Slot {
        std::uint64_t hash = 0;
        BlockKey key;
        Match match;
    };
    struct Shard {
        std::mutex mutex;
        std::vector<Slot> slots;  // empty, or a power of two at most half full
        std::size_t size = 0;

        const Slot* find(const BlockKey& key, std::uint64_t hash) const {
            if (slots.empty()) return nullptr;
            for (std::size_t i = hash & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1)) {
                if (slots[i].hash == 0) return nullptr;
                if (slots[i].hash == hash && slots[i].key == key) return &slots[i];
            }
        }
        void insert(const BlockKey& key, std::uint64_t hash, const Match& match) {
            if (find(key, hash) != nullptr) return;
            if (size >= MAX_ENTRIES_PER_SHARD) clear();
            if (2 * (size + 1) > slots.size()) grow();
            place(Slot{hash, key, match});
            ++size;
        }
        void clear() {
            slots.clear();
            size = 0;
        }

       private:
        void grow() {
            std::vector<Slot> old = std::move(slots);
            slots.assign(old.empty() ? FIRST_CAPACITY : 2 * old.size(), Slot{});
            for (const Slot& slot : old) {
                if (slot.hash != 0) place(slot);
            }
        }
        void place(const Slot& slot) {
            std::size_t i = slot.hash & (slots.size() - 1);
            while (slots[i].hash != 0) i = (i + 1) & (slots.size() - 1);
            slots[i] = slot;
        }
    };

    static BlockKey key_of(const Circ& block) {
        BlockKey key;
        std::ranges::copy(block.instrs(), key.instrs.begin());
        key.len = static_cast<std::uint32_t>(block.len());
        key.perm = block.perm().raw();
        return key;
    }

    /// A multiply-rotate mix over the key's words, never 0; slots compare whole keys, so collisions only
    /// cost time. The top bits pick the shard, the low bits the slot.
    static std::uint64_t hash_of(const BlockKey& key) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (std::uint64_t{key.len} << 32 | key.perm);
        for (std::uint32_t i = 0; i < key.len; ++i) {
            h = std::rotl((h ^ std::bit_cast<std::uint32_t>(key.instrs[i])) * 0xBF58476D1CE4E5B9ull, 29);
        }
        h ^= h >> 31;
        return h == 0 ? 1 : h;
    }

    std::array<Shard, SHARDS> shards_;
    std::atomic<bool> filled_{false};
};

RuleTable::RuleTable() : memo_(std::make_unique<MatchMemo>()) {}
RuleTable::RuleTable(const RuleTable& other)
    : map_(other.map_),
      longest_key_(other.longest_key_),
      key_signatures_(other.key_signatures_),
      memo_(std::make_unique<MatchMemo>()) {}
RuleTable& RuleTable::operator=(const RuleTable& other) {
    if (this != &other) {
        map_ = other.map_;
        longest_key_ = other.longest_key_;
        key_signatures_ = other.key_signatures_;
        memo_ = std::make_unique<MatchMemo>();
    }
    return *this;
}
RuleTable::RuleTable(RuleTable&& other) noexcept = default;
RuleTable& RuleTable::operator=(RuleTable&& other) noexcept = default;
RuleTable::~RuleTable() = default;

void RuleTable::set(Circ key, std::vector<Circ> replacements) {
    if (key.len() > longest_key_) longest_key_ = key.len();
    // A key without a signature holds a swap or a qubit from 8 up, which no block's canonical form does.
    if (const std::optional<std::uint64_t> signature = wire_signature(key.instrs())) {
        key_signatures_.insert(*signature);
    }
    map_.insert_or_assign(std::move(key), Rule(std::move(replacements)));
    if (memo_ != nullptr) memo_->forget();
}

RuleTable::Match RuleTable::compute_match(const Circ& block) const {
    const auto [key, sigma] = block.representative_with_perm();
    const auto found = map_.find(key);
    if (found == map_.end()) return Match{nullptr, nullptr, sigma};
    return Match{&found->first, &found->second, sigma};
}

RuleTable::Match RuleTable::match(const Circ& block) const {
    if (memo_ == nullptr || !MatchMemo::fits(block)) return compute_match(block);
    return memo_->find_or_compute(block, [this](const Circ& b) { return compute_match(b); });
}

}  // namespace eqvora
