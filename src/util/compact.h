#pragma once
/// The compact binary codec of the stored files: values written one after another with no tags,
/// integers as 7-bit varints (zigzag for signed), streamed through fixed 8192-byte buffers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "util/failure.h"
#include "util/output_file.h"

namespace eqvora {

/// A failure of the encoder or decoder; what() is the codec's own text (one of the constants
/// below). write_compact_file and read_compact_file turn it into ValueError.
class CompactError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

namespace compact_text {
inline constexpr const char* SERIALIZE_BUFFER_FULL = "The serialize buffer is full";
inline constexpr const char* SERIALIZE_ERROR = "Serialization error";
inline constexpr const char* UNEXPECTED_END = "Hit the end of buffer, expected more data";
inline constexpr const char* BAD_VARINT = "Found a varint that didn't terminate";
inline constexpr const char* BAD_BOOL = "Found a bool that wasn't 0 or 1";
inline constexpr const char* BAD_CHAR = "Found an invalid unicode char";
inline constexpr const char* BAD_UTF8 = "Tried to parse invalid utf-8";
inline constexpr const char* BAD_OPTION = "Found an Option discriminant that wasn't 0 or 1";
inline constexpr const char* BAD_ENUM = "Found an enum discriminant that was > u32::MAX";
inline constexpr const char* BAD_ENCODING = "The original data was not well encoded";
inline constexpr const char* DESERIALIZE_ERROR = "Deserialization error";
inline constexpr const char* TOO_DENSE = "The data would take far more memory than its size";
}  // namespace compact_text

/// How a failed write, and a failed read, of a file in this encoding begin.
inline constexpr const char* COMPACT_WRITE_FAILURE = "Failed to write postcard data: ";
inline constexpr const char* COMPACT_READ_FAILURE = "Failed to read postcard data: ";

inline constexpr std::size_t COMPACT_BUFFER_SIZE = 8192;
/// What the values read from a file may occupy in memory (see CompactReader::charge): this many bytes
/// per byte read, beyond the allowance below. Files that eqvora writes take about half of it at most.
inline constexpr std::uint64_t COMPACT_MEMORY_PER_BYTE = 16;
inline constexpr std::uint64_t COMPACT_MEMORY_ALLOWANCE = std::uint64_t{1} << 20;

/// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// Writes the encoding to a file, which replaces the file at the path only once finish() has written
/// all of it (see OutputFile). Creating the file throws IOError; every later failure throws
/// CompactError. Destroying an unfinished writer leaves the file at the path as it was.
class CompactWriter {
   public:
    explicit CompactWriter(const std::string& path) : file_(path) {}
    CompactWriter(const CompactWriter&) = delete;
    CompactWriter& operator=(const CompactWriter&) = delete;

    void u8(std::uint8_t v) { put(v); }
    void u16(std::uint16_t v) { varint(v); }
    void u32(std::uint32_t v) { varint(v); }
    void u64(std::uint64_t v) { varint(v); }
    void i8(std::int8_t v) { put(static_cast<std::uint8_t>(v)); }
    void i16(std::int16_t v);
    void i32(std::int32_t v);
    void i64(std::int64_t v);
    void boolean(bool v) { put(v ? 1 : 0); }
    void f32(float v);
    void f64(double v);
    /// Length (32-bit varint), then the bytes.
    void text(std::string_view v);
    void bytes(std::span<const std::uint8_t> v);
    /// Bytes as they are, with no length: tuples and fixed-size arrays.
    void raw(std::span<const std::uint8_t> v);
    /// The tag of an optional value; the caller writes the value after a present tag.
    void option(bool present) { boolean(present); }
    /// A count or length: a 32-bit varint (larger counts cannot be stored).
    void length(std::size_t n);
    void variant_index(std::uint32_t index) { varint(index); }

    void finish();

   private:
    void put(std::uint8_t byte) {
        if (used_ == buffer_.size()) flush();
        buffer_[used_++] = byte;
    }
    void varint(std::uint64_t v);
    void flush();

