#pragma once
/// One shard of a breadth-first search spread over several processes. A shard owns the classes whose key
/// falls in its part of the 64-bit key space and the founders of those classes. Level by level, every shard
/// extends its founders (`extend`: one batch of records per shard, addressed by key) and files the batches
/// addressed to it (`file`) in the order one process files them: founders in queue order, then instruction
/// order, then pair order. Founders are queued in the order of the filings that create them, so a
/// founder's place in the queue is the order of its circuit read as a list of instruction positions, which
/// every shard can compare without a central queue. The parts of all shards together are exactly the map
/// of the single-process search.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "circ/instr.h"
#include "search/evaluator.h"
#include "search/raw_eccs.h"
#include "search/shard_batch.h"

namespace eqvora {

class SearchShard {
   public:
    /// Shard `index` of `count` of the search of `instrs` up to `max_size` (the naive search when `naive`).
    /// ValueError for a count of 0, an index past it, or more instructions than a batch can name.
    SearchShard(Evaluator evaluator, std::vector<Instr> instrs, std::uint32_t max_size, bool naive,
                std::uint32_t index, std::uint32_t count);

    /// The shard that owns `key` among `count`: the key space cut into `count` equal ranges.
    static std::uint32_t owner(std::uint64_t key, std::uint32_t count);

    /// Evaluates every extension of this level's founders and returns the records, one batch per shard.
    std::vector<std::string> extend() const;
    /// Files the batches addressed to this shard in this level, one from each shard (in any order); the
    /// founders this makes become the next level's. Returns the number of filings (one per pair).
    std::uint64_t file(std::span<const std::string_view> batches);

    /// Writes this shard's classes, simplified, as one collection file per path: the class list cut into
    /// as many runs of about equal size, each sorted. Merged, the runs are the shard's part of the collection;
    /// one run in memory at a time keeps the simplified classes from doubling the shard's memory. ValueError
    /// for no path.
    void dump_runs(std::span<const std::string> paths) const;

    std::size_t founder_count() const { return founders_; }
    std::size_t instruction_count() const { return instrs_.size(); }
    const RawECCs& map() const { return map_; }

   private:
    template <class Fingerprint>
    std::vector<std::string> extend_with(const Fingerprint& fingerprint) const;
    /// The node standing for the founder circuit `path` in this shard's tree, made on first use. Groups
    /// arrive in path order, so the nodes of the last path made are reused for a shared prefix.
    NodeId prefix_node(std::span<const InstrIndex> path);

    Evaluator evaluator_;
    std::vector<Instr> instrs_;
    std::uint32_t max_size_;
    bool naive_;
    std::uint32_t count_;
    RawECCs map_;
    std::uint32_t level_ = 0;
    // This level's founders in queue order, level_ instruction positions each: at level 0 the empty
    // circuit, on the shard that owns its class.
    std::size_t founders_ = 0;
    std::vector<InstrIndex> founder_paths_;
    std::vector<InstrIndex> prefix_path_;
    std::vector<NodeId> prefix_nodes_;
};

}  // namespace eqvora
