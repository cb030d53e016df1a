#pragma once
/// The best-first AND/OR search behind proof export. Every identity met is a node keyed by its hash: an
/// assumption is resolved at once; any other identity waits until some rewrite step derives it from two
/// resolved identities (the rewritten one and the rule's). Waiting nodes record which pairs they complete,
/// so resolving one node resolves everything that waited on it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <utility>
#include <variant>
#include <vector>

#include "prover/identity_prover.h"
#include "prover/proof.h"
#include "util/hash_table64.h"

namespace eqvora {

class ProofSearch {
   public:
    /// (other hash, dependent hash): the dependent can be derived once this identity and the other are.
    using Notification = std::pair<std::uint64_t, std::uint64_t>;
    struct Waiting {
        /// Its rewrites have been generated.
        bool expanded = false;
        std::vector<Notification> notify;
    };
    struct Result {
        /// The hashes it was derived from; none for an assumption.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> derivation;
    };
    using ProofFuture = std::variant<Waiting, Result>;

    /// Rewrites may only go through identities that are known or in `visited` (what proving saw).
    ProofSearch(const IdentityProver& prover, const IdentitySet& visited, const IdentityCirc& target,
                std::size_t additional_size, std::uint64_t count_limit);

    /// Searches until the target is resolved (true), or fails when the queue runs empty or the table
    /// outgrows the count limit (which it reports on stdout).
    bool build();
    /// The target's derivation, numbered depth first from the target; call after build() succeeded.
    Proof collect() const;

   private:
    using QueueItem = std::pair<std::size_t, std::uint64_t>;  // (instruction count, hash)

    ProofFuture& state(std::uint64_t hash);
    const ProofFuture& state(std::uint64_t hash) const;
    bool is_result(std::uint64_t hash) const { return std::holds_alternative<Result>(state(hash)); }

    bool is_needed(std::uint64_t hash) const;
    void report_exploring(std::uint64_t hash, std::size_t len) const;
    void expand(std::uint64_t hash);
    void note_dependency(const IdentityCirc& identity, std::uint64_t hash, Notification notification,
                         const char* self_dependency_message);
    bool resolve(std::uint64_t first, std::uint64_t second, std::uint64_t target);
    bool settle(std::uint64_t first, std::uint64_t second, std::uint64_t target,
                std::vector<Notification>& former_notify);

    const IdentityProver& prover_;
    const IdentitySet& visited_;
    IdentitySet assumptions_;
    IdentityCirc target_;
    std::uint64_t target_hash_;
    std::size_t max_size_;
    std::uint64_t count_limit_;
    HashTable64<IdentityCirc, ProofFuture> table_;
    std::priority_queue<QueueItem, std::vector<QueueItem>, std::greater<>> queue_;
};

}  // namespace eqvora
