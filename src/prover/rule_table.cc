#include "prover/rule_table.h"

namespace eqvora {

RuleTable::Rule::Rule(std::vector<Circ> replacements)
    : replacements_(std::move(replacements)), identities_(new CachedIdentity[replacements_.size()]) {}

const IdentityCirc& RuleTable::Rule::identity(std::size_t k, const Circ& key_inverse) const {
    CachedIdentity& cached = identities_[k];
    std::call_once(cached.once,
                   [&] { cached.identity = rotate_representative(replacements_[k] + key_inverse); });
    return *cached.identity;
}

void RuleTable::set(Circ key, std::vector<Circ> replacements) {
    if (key.len() > longest_key_) longest_key_ = key.len();
    map_.insert_or_assign(std::move(key), Rule(std::move(replacements)));
}

}  // namespace eqvora
