#pragma once
/// The rule-based identity prover. Built from equivalence classes, it keeps the identities it knows, the
/// few it had to assume, and a rule per circuit of each class; it derives identities by bounded rewriting,
/// shortest and least grown first, using only rules whose own identity is already known.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "identity/identity_circ.h"
#include "prover/digest_hash.h"
#include "prover/rule_table.h"

namespace eqvora {

struct ECCs;
class Progress;

using IdentitySet = std::unordered_set<IdentityCirc, DigestHash>;

class IdentityProver {
   public:
    /// What `search_add` saw, and whether its target had to be assumed.
    struct AddSearch {
        IdentitySet visited;
        bool assumed = false;
    };
    /// What `prove_with_visited` saw, and the identity whose search failed (none when proved).
    struct ProveSearch {
        IdentitySet visited;
        std::optional<IdentityCirc> unproved;
    };

    /// Identities that could not be derived, in the order they were assumed.
    std::vector<IdentityCirc> assumptions;
    /// Every identity derived or assumed, and every identity an add_identity search visited.
    IdentitySet known;
    RuleTable rules;

    /// A rule per circuit of each class, then every identity of the classes added shortest first
    /// (additional size 3, count limit 50,000,000). Prints two headings on stdout; `progress` counts the
    /// classes, then the identities.
    static IdentityProver build_from_eccs(const ECCs& eccs, Progress& progress);

    /// One rewriting round of `identity`: for every cut-out sub-circuit that has a rule, each replacement of
    /// at most `extra_size` more instructions whose rule identity is known, as the rewritten identity.
    /// Results follow the selection order; an identity of 20 or more instructions fails.
    std::vector<IdentityCirc> rewrite_round(const IdentityCirc& identity, std::size_t extra_size) const;
    /// What a search has seen: the identities it visited, which it skips, and its target among them.
    struct Seen {
        const IdentitySet& visited;
        const IdentityCirc& target;
    };
    /// The round of each identity (growing by the matching extra size) as one job for the pool; a failing
    /// round keeps its failure instead of throwing it. Results the search has seen are left out, the
    /// workers looking them up for it: a rewrite found among them needs no check, since every visited
    /// identity but the target passed the check when it was first made.
    struct Round {
        std::vector<IdentityCirc> results;
        std::exception_ptr failure;
    };
    std::vector<Round> rewrite_rounds(std::span<const IdentityCirc> identities,
                                      std::span<const std::size_t> extra_sizes, const Seen& seen) const;
    /// The same round with every replacement, known or not: (rewritten identity, rule identity) pairs.
    std::vector<std::pair<IdentityCirc, IdentityCirc>> rewrite_round_pairs(const IdentityCirc& identity,
                                                                           std::size_t extra_size) const;
    /// Whether one round of `identity`, with no bound on the replacements' size, yields the pair {first,
    /// second} in either order: a rewritten identity and the identity of the rule applied. An identity too
    /// long for a round (SELECTION_RING_LENGTHS instructions or more) yields none.
    bool rewrites_into(const IdentityCirc& identity, const IdentityCirc& first,
                       const IdentityCirc& second) const;
    /// The pairs of that round whose two identities are both in `known` or in `also`, in the same order. A
    /// rewrite is worked out only when its rule identity is one of them, and checked only when it is too.
    std::vector<std::pair<IdentityCirc, IdentityCirc>> usable_rewrite_pairs(const IdentityCirc& identity,
                                                                            std::size_t extra_size,
                                                                            const IdentitySet& also) const;

    /// Bounded search for a derivation of `target` from known identities; assumes `target` when the
    /// search runs out or would queue more than `count_limit` identities. Adds shorter identities it meets.
    AddSearch search_add(IdentityCirc target, std::size_t additional_size, std::uint64_t count_limit);
    /// Derives or assumes `target` unless it is empty or known, then makes everything visited known.
    /// True when `target` had to be assumed.
    bool add_identity(const IdentityCirc& target, std::size_t additional_size, std::uint64_t count_limit);
    /// The search of `search_add` without changing the prover; fails once the visited identities
    /// outnumber `count_limit`.
    ProveSearch prove_with_visited(const IdentityCirc& target, std::size_t additional_size,
                                   std::uint64_t count_limit) const;

    /// Assumptions, known identities and rules in the compact binary encoding. A gate whose text would read
    /// back as another gate is refused before anything is written (see StoredGates).
    void dump_postcard(const std::string& path) const;
    /// Reads a prover written by dump_postcard. Every assumption and known identity must be one (the check
    /// of rotate_representative), or ValueError "Failed to read postcard data: ... is not an identity".
    static IdentityProver from_postcard(const std::string& path);
};

}  // namespace eqvora
