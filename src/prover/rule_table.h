#pragma once
/// The prover's rewrite rules: a canonical circuit and the circuits that may replace it, written in the
/// canonical circuit's qubit labels. Each replacement stands for an identity (the replacement followed by
/// the inverse of its key), which is worked out once, on first use, because every rewriting round asks for
/// it. The table also knows its longest key, which bounds the sub-circuits worth cutting out of an identity,
/// and remembers the lookups of the blocks cut out of identities (see `match`).

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "identity/circ.h"
#include "identity/identity_circ.h"
#include "prover/digest_hash.h"
#include "util/flat_set64.h"

namespace eqvora {

class RuleTable {
   public:
    /// The replacements of one key.
    class Rule {
       public:
        explicit Rule(std::vector<Circ> replacements);
        const std::vector<Circ>& replacements() const { return replacements_; }
        /// rotate_representative(replacement k + inverse(key)), computed once and shared by all threads. A
        /// replacement that is not equivalent to its key fails here each time it is asked for.
        const IdentityCirc& identity(std::size_t k, const Circ& key) const;

        friend bool operator==(const Rule& a, const Rule& b) { return a.replacements_ == b.replacements_; }

       private:
        struct CachedIdentity {
            std::once_flag once;
            std::optional<IdentityCirc> identity;
        };
        std::vector<Circ> replacements_;
        /// Shared by copies of the table: the identities depend only on the replacements and the key.
        std::shared_ptr<CachedIdentity[]> identities_;
    };
    using Map = std::unordered_map<Circ, Rule, DigestHash>;
    /// A block's canonical form as found in the table, and the relabelling that takes the block to it.
    struct Match {
        const Circ* key = nullptr;  // null when the canonical form has no rule
        const Rule* rule = nullptr;
        Permutation sigma;
    };

    RuleTable();
    /// A copy has its own memory of lookups (the remembered answers point into the table they came from).
    RuleTable(const RuleTable& other);
    RuleTable& operator=(const RuleTable& other);
    RuleTable(RuleTable&& other) noexcept;
    RuleTable& operator=(RuleTable&& other) noexcept;
    ~RuleTable();

    /// Sets the replacements of `key`, replacing any earlier list.
    void set(Circ key, std::vector<Circ> replacements);
    /// The rule of `key`, or null when it has none.
    const Rule* find(const Circ& key) const {
        const auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    /// The rule of `block`'s representative, with the relabelling of representative_with_perm. Answers are
    /// remembered per block and shared by all threads: a search cuts the same few blocks out of identity
    /// after identity. `set` forgets them.
    Match match(const Circ& block) const;
    /// False when no key has this wire signature (see wire_signature.h): a swap-free block with it has no
    /// rule.
    bool may_match(std::uint64_t block_signature) const { return key_signatures_.contains(block_signature); }
    /// The instruction count of the longest key (0 when there is none).
    std::size_t longest_key() const { return longest_key_; }

    std::size_t size() const { return map_.size(); }
    Map::const_iterator begin() const { return map_.begin(); }
    Map::const_iterator end() const { return map_.end(); }

    friend bool operator==(const RuleTable& a, const RuleTable& b) { return a.map_ == b.map_; }

   private:
    class MatchMemo;

    Match compute_match(const Circ& block) const;

    Map map_;
    std::size_t longest_key_ = 0;
    FlatSet64 key_signatures_;
    std::unique_ptr<MatchMemo> memo_;
};

}  // namespace eqvora
