/*
 * Runs one shard's part of the level-by-level search. The constructor seeds the empty circuit's
 * class only on the shard that owns its key. `extend` replays each founder, evaluates every
 * extension in parallel tasks and routes each record to the batch of the shard that owns its key.
 * `file` merges the batches addressed here in founder path order, makes tree nodes for a founder's
 * prefix only on demand, and records new classes as the next level's founders. `level_`,
 * `founders_` and `founder_paths_` are read by `extend` and replaced by `file`, so every shard's
 * batches for a level must come from `extend` on that same level.
 */
#include "search/search_shard.h"

#include <algorithm>

#include "search/ecc_file.h"
#include "search/eccs.h"
#include "search/fingerprint.h"
#include "state/kernels.h"
#include "util/failure.h"
#include "util/interrupt.h"
#include "util/worker_pool.h"

namespace eqvora {

namespace {

/// Founders extended by one task of the worker pool: enough to amortize a task, few enough to share
/// the work of a small level.
constexpr std::size_t FOUNDERS_PER_TASK = 64;

/// The classes shard `index` starts with: the empty circuit's, on the shard that owns its key.
RawECCs shard_part(const Evaluator& evaluator, std::uint32_t index, std::uint32_t count) {
    // With a count of 0 the index check below would also refuse, but this gives the clearer
    // message.
    if (count == 0) throw ValueError("A search needs at least one shard");
    if (index >= count) throw ValueError("Shard index " + std::to_string(index) + " is not below " + std::to_string(count));
    // Exactly one shard owns the initial key, so exactly one shard holds the empty circuit's
    // class; `founders_` starts at the map's size, one there and none elsewhere.
    const bool owns_seed = SearchShard::owner(evaluator.initial_key(), count) == index;
    return owns_seed ? RawECCs(evaluator) : RawECCs::unseeded(evaluator.nqubits());
}

}  // namespace

// `map_` is built from `evaluator_`, not from the moved-from parameter, and `founders_` from
// `map_`; both rely on the members being declared in that order.
SearchShard::SearchShard(Evaluator evaluator, std::vector<Instr> instrs, std::uint32_t max_size, bool naive,
                         std::uint32_t index, std::uint32_t count)
    : evaluator_(std::move(evaluator)),
      instrs_(std::move(instrs)),
      max_size_(max_size),
      naive_(naive),
      count_(count),
      map_(shard_part(evaluator_, index, count)),
      founders_(map_.size()) {
    // A group holds at most one record per instruction and its count is 16 bits with at most
    // 0xFFFF records, so this bound keeps every group within what `BatchWriter::record` accepts.
    if (instrs_.size() > 0xFFFF) throw ValueError("Too many instructions for a sharded search");
}

std::uint32_t SearchShard::owner(std::uint64_t key, std::uint32_t count) {
    // floor(key * count / 2^64), monotone in the key, so each shard gets one contiguous range and
    // the result is always below count: key 2^63 with count 2 gives 2^64 >> 64 = 1, key 2^64-1
    // with count 3 gives 2.
    return static_cast<std::uint32_t>((static_cast<unsigned __int128>(key) * count) >> 64);
}

std::vector<std::string> SearchShard::extend() const {
    if (naive_) return extend_with(PlainFingerprint(evaluator_));
    return extend_with(ReducedFingerprint(evaluator_));
}

template <class Fingerprint>
std::vector<std::string> SearchShard::extend_with(const Fingerprint& fingerprint) const {
    // Rounded up: 130 founders make tasks of 64, 64 and 2; no founders make no tasks, and every
    // batch is then only its header.
    const std::size_t tasks = (founders_ + FOUNDERS_PER_TASK - 1) / FOUNDERS_PER_TASK;
    // Batches per task and shard, joined in task order below.
    std::vector<std::vector<std::string>> parts(tasks);
    parallel_for(tasks, [&](std::size_t t) {
        // Each task has its own writers, one per destination shard, so tasks share nothing but
        // their slot in `parts`.
        std::vector<BatchWriter> writers(count_, BatchWriter(level_));
        std::vector<Instr> c;
        StateVec state = StateVec::zeros(evaluator_.nqubits());
        Extension extension;
        ShardRecord record;
        const std::size_t end = std::min(founders_, (t + 1) * FOUNDERS_PER_TASK);
        for (std::size_t j = t * FOUNDERS_PER_TASK; j < end; ++j) {
            const std::span<const InstrIndex> path(founder_paths_.data() + j * level_, level_);
            c.clear();
            // The state is rebuilt from the fingerprint's start by replaying the founder's path;
            // nothing from the previous founder carries over.
            state = fingerprint.start();
            for (InstrIndex i : path) {
                c.push_back(at(instrs_, i));
                apply(state, c.back());
            }
            const auto prepared = fingerprint.prepare(c);
            // Every writer opens a group for this founder; a writer that then gets no record drops
            // the group when it closes it.
            for (BatchWriter& writer : writers) writer.group(path);
            for (std::size_t i = 0; i < instrs_.size(); ++i) {
                fingerprint.extend(state, prepared, instrs_[i], nullptr, extension);
                record.instr = static_cast<InstrIndex>(i);
                record.key = extension.key;
                record.pairs = extension.pairs;
                // Records arrive in instruction order within the founder's group, which `file`
                // relies on to keep filing order.
                writers[owner(extension.key, count_)].record(record);
            }
        }
        parts[t].reserve(count_);
        for (BatchWriter& writer : writers) parts[t].push_back(std::move(writer).take());
    });
    // Each part starts with its own copy of the same header, so the header is written once and
    // skipped in every part; joining parts in task order keeps founders in queue order.
    std::vector<std::string> batches;
    for (std::uint32_t s = 0; s < count_; ++s) {
        BatchWriter header(level_);
        std::string batch = std::move(header).take();
        const std::size_t header_size = batch.size();
        for (const auto& part : parts) batch.append(part[s], header_size);
        batches.push_back(std::move(batch));
    }
    return batches;
}

// Reuses the nodes of the longest common prefix with the last path made: after [2,5,1], the path
// [2,5,3] keeps two nodes and adds one. An empty path is the root.
NodeId SearchShard::prefix_node(std::span<const InstrIndex> path) {
    std::size_t common = 0;
    while (common < prefix_path_.size() && common < path.size() && prefix_path_[common] == path[common]) ++common;
    prefix_path_.resize(common);
    prefix_nodes_.resize(common);
    for (std::size_t k = common; k < path.size(); ++k) {
        const NodeId parent = k == 0 ? ROOT : prefix_nodes_[k - 1];
        prefix_nodes_.push_back(map_.add_node(at(instrs_, path[k]), parent));
        prefix_path_.push_back(path[k]);
    }
    return path.empty() ? ROOT : prefix_nodes_.back();
}

std::uint64_t SearchShard::file(std::span<const std::string_view> batches) {
    std::vector<BatchReader> readers;
    for (std::string_view batch : batches) {
        readers.emplace_back(batch);
        // Every batch must carry this level's path length; a batch from another level is refused.
        EQ_CHECK(readers.back().path_length() == level_, "Shard batch of another level");
    }
    const std::uint32_t next_level = level_ + 1;
    std::size_t next_founders = 0;
    std::vector<InstrIndex> next_paths;
    // The prefix cache holds only paths made during this call.
    prefix_path_.clear();
    prefix_nodes_.clear();
    std::uint64_t filings = 0;
    std::vector<Instr> c;
    ShardRecord record;
    while (true) {
        // The group of the founder first in queue order: founders' paths are unique across batches.
        BatchReader* next = nullptr;
        // A merge over the readers' current groups: each batch lists its groups in path order, so
        // always taking the lexicographically smallest path yields all groups in global queue
        // order.
        for (BatchReader& reader : readers) {
            if (!reader.has_group()) continue;
            if (next == nullptr || std::ranges::lexicographical_compare(reader.path(), next->path())) next = &reader;
        }
        if (next == nullptr) break;
        // Interrupts are polled once per founder group, on the calling thread.
        check_interrupt();
        // Copied, since reading the group's last record opens the next group and overwrites the
        // reader's path.
        const std::vector<InstrIndex> path(next->path().begin(), next->path().end());
        c.clear();
        for (InstrIndex i : path) c.push_back(at(instrs_, i));
        const CircuitEnds prefix_ends = CircuitEnds::of(c);
        NodeId parent = ROOT;
        bool parent_made = false;
        // Passed to `file_lazily`, so the prefix's nodes are made only if it invokes this; once
        // made, the node is cached for the rest of the group.
        const auto parent_node = [&] {
            if (!parent_made) parent = prefix_node(path);
            parent_made = true;
            return parent;
        };
        c.push_back(Instr{});
        // The count is read once: `record` decrements it and moves to the next group when it
        // reaches zero.
        for (std::uint16_t k = next->records_left(); k > 0; --k) {
            next->record(record);
            c.back() = at(instrs_, record.instr);
            const CircuitEnds ends = prefix_ends.extended(c.back());
            NodeId founder = ROOT;
            for (const PermPair& pair : record.pairs) {
                const auto filed = map_.file_lazily(record.key, pair.front, pair.back, parent_node, c, ends);
                // As in the single-process search, the founder is the node of the last pair that
                // opened a class.
                if (filed.new_class) founder = filed.node;
                ++filings;
            }
            // Only circuits below `max_size` are extended; their paths are appended flat, `level_
            // + 1` positions each, in the order filed, which is the next level's queue order.
            if (founder != ROOT && c.size() < max_size_) {
                ++next_founders;
                next_paths.insert(next_paths.end(), path.begin(), path.end());
                next_paths.push_back(record.instr);
            }
        }
    }
    level_ = next_level;
    founders_ = next_founders;
    founder_paths_ = std::move(next_paths);
    return filings;
}

void SearchShard::dump_runs(std::span<const std::string> paths) const {
    if (paths.empty()) throw ValueError("A shard's classes need at least one run file");
    const std::size_t classes = map_.size();
    for (std::size_t run = 0; run < paths.size(); ++run) {
        // Runs cut the class list at classes * run / runs: 10 classes in 3 runs give [0,3), [3,6),
        // [6,10); 2 classes in 3 runs give [0,0), [0,1), [1,2), leaving one run empty.
        dump_postcard(simplify(map_, classes * run / paths.size(), classes * (run + 1) / paths.size()), paths[run]);
    }
}

}  // namespace eqvora
