/*
 * Implements the compact codec. The writer encodes each value into an 8192-byte buffer and flushes
 * it to an OutputFile. The reader pulls bytes from a file descriptor into its own buffer and
 * decodes them with range checks. Unsigned integers are stored as 7-bit groups, least significant
 * first, each with a continuation bit; signed ones are zigzagged first, and floats are stored as
 * their raw bits in little-endian order. The reader also counts the bytes taken from the file and
 * the padding in overlong varints, so reserve_hint() and charge() can bound memory by the data
 * actually read.
 */
#include "util/compact.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "util/posix_file.h"

namespace eqvora {

namespace {

// Moves the sign into the lowest bit so small magnitudes stay short: 0, -1, 1 and -2 become 0, 1,
// 2 and 3. The arithmetic shift by 63 gives all ones for a negative value, which inverts the
// shifted bits.
std::uint64_t zigzag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

// Inverse of zigzag: 3 gives 1 XOR -1, which is -2, and 2 gives 1 XOR 0, which is 1.
std::int64_t unzigzag(std::uint64_t v) {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// The bytes of the shortest variable-length form of `v`.
int varint_length(std::uint64_t v) { return v < 0x80 ? 1 : 1 + varint_length(v >> 7); }

}  // namespace

// Walks one sequence at a time; ASCII bytes advance by one, and an empty view is valid.
bool is_valid_utf8(std::string_view bytes) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes the sequence length and the allowed range of the second byte, which
        // is where overlong forms, surrogates and values past U+10FFFF are excluded.
        std::size_t len = 0;
        // The default continuation range; the special lead bytes below narrow it for the second
        // byte only.
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        // C0 and C1 could only start overlong two-byte forms, so two-byte leads begin at C2.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            // After E0, a second byte under A0 would be an overlong form; after ED, one above 9F
            // would encode a surrogate in D800 to DFFF.
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            // After F0, a second byte under 90 would be overlong; after F4, one above 8F would go
            // past U+10FFFF. Leads from F5 up fall to the else.
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            // Stray continuation bytes 80 to BF, and C0, C1 and F5 to FF, cannot start a sequence.
            return false;
        }
        // A sequence cut short by the end of the text is invalid; for example, E2 80 alone.
        if (n - i < len) return false;
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        if (b1 < lo || b1 > hi) return false;
        // Bytes after the second only have to be continuation bytes, 80 to BF.
        for (std::size_t k = 2; k < len; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if (b < 0x80 || b > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

// ---- writer ----

namespace {

// Every failed write of the file is reported with the one encoder text for it.
template <class Step>
void reporting_write_errors(Step step) {
    // Only std::system_error is mapped; any other exception passes through unchanged.
    try {
        step();
    } catch (const std::system_error&) {
        throw CompactError(compact_text::SERIALIZE_BUFFER_FULL);
    }
}

}  // namespace

void CompactWriter::flush() {
    // put() and raw() call this when the buffer is full, and finish() calls it for the last
    // partial buffer. used_ is reset only once the write has returned.
    reporting_write_errors([&] { file_.write(buffer_.data(), used_); });
    used_ = 0;
}

// The last partial buffer has to be flushed before commit(), since the header states that the file
// only replaces the one at the path when finish() has written all of it.
void CompactWriter::finish() {
    flush();
    reporting_write_errors([&] { file_.commit(); });
}

// Sends the low seven bits first and sets 0x80 on every byte but the last: 300 gives AC, then 02.
void CompactWriter::varint(std::uint64_t v) {
    while (v >= 0x80) {
        put(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    put(static_cast<std::uint8_t>(v));
}

void CompactWriter::i16(std::int16_t v) { varint(zigzag(v)); }
void CompactWriter::i32(std::int32_t v) { varint(zigzag(v)); }
void CompactWriter::i64(std::int64_t v) { varint(zigzag(v)); }

// Emitted byte by byte, least significant first, so the stored layout does not depend on the host
// byte order; f64 does the same with eight bytes.
void CompactWriter::f32(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) put(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void CompactWriter::f64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) put(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void CompactWriter::length(std::size_t n) {
    // Checked before any byte is written, so an oversized text or byte string adds nothing to the
    // buffer.
    if (n > std::numeric_limits<std::uint32_t>::max()) throw CompactError(compact_text::SERIALIZE_ERROR);
    varint(n);
}

void CompactWriter::text(std::string_view v) {
    length(v.size());
    raw({reinterpret_cast<const std::uint8_t*>(v.data()), v.size()});
}

void CompactWriter::bytes(std::span<const std::uint8_t> v) {
    length(v.size());
    raw(v);
}

// Copies in pieces that fit the room left in the buffer and flushes whenever it fills, so a span
// larger than the buffer streams through it.
void CompactWriter::raw(std::span<const std::uint8_t> v) {
    while (!v.empty()) {
        if (used_ == buffer_.size()) flush();
        const std::size_t n = std::min(v.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, v.data(), n);
        used_ += n;
        v = v.subspan(n);
    }
}

// ---- reader ----

CompactReader::CompactReader(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of child processes; errno is read right after the failed
    // open, before any other call can change it.
    fd_ = open_file(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw IOError("Failed to open file: " + os_error_text(errno));
    }
    struct stat st {};
    // Only a regular file gives a usable size. For anything else, size_known_ stays false,
    // unread_in_file_ stays 0, and reserve_hint falls back to one buffer's worth.
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        size_known_ = true;
        unread_in_file_ = static_cast<std::uint64_t>(st.st_size);
    }
}

CompactReader::~CompactReader() {
    if (fd_ >= 0) ::close(fd_);
}

void CompactReader::refill() {
    // Called only when every buffered byte has been used. A result of zero or less, meaning end of
    // file or a read error, is reported as data that ends early.
    const ssize_t n = read_some(fd_, buffer_.data(), buffer_.size());
    if (n <= 0) throw CompactError(compact_text::UNEXPECTED_END);
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    // Clamped at zero in case more bytes arrive than fstat reported.
    unread_in_file_ -= std::min<std::uint64_t>(unread_in_file_, end_);
    moved_into_buffer_ += end_;
}

std::uint8_t CompactReader::u8() {
    if (pos_ == end_) refill();
    return buffer_[pos_++];
}

std::uint64_t CompactReader::varint(int bits) {
    // A value of `bits` bits takes at most ceil(bits / 7) bytes; the last of them may only carry
    // the bits that remain, and so can never have its continuation bit set.
    const int max_bytes = (bits + 6) / 7;
    // For 16 bits: three bytes, the last carrying 16 - 14 = 2 bits, so the limit is 3. For 32
    // bits: five bytes with a limit of 15. For 64 bits: ten bytes with a limit of 1.
    const unsigned last_limit = (1u << (bits - 7 * (max_bytes - 1))) - 1;
    std::uint64_t value = 0;
    for (int i = 0; i < max_bytes; ++i) {
        const std::uint8_t b = u8();
        // A last byte over the limit, its continuation bit included, leaves the loop and reaches
        // BAD_VARINT, as does running out of bytes without a terminator.
        if (i == max_bytes - 1 && b > last_limit) break;
        value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        // For 80 80 80 00 the loop ends at i = 3 with value 0, whose shortest form is one byte, so
        // three bytes of padding are recorded.
        if ((b & 0x80) == 0) {
            // Leading zero groups ("80 00" for 0) are accepted but not counted as data (see charge()).
            varint_padding_ += static_cast<std::uint64_t>(i + 1 - varint_length(value));
            return value;
        }
    }
    throw CompactError(compact_text::BAD_VARINT);
}

std::uint32_t CompactReader::u64_as_u32() {
    // Reads the full 64-bit form, so a well-formed value that is only too large for 32 bits gets
    // DESERIALIZE_ERROR rather than BAD_VARINT.
    const std::uint64_t v = varint(64);
    if (v > std::numeric_limits<std::uint32_t>::max()) throw CompactError(compact_text::DESERIALIZE_ERROR);
    return static_cast<std::uint32_t>(v);
}

std::uint32_t CompactReader::variant_index() {
    const std::uint64_t v = varint(64);
    if (v > std::numeric_limits<std::uint32_t>::max()) throw CompactError(compact_text::BAD_ENUM);
    return static_cast<std::uint32_t>(v);
}

// A 16-bit varint zigzag-decodes into -32768 to 32767, so the cast back to the narrow type loses
// nothing; i32 works the same way.
std::int16_t CompactReader::i16() { return static_cast<std::int16_t>(unzigzag(varint(16))); }
std::int32_t CompactReader::i32() { return static_cast<std::int32_t>(unzigzag(varint(32))); }
std::int64_t CompactReader::i64() { return unzigzag(varint(64)); }

bool CompactReader::boolean() {
    const std::uint8_t b = u8();
    // Any byte other than 0 or 1 is rejected rather than read as true.
    if (b > 1) throw CompactError(compact_text::BAD_BOOL);
    return b == 1;
}

bool CompactReader::option() {
    const std::uint8_t b = u8();
    if (b > 1) throw CompactError(compact_text::BAD_OPTION);
    return b == 1;
}

float CompactReader::f32() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(u8()) << (8 * i);
    return std::bit_cast<float>(bits);
}

double CompactReader::f64() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(u8()) << (8 * i);
    return std::bit_cast<double>(bits);
}

// Refills whenever the buffer is used up, so a span may cross any number of buffer boundaries; if
// the file ends first, refill() throws UNEXPECTED_END.
void CompactReader::raw(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        if (pos_ == end_) refill();
        const std::size_t n = std::min(out.size(), end_ - pos_);
        std::memcpy(out.data(), buffer_.data() + pos_, n);
        pos_ += n;
        out = out.subspan(n);
    }
}

std::span<const std::uint8_t> CompactReader::to_scratch(std::uint32_t n) {
    // Texts longer than the scratch area are rejected like data that ends early.
    if (n > scratch_.size()) throw CompactError(compact_text::UNEXPECTED_END);
    raw({scratch_.data(), n});
    return {scratch_.data(), n};
}

std::string_view CompactReader::text() {
    // The length is checked before any data is read, so a text that is too long leaves its bytes
    // unread.
    const std::span<const std::uint8_t> b = to_scratch(length());
    const std::string_view s(reinterpret_cast<const char*>(b.data()), b.size());
    if (!is_valid_utf8(s)) throw CompactError(compact_text::BAD_UTF8);
    return s;
}

std::span<const std::uint8_t> CompactReader::bytes() { return to_scratch(length()); }

std::size_t CompactReader::reserve_hint(std::uint64_t count, std::size_t min_bytes_each,
                                       std::size_t memory_each) const {
    // Without a known size (a pipe, a device) allow one buffer's worth and let the vector grow.
    const std::uint64_t available = size_known_ ? unread_in_file_ + (end_ - pos_) : COMPACT_BUFFER_SIZE;
    // Each stored element takes at least min_bytes_each bytes, so the unread rest cannot hold more
    // than this; a value of zero counts as one.
    const std::uint64_t stored_cap = available / std::max<std::size_t>(min_bytes_each, 1);
    // The limit is taken as if the whole file were read, and what has already been charged is
    // subtracted from it.
    const std::uint64_t limit = memory_limit(consumed() + available);
    const std::uint64_t memory_left = limit - std::min(limit, charged_);
    const std::uint64_t memory_cap = memory_left / std::max<std::size_t>(memory_each, 1);
    // Example: 100 unread bytes at 4 bytes each cap the count at 25, even when the file claims
    // 2^32 - 1 elements.
    return static_cast<std::size_t>(std::min({count, stored_cap, memory_cap}));
}

std::uint64_t CompactReader::memory_limit(std::uint64_t bytes_read) const {
    return COMPACT_MEMORY_ALLOWANCE + COMPACT_MEMORY_PER_BYTE * bytes_read;
}

// The limit grows with consumed(), so a total equal to the limit still passes, while one byte more
// fails until more data has been read.
void CompactReader::charge(std::size_t bytes) {
    charged_ += bytes;
    if (charged_ > memory_limit(consumed())) throw CompactError(compact_text::TOO_DENSE);
}

}  // namespace eqvora
