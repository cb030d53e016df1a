/*
 * Runs the AND/OR search that rebuilds a derivation for proof export. build() pops identities
 * shortest first, expands only those something on the way to the target still waits for, and stops
 * once the target is resolved or the table outgrows the count limit. Expanding records, for each
 * usable (rewritten, rule) pair, a notification on both halves naming the other half and the
 * expanded identity. Resolving an entry walks its former notifications, resolving each dependent
 * whose other half is already resolved.
 */
#include "prover/proof_search.h"

#include <charconv>
#include <string>
#include <unordered_set>

#include "prover/search_frontier.h"
#include "util/failure.h"
#include "util/interrupt.h"
#include "util/stdout_lines.h"

namespace eqvora {

namespace {

constexpr std::uint64_t EXPLORING_LINE_EVERY = 50;

std::string hex(std::uint64_t value) {
    char digits[16];
    // Lowercase hex with no prefix or padding; 16 characters fit any 64-bit value.
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value, 16).ptr);
}

}  // namespace

ProofSearch::ProofSearch(const IdentityProver& prover, const IdentitySet& visited, const IdentityCirc& target,
                         std::size_t additional_size, std::uint64_t count_limit)
    : prover_(prover),
      visited_(visited),
      assumptions_(prover.assumptions.begin(), prover.assumptions.end()),
      target_(target),
      target_hash_(target.hash_value()),
      max_size_(size_bound(target.len(), additional_size)),
      count_limit_(count_limit) {}

ProofSearch::ProofFuture& ProofSearch::state(std::uint64_t hash) {
    auto* entry = table_.address(hash);
    EQ_CHECK(entry != nullptr, "Proof search has no identity with hash " + hex(hash));
    return entry->value;
}

const ProofSearch::ProofFuture& ProofSearch::state(std::uint64_t hash) const {
    return const_cast<ProofSearch*>(this)->state(hash);
}

bool ProofSearch::build() {
    // An assumed target resolves with no derivation, so collect() yields one ASSUME entry.
    if (assumptions_.contains(target_)) {
        table_.insert(target_, Result{});
        return true;
    }
    table_.insert(target_, Waiting{});
    queue_.emplace(target_.len(), target_hash_);
    for (std::uint64_t expansions = 0; !queue_.empty(); ++expansions) {
        const auto [len, hash] = queue_.top();
        queue_.pop();
        // Checked after popping, so the target is always expanded once, and failure comes only
        // when the table holds more than count_limit identities.
        if (table_.size() > count_limit_) {
            write_stdout_line("Proof search exceeded limit of " + std::to_string(count_limit_) +
                              " states.\n");
            return false;
        }
        // The expansion counter advances on every pop, so progress lines count pops, including
        // skipped ones.
        if (is_needed(hash)) {
            check_interrupt();
            if (expansions % EXPLORING_LINE_EVERY == 0) report_exploring(hash, len);
            expand(hash);
        }
        if (is_result(target_hash_)) return true;
    }
    return false;
}

/// Whether something on the way to the target still waits for this identity.
bool ProofSearch::is_needed(std::uint64_t hash) const {
    std::unordered_set<std::uint64_t> seen{hash};
    std::vector<std::uint64_t> pending{hash};
    while (!pending.empty()) {
        const std::uint64_t current = pending.back();
        pending.pop_back();
        // Reaching the target through waiting dependents means some chain toward it is still open;
        // resolved identities end their branch.
        if (current == target_hash_) return true;
        const auto* waiting = std::get_if<Waiting>(&state(current));
        if (waiting == nullptr) continue;
        for (const auto& [other, dependent] : waiting->notify) {
            if (seen.insert(dependent).second) pending.push_back(dependent);
        }
    }
    return false;
}

void ProofSearch::report_exploring(std::uint64_t hash, std::size_t len) const {
    const std::string identity = table_.address(hash)->key.display();
    write_stdout_line("Exploring " + hex(hash) + " " + std::to_string(len) + " " + identity + " (" +
                      std::to_string(queue_.size()) + " queued)\n");
}

void ProofSearch::expand(std::uint64_t hash) {
    auto* waiting = std::get_if<Waiting>(&state(hash));
    // A resolved or already expanded identity adds nothing.
    if (waiting == nullptr || waiting->expanded) return;
    waiting->expanded = true;
    // A copy: the table may move its entries while it grows below.
    const IdentityCirc identity = table_.address(hash)->key;
    // A rule's identity may be longer than the bound; it is then rewritten without growing.
    const std::size_t extra = max_size_ > identity.len() ? max_size_ - identity.len() : 0;
    // Only pairs of identities known or visited count; the others are left out as the round is worked out.
    for (const auto& [rewritten, rule] : prover_.usable_rewrite_pairs(identity, extra, visited_)) {
        const std::uint64_t rewritten_hash = rewritten.hash_value();
        const std::uint64_t rule_hash = rule.hash_value();
        // Each half waits on the other, so whichever resolves last completes this identity.
        note_dependency(rewritten, rewritten_hash, {rule_hash, hash}, "assertion failed: id1hash != key");
        note_dependency(rule, rule_hash, {rewritten_hash, hash}, "assertion failed: id2hash != key");
        resolve(rewritten_hash, rule_hash, hash);
        // Once this identity is resolved, its remaining pairs are not needed.
        if (is_result(hash)) return;
    }
}

void ProofSearch::note_dependency(const IdentityCirc& identity, std::uint64_t hash, Notification notification,
                                  const char* self_dependency_message) {
    if (assumptions_.contains(identity)) {
        table_.insert(identity, Result{});
        return;
    }
    auto* waiting = std::get_if<Waiting>(&table_.entry(hash, identity).value);
    // A resolved identity needs no notification; resolve() finds it resolved directly.
    if (waiting == nullptr) return;
    waiting->notify.push_back(notification);
    if (!waiting->expanded) {
        // An identity may be queued several times before expansion; the expanded flag in expand()
        // turns the repeats into no-ops.
        EQ_CHECK(hash != notification.second, self_dependency_message);
        queue_.emplace(identity.len(), hash);
    }
}

bool ProofSearch::settle(std::uint64_t first, std::uint64_t second, std::uint64_t target,
                         std::vector<Notification>& former_notify) {
    if (!is_result(first) || !is_result(second)) return false;
    ProofFuture& future = state(target);
    auto* waiting = std::get_if<Waiting>(&future);
    if (waiting == nullptr) return false;
    // Handed back because the entry is overwritten next, yet its dependents still need resolving.
    former_notify = std::move(waiting->notify);
    future = Result{std::pair(first, second)};
    return true;
}

/// Resolves `target` from `first` and `second` when both are resolved, then, depth first and in order,
/// everything that waited on it. An explicit stack: waiting chains can be far deeper than the call stack.
bool ProofSearch::resolve(std::uint64_t first, std::uint64_t second, std::uint64_t target) {
    struct Frame {
        std::uint64_t settled;
        std::vector<Notification> notify;
        std::size_t next = 0;
    };
    std::vector<Frame> stack(1, Frame{target, {}});
    if (!settle(first, second, target, stack.back().notify)) return false;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.notify.size()) {
            stack.pop_back();
            continue;
        }
        const auto [other, dependent] = top.notify[top.next++];
        const std::uint64_t settled = top.settled;
        std::vector<Notification> dependent_notify;
        // A dependent settles only when its other half is also resolved; one already resolved is
        // left alone.
        if (settle(settled, other, dependent, dependent_notify)) {
            stack.push_back(Frame{dependent, std::move(dependent_notify)});
        }
    }
    return true;
}

}  // namespace eqvora
