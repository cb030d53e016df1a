#pragma once
/// The prover's rewrite rules: a canonical circuit and the circuits that may replace it, written in the
/// canonical circuit's qubit labels. It also knows its longest key, which bounds the sub-circuits worth
/// cutting out of an identity.

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "identity/circ.h"
#include "prover/digest_hash.h"

namespace eqvora {

class RuleTable {
   public:
    using Map = std::unordered_map<Circ, std::vector<Circ>, DigestHash>;

    /// Sets the replacements of `key`, replacing any earlier list.
    void set(Circ key, std::vector<Circ> replacements) {
        if (key.len() > longest_key_) longest_key_ = key.len();
        map_.insert_or_assign(std::move(key), std::move(replacements));
    }
    /// The replacements of `key`, or null when it has no rule.
    const std::vector<Circ>* find(const Circ& key) const {
        const auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    /// The instruction count of the longest key (0 when there is none).
    std::size_t longest_key() const { return longest_key_; }

    std::size_t size() const { return map_.size(); }
    Map::const_iterator begin() const { return map_.begin(); }
    Map::const_iterator end() const { return map_.end(); }

    friend bool operator==(const RuleTable& a, const RuleTable& b) { return a.map_ == b.map_; }

   private:
    Map map_;
    std::size_t longest_key_ = 0;
};

}  // namespace eqvora
