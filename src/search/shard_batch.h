#pragma once
/// The records one search shard sends another in one level: for each founder it extended, in founder
/// order, the founder's circuit (as positions in the search's instruction list) and, in instruction order,
/// every extension whose key the receiving shard owns, with its (front, back) pairs. A process-internal
/// exchange format, never stored: fixed-width little-endian fields.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/evaluator.h"

namespace eqvora {

/// Position of an instruction in the search's instruction list.
using InstrIndex = std::uint16_t;

struct ShardRecord {
    InstrIndex instr = 0;  // the instruction that extends the founder
    std::uint64_t key = 0;
    PairList pairs;
};

/// Appends groups to a batch whose founders all have `path_length` instructions.
class BatchWriter {
   public:
    explicit BatchWriter(std::uint32_t path_length);
    /// Starts the group of a founder; records follow until the next group.
    void group(std::span<const InstrIndex> path);
    void record(const ShardRecord& record);
    /// The batch (groups without records are left out).
    std::string take() &&;

   private:
    void put(const void* data, std::size_t size) {
        if (size != 0) bytes_.append(static_cast<const char*>(data), size);
    }

    std::string bytes_;
    std::size_t count_at_ = 0;  // where the open group's record count sits
    std::uint16_t count_ = 0;
    std::size_t group_start_ = 0;
    void close_group();
};

/// Reads a batch group by group. A malformed batch is an internal failure.
class BatchReader {
   public:
    explicit BatchReader(std::string_view bytes);
    std::uint32_t path_length() const { return path_length_; }
    /// True when a group is open: its founder's path is path(), its records follow.
    bool has_group() const { return has_group_; }
    std::span<const InstrIndex> path() const { return path_; }
    std::uint16_t records_left() const { return records_left_; }
    /// Reads the next record of the open group; the next group opens after the last one (so read
    /// records_left() records before the group is left).
    void record(ShardRecord& out);

   private:
    void open_group();
    template <class T>
    T get();

    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::uint32_t path_length_ = 0;
    bool has_group_ = false;
    std::vector<InstrIndex> path_;
    std::uint16_t records_left_ = 0;
};

}  // namespace eqvora
