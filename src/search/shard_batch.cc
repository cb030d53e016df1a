/*
 * Encodes and decodes a shard batch: a 32-bit path length, then groups, each a founder path of
 * instruction positions, a 16-bit record count and the records, each an instruction position, a
 * 64-bit key, an 8-bit pair count and two packed 32-bit permutations per pair. Values are copied
 * byte for byte, in the host's byte order. The writer reserves the count when a group opens,
 * patches it on close and drops groups left empty; the reader checks every read against the end
 * and opens the next group when a group's records run out.
 */
#include "search/shard_batch.h"

#include <cstring>

#include "util/failure.h"

namespace eqvora {

BatchWriter::BatchWriter(std::uint32_t path_length) { put(&path_length, sizeof path_length); }

void BatchWriter::close_group() {
    // An offset of 0 marks no open group; a real count never sits there, since the header fills
    // the first bytes.
    if (count_at_ == 0) return;
    if (count_ == 0) {
        // An empty group is cut back out, so every written group has at least one record, which
        // the reader requires.
        bytes_.resize(group_start_);
    } else {
        std::memcpy(bytes_.data() + count_at_, &count_, sizeof count_);
    }
    count_at_ = 0;
}

void BatchWriter::group(std::span<const InstrIndex> path) {
    close_group();
    group_start_ = bytes_.size();
    put(path.data(), path.size_bytes());
    count_at_ = bytes_.size();
    count_ = 0;
    put(&count_, sizeof count_);
}

void BatchWriter::record(const ShardRecord& record) {
    EQ_CHECK(count_at_ != 0, "assertion failed: a record belongs to a group");
    // Checked before the increment, so the count stays at most 0xFFFF and the pair count fits its
    // 8 bits.
    EQ_CHECK(count_ < 0xFFFF && record.pairs.size() <= 0xFF, "Too many records for one batch group");
    ++count_;
    put(&record.instr, sizeof record.instr);
    put(&record.key, sizeof record.key);
    const auto npairs = static_cast<std::uint8_t>(record.pairs.size());
    put(&npairs, sizeof npairs);
    for (const PermPair& pair : record.pairs) {
        const std::uint32_t front = pair.front.raw(), back = pair.back.raw();
        put(&front, sizeof front);
        put(&back, sizeof back);
    }
}

// Closes the last group and hands over the bytes; the writer is consumed.
std::string BatchWriter::take() && {
    close_group();
    return std::move(bytes_);
}

BatchReader::BatchReader(std::string_view bytes) : bytes_(bytes) {
    path_length_ = get<std::uint32_t>();
    EQ_CHECK(path_length_ <= 0xFFFF, "Malformed shard batch");
    path_.resize(path_length_);
    open_group();
}

template <class T>
T BatchReader::get() {
    T value;
    // `pos_` never passes the end, so the subtraction cannot wrap; a truncated batch fails here
    // instead of reading past it.
    EQ_CHECK(bytes_.size() - pos_ >= sizeof value, "Malformed shard batch");
    std::memcpy(&value, bytes_.data() + pos_, sizeof value);
    pos_ += sizeof value;
    return value;
}

void BatchReader::open_group() {
    // A group is present exactly while bytes remain; a batch with only its header has none.
    has_group_ = pos_ < bytes_.size();
    if (!has_group_) return;
    for (InstrIndex& i : path_) i = get<InstrIndex>();
    records_left_ = get<std::uint16_t>();
    EQ_CHECK(records_left_ > 0, "Malformed shard batch");
}

void BatchReader::record(ShardRecord& out) {
    EQ_CHECK(has_group_ && records_left_ > 0, "assertion failed: a record is left in the group");
    out.instr = get<InstrIndex>();
    out.key = get<std::uint64_t>();
    const auto npairs = get<std::uint8_t>();
    out.pairs.clear();
    for (std::uint8_t k = 0; k < npairs; ++k) {
        const auto front = Permutation::from_packed(get<std::uint32_t>());
        const auto back = Permutation::from_packed(get<std::uint32_t>());
        EQ_CHECK(front && back, "Malformed shard batch");
        out.pairs.push_back(PermPair{*front, *back});
    }
    // After a group's last record the next group opens at once, replacing the path the caller may
    // still be using.
    if (--records_left_ == 0) open_group();
}

}  // namespace eqvora