    OutputFile file_;
    std::size_t used_ = 0;
    std::array<std::uint8_t, COMPACT_BUFFER_SIZE> buffer_;
};

/// Reads the encoding from a file. Opening the file throws IOError; every later failure throws
/// CompactError. Never reads past the value asked for.
///
/// Counts come from the file and may be forged: never reserve() a count as read; use
/// reserve_hint(), which caps it by what the rest of the file could hold. And since a few bytes can
/// stand for a value that takes a hundred in memory, readers charge() what they keep.
class CompactReader {
   public:
    explicit CompactReader(const std::string& path);
    ~CompactReader();
    CompactReader(const CompactReader&) = delete;
    CompactReader& operator=(const CompactReader&) = delete;

    std::uint8_t u8();
    std::uint16_t u16() { return static_cast<std::uint16_t>(varint(16)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(varint(32)); }
    std::uint64_t u64() { return varint(64); }
    /// A 64-bit varint that must fit in 32 bits (DESERIALIZE_ERROR otherwise).
    std::uint32_t u64_as_u32();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::int16_t i16();
    std::int32_t i32();
    std::int64_t i64();
    bool boolean();
    float f32();
    double f64();
    /// A text of at most COMPACT_BUFFER_SIZE bytes, checked to be UTF-8. The view points into a
    /// scratch area and is valid until the next text() or bytes().
    std::string_view text();
    /// A byte string of at most COMPACT_BUFFER_SIZE bytes, in the same scratch area as text().
    std::span<const std::uint8_t> bytes();
    void raw(std::span<std::uint8_t> out);
    /// The tag of an optional value: true when a value follows.
    bool option();
    std::uint32_t length() { return u32(); }
    /// An enumeration's variant index (BAD_ENUM beyond 32 bits).
    std::uint32_t variant_index();

    /// How many elements to reserve for `count` elements of at least `min_bytes_each` bytes in the
    /// file and `memory_each` bytes in memory: `count`, capped by the number the unread rest of the
    /// file could hold and by the memory that the whole file may claim (see charge()).
    std::size_t reserve_hint(std::uint64_t count, std::size_t min_bytes_each, std::size_t memory_each) const;

    /// Counts `bytes` of memory taken by the values read so far. Throws TOO_DENSE once the total
    /// exceeds COMPACT_MEMORY_ALLOWANCE plus COMPACT_MEMORY_PER_BYTE times the bytes read, so that no
    /// file can claim far more memory than it holds.
    void charge(std::size_t bytes);

   private:
    void refill();
    std::uint64_t varint(int bits);
    std::span<const std::uint8_t> to_scratch(std::uint32_t n);
    /// The bytes read so far, less what overlong variable-length integers added: what the values read
    /// take when written again.
    std::uint64_t consumed() const { return moved_into_buffer_ - (end_ - pos_) - varint_padding_; }
    std::uint64_t memory_limit(std::uint64_t bytes_read) const;

    int fd_ = -1;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t unread_in_file_ = 0;  // bytes not yet moved into buffer_, for reserve_hint
    bool size_known_ = false;
    std::uint64_t moved_into_buffer_ = 0;  // bytes read from the file so far, for charge
    std::uint64_t varint_padding_ = 0;
    std::uint64_t charged_ = 0;
    std::array<std::uint8_t, COMPACT_BUFFER_SIZE> buffer_;
    std::array<std::uint8_t, COMPACT_BUFFER_SIZE> scratch_;
};

/// Creates `path` and writes it with `fn(writer)`; codec failures become
/// ValueError("Failed to write postcard data: " + text).
template <class Fn>
void write_compact_file(const std::string& path, Fn&& fn) {
    CompactWriter writer(path);
    try {
        std::forward<Fn>(fn)(writer);
        writer.finish();
    } catch (const CompactError& e) {
        throw ValueError(COMPACT_WRITE_FAILURE + std::string(e.what()));
    }
}

/// Returns `fn()`; codec failures become ValueError("Failed to read postcard data: " + text).
template <class Fn>
auto decoding(Fn&& fn) {
    try {
        return std::forward<Fn>(fn)();
    } catch (const CompactError& e) {
        throw ValueError(COMPACT_READ_FAILURE + std::string(e.what()));
    }
}

/// Opens `path` and returns `fn(reader)`; codec failures become
/// ValueError("Failed to read postcard data: " + text).
template <class Fn>
auto read_compact_file(const std::string& path, Fn&& fn) {
    CompactReader reader(path);
    return decoding([&] { return std::forward<Fn>(fn)(reader); });
}

}  // namespace eqvora
