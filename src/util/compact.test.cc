/*
 * Tests the compact codec through real files. Each case writes with CompactWriter or stores raw
 * bytes in a scratch file, then reads them back with CompactReader and compares the values, the
 * bytes or the failure text. Parameterized suites cover varints at each width, every value form
 * placed across the 8192-byte buffer edge, malformed inputs with their expected error, and UTF-8
 * boundary sequences. Other tests pin the ValueError and IOError texts, the reserve_hint caps and
 * the memory charge limit, including how overlong varints are discounted.
 */
#include "util/compact.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "util/failure_of.test.h"
#include "util/scratch_file.test.h"

namespace eqvora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Write = std::function<void(CompactWriter&)>;
using Read = std::function<void(CompactReader&)>;

// Gives each test one scratch file: write() and store() fill it, and readers open it through
// path().
class CompactFile : public testing::Test {
   protected:
    const std::string& path() const { return file_.path(); }

    // Goes through write_compact_file, so the file holds what finish() committed; the returned
    // bytes allow exact comparisons.
    Bytes write(const Write& fn) {
        write_compact_file(path(), fn);
        return file_.bytes();
    }

    void store(const Bytes& bytes) { file_.store(bytes); }

    // The codec's text of the failure when `fn` reads `bytes`, or "" when it succeeds.
    std::string read_failure(const Bytes& bytes, const Read& fn) {
        // Uses a bare CompactReader rather than read_compact_file, so the raw codec text is
        // compared instead of the ValueError wrapping it.
        store(bytes);
        CompactReader reader(path());
        try {
            fn(reader);
        } catch (const CompactError& e) {
            return e.what();
        }
        // An empty string means no CompactError was thrown; bytes left unread after fn are not
        // checked.
        return "";
    }

   private:
    ScratchFile file_{"compact"};
};

TEST_F(CompactFile, OneQubitCollectionHasTheDocumentedBytes) {
    // one class; one circuit; no instructions; identity permutation of length 1; one qubit
    const Bytes bytes = write([](CompactWriter& w) {
        w.length(1);
        w.length(1);
        w.length(0);
        // 0x1000000 is 2 to the 24th: three 7-bit groups of zeros with the continuation bit, then
        // 24 - 21 = 3 bits left, giving 80 80 80 08.
        w.u32(0x1000000);
        w.u32(1);
    });
    EXPECT_EQ(bytes, (Bytes{0x01, 0x01, 0x00, 0x80, 0x80, 0x80, 0x08, 0x01}));

    // Read back as the layout reads it, with trailing bytes that must be left alone.
    Bytes with_tail = bytes;
    // The extra FF is never asked for, so it must cause no error.
    with_tail.push_back(0xFF);
    EXPECT_EQ(read_failure(with_tail,
                           [](CompactReader& r) {
                               EXPECT_EQ(r.length(), 1u);
                               EXPECT_EQ(r.length(), 1u);
                               EXPECT_EQ(r.length(), 0u);
                               EXPECT_EQ(r.u32(), 0x1000000u);
                               // The same one-byte varint also reads as a 64-bit value that fits
                               // in 32 bits.
                               EXPECT_EQ(r.u64_as_u32(), 1u);
                           }),
              "");
}

// One value and its expected bytes; bits decides which narrower writers and readers are run as
// well.
struct VarintCase {
    std::uint64_t value;
    int bits;  // the narrowest width that holds it
    Bytes bytes;
};

void PrintTo(const VarintCase& c, std::ostream* os) { *os << c.value; }

class CompactVarint : public CompactFile, public testing::WithParamInterface<VarintCase> {};

// All widths share one varint form, so a value that fits must give identical bytes through u64,
// u32 and u16.
TEST_P(CompactVarint, EncodesAndDecodesAtEveryWidthThatHoldsIt) {
    const VarintCase& c = GetParam();
    EXPECT_EQ(write([&](CompactWriter& w) { w.u64(c.value); }), c.bytes);
    EXPECT_EQ(read_failure(c.bytes, [&](CompactReader& r) { EXPECT_EQ(r.u64(), c.value); }), "");
    if (c.bits <= 32) {
        EXPECT_EQ(write([&](CompactWriter& w) { w.u32(static_cast<std::uint32_t>(c.value)); }), c.bytes);
        EXPECT_EQ(read_failure(c.bytes, [&](CompactReader& r) { EXPECT_EQ(r.u32(), c.value); }), "");
        EXPECT_EQ(read_failure(c.bytes, [&](CompactReader& r) { EXPECT_EQ(r.u64_as_u32(), c.value); }), "");
    }
    if (c.bits <= 16) {
        EXPECT_EQ(write([&](CompactWriter& w) { w.u16(static_cast<std::uint16_t>(c.value)); }), c.bytes);
        EXPECT_EQ(read_failure(c.bytes, [&](CompactReader& r) { EXPECT_EQ(r.u16(), c.value); }), "");
    }
}

// 300 is 0b100101100: its low seven bits 0x2C plus the continuation bit make AC, and 300 >> 7 = 2
// makes 02. 0xFFFF needs 16 bits, so it takes three bytes, ending in 03.
INSTANTIATE_TEST_SUITE_P(
    Values, CompactVarint,
    testing::Values(VarintCase{0, 16, {0x00}}, VarintCase{127, 16, {0x7F}}, VarintCase{128, 16, {0x80, 0x01}},
                    VarintCase{300, 16, {0xAC, 0x02}}, VarintCase{0xFFFF, 16, {0xFF, 0xFF, 0x03}},
                    VarintCase{0x2000008, 32, {0x88, 0x80, 0x80, 0x10}},  // identity permutation, length 2
                    VarintCase{0xFFFFFFFF, 32, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
                    VarintCase{0x100000000, 64, {0x80, 0x80, 0x80, 0x80, 0x10}},
                    VarintCase{std::numeric_limits<std::uint64_t>::max(),
                               64,
                               {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}}));

TEST_F(CompactFile, SignedValuesAreZigzagged) {
    const Bytes bytes = write([](CompactWriter& w) {
        w.i32(0);
        w.i32(-1);
        w.i32(1);
        w.i32(-2);
        w.i16(std::numeric_limits<std::int16_t>::min());
        w.i32(std::numeric_limits<std::int32_t>::min());
        w.i64(std::numeric_limits<std::int64_t>::min());
        w.i8(-1);
    });
    // The i16 minimum zigzags to 65535 (FF FF 03), the i32 minimum to 2^32 - 1 (five bytes ending
    // in 0F), and the i64 minimum to the largest u64 (ten bytes ending in 01); i8 -1 is the raw
    // byte FF.
    EXPECT_EQ(bytes, (Bytes{0x00, 0x01, 0x02, 0x03, 0xFF, 0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F,
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFF}));
}

// Writes one value of every form after `offset` filler bytes; reading checks each value.
void write_all_forms(CompactWriter& w, std::size_t offset) {
    // The filler shifts every later value so that its bytes can straddle a buffer boundary.
    w.raw(Bytes(offset, 0xAA));
    w.u8(0xFE);
    w.u16(0xFFFF);
    w.u32(0xFFFFFFFF);
    w.u64(std::numeric_limits<std::uint64_t>::max());
    w.u32(1);  // the stored qubit count
    w.i16(std::numeric_limits<std::int16_t>::max());
    w.i32(-123456);
    w.i64(std::numeric_limits<std::int64_t>::max());
    w.i8(-128);
    w.boolean(true);
    w.boolean(false);
    w.f32(-1.5f);
    w.f64(-0.0);
    w.f64(std::numeric_limits<double>::quiet_NaN());
    w.text("rz(pi/3)");
    w.text("t\xE2\x80\xA0");  // t†
    w.text("");
    w.bytes(Bytes{0x00, 0xFF});
    w.option(false);
    w.option(true);
    w.variant_index(7);
    w.length(3);
    // The length 8192 is the two-byte varint 80 40, and the data fills the scratch area exactly.
    w.text(std::string(COMPACT_BUFFER_SIZE, 'x'));  // the longest text the reader accepts
}

void read_all_forms(CompactReader& r, std::size_t offset) {
    Bytes filler(offset);
    // raw() takes exactly offset bytes, so the next read starts at the first value.
    r.raw(filler);
    EXPECT_EQ(filler, Bytes(offset, 0xAA));
    EXPECT_EQ(r.u8(), 0xFE);
    EXPECT_EQ(r.u16(), 0xFFFF);
    EXPECT_EQ(r.u32(), 0xFFFFFFFFu);
    EXPECT_EQ(r.u64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(r.u64_as_u32(), 1u);
    EXPECT_EQ(r.i16(), std::numeric_limits<std::int16_t>::max());
    EXPECT_EQ(r.i32(), -123456);
    EXPECT_EQ(r.i64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(r.i8(), -128);
    EXPECT_TRUE(r.boolean());
    EXPECT_FALSE(r.boolean());
    EXPECT_EQ(r.f32(), -1.5f);
    // -0.0 equals 0.0, so the sign bit is checked to show the bits survived; NaN is tested with
    // isnan, since it never equals itself.
    const double negative_zero = r.f64();
    EXPECT_TRUE(negative_zero == 0.0 && std::signbit(negative_zero));
    EXPECT_TRUE(std::isnan(r.f64()));
    EXPECT_EQ(r.text(), "rz(pi/3)");
    EXPECT_EQ(r.text(), "t\xE2\x80\xA0");
    EXPECT_EQ(r.text(), "");
    const std::span<const std::uint8_t> b = r.bytes();
    EXPECT_EQ(Bytes(b.begin(), b.end()), (Bytes{0x00, 0xFF}));
    EXPECT_FALSE(r.option());
    EXPECT_TRUE(r.option());
    EXPECT_EQ(r.variant_index(), 7u);
    EXPECT_EQ(r.length(), 3u);
    EXPECT_EQ(r.text(), std::string(COMPACT_BUFFER_SIZE, 'x'));
}

class CompactBufferEdge : public CompactFile, public testing::WithParamInterface<std::size_t> {};

TEST_P(CompactBufferEdge, EveryFormRoundTripsAcrossTheBufferBoundary) {
    // Offsets just below the buffer size put each value's bytes across the 8192-byte edge.
    const std::size_t offset = GetParam();
    // The writer's buffer edges fall at the same offsets as the reader's, since both use
    // COMPACT_BUFFER_SIZE.
    write([&](CompactWriter& w) { write_all_forms(w, offset); });
    EXPECT_EQ(read_compact_file(path(),
                                [&](CompactReader& r) {
                                    read_all_forms(r, offset);
                                    return 42;
                                }),
              42);
}

// Offsets a few bytes below 8192 put the multi-byte values on the edge, 8192 starts every value in
// a second buffer, and 3 * 8192 - 7 makes the filler itself span several refills.
INSTANTIATE_TEST_SUITE_P(Offsets, CompactBufferEdge,
                         testing::Values(0, 1, COMPACT_BUFFER_SIZE - 10, COMPACT_BUFFER_SIZE - 9,
                                         COMPACT_BUFFER_SIZE - 5, COMPACT_BUFFER_SIZE - 4,
                                         COMPACT_BUFFER_SIZE - 3, COMPACT_BUFFER_SIZE - 1,
                                         COMPACT_BUFFER_SIZE, 3 * COMPACT_BUFFER_SIZE - 7));

TEST_F(CompactFile, TruncationAnywhereIsTheEndOfBufferError) {
    const Bytes whole = write([](CompactWriter& w) { write_all_forms(w, 0); });
    const Read read_all = [](CompactReader& r) { read_all_forms(r, 0); };
    // The long text is the last value; cut inside everything before it, into its start and its end.
    const std::size_t stop = whole.size() - COMPACT_BUFFER_SIZE + 2;
    // The long text's 8192 data bytes start at whole.size() - 8192, so the cuts run from an empty
    // file up to one data byte into that text.
    for (std::size_t len = 0; len < stop; ++len) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(len));
        ASSERT_EQ(read_failure(cut, read_all), compact_text::UNEXPECTED_END) << "cut at " << len;
    }
    // Dropping only the final byte checks the end of the longest single raw read.
    EXPECT_EQ(read_failure(Bytes(whole.begin(), whole.end() - 1), read_all), compact_text::UNEXPECTED_END);
}

TEST_F(CompactFile, TextLongerThanTheScratchAreaIsWrittenButNotRead) {
    const std::string long_text(COMPACT_BUFFER_SIZE + 1, 'y');
    const Bytes bytes = write([&](CompactWriter& w) { w.text(long_text); });
    // 8193 is 0x2001, stored as the two-byte varint 81 40; the writer has no size limit on texts.
    EXPECT_EQ(bytes.size(), 2 + long_text.size());
    // to_scratch rejects any length above 8192 before reading the data, and the message is the
    // same one used for data that ends early.
    EXPECT_EQ(read_failure(bytes, [](CompactReader& r) { r.text(); }), compact_text::UNEXPECTED_END);
    EXPECT_EQ(read_failure(bytes, [](CompactReader& r) { r.bytes(); }), compact_text::UNEXPECTED_END);
}

// One malformed input: a label for failure output, the bytes, the read to run and the expected
// codec text.
struct BadInput {
    const char* what;
    Bytes bytes;
    void (*read)(CompactReader&);
    const char* message;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.what; }

class CompactRejects : public CompactFile, public testing::WithParamInterface<BadInput> {};

TEST_P(CompactRejects, MalformedData) {
    EXPECT_EQ(read_failure(GetParam().bytes, GetParam().read), GetParam().message) << GetParam().what;
}

void read_u16(CompactReader& r) { r.u16(); }
void read_u32(CompactReader& r) { r.u32(); }
void read_u64(CompactReader& r) { r.u64(); }
void read_count(CompactReader& r) { r.u64_as_u32(); }
void read_bool(CompactReader& r) { r.boolean(); }
void read_option(CompactReader& r) { r.option(); }
void read_variant(CompactReader& r) { r.variant_index(); }
void read_text(CompactReader& r) { r.text(); }

// For u16 the third byte may carry only 2 bits (at most 3), for u32 the fifth only 4 (at most 15),
// and for u64 the tenth only 1; a larger byte, including any with its continuation bit set, is
// BAD_VARINT. 80 80 80 80 10 is 2 to the 32nd, well formed as a 64-bit varint but too large for
// the 32-bit reads. In C3 28, the second byte is not a continuation byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompactRejects,
    testing::Values(
        BadInput{"u16 third byte too big", {0xFF, 0xFF, 0x04}, read_u16, compact_text::BAD_VARINT},
        BadInput{"u16 fourth byte", {0x80, 0x80, 0x80, 0x00}, read_u16, compact_text::BAD_VARINT},
        BadInput{"u32 fifth byte too big", {0xFF, 0xFF, 0xFF, 0xFF, 0x10}, read_u32,
                 compact_text::BAD_VARINT},
        BadInput{"u32 fifth byte continues", {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, read_u32,
                 compact_text::BAD_VARINT},
        BadInput{"u64 tenth byte too big", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
                 read_u64, compact_text::BAD_VARINT},
        BadInput{"varint cut short", {0x80, 0x80}, read_u32, compact_text::UNEXPECTED_END},
        BadInput{"qubit count over 32 bits", {0x80, 0x80, 0x80, 0x80, 0x10}, read_count,
                 compact_text::DESERIALIZE_ERROR},
        BadInput{"bool 2", {0x02}, read_bool, compact_text::BAD_BOOL},
        BadInput{"option 2", {0x02}, read_option, compact_text::BAD_OPTION},
        BadInput{"variant index over 32 bits", {0x80, 0x80, 0x80, 0x80, 0x10}, read_variant,
                 compact_text::BAD_ENUM},
        BadInput{"invalid utf-8", {0x02, 0xC3, 0x28}, read_text, compact_text::BAD_UTF8},
        BadInput{"text cut short", {0x03, 'a', 'b'}, read_text, compact_text::UNEXPECTED_END},
        BadInput{"empty file", {}, read_bool, compact_text::UNEXPECTED_END}));

struct Utf8Case {
    Bytes bytes;
    bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    for (const std::uint8_t b : c.bytes) *os << std::hex << static_cast<int>(b) << ' ';
}

class CompactUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(CompactUtf8, AcceptsExactlyWellFormedSequences) {
    const Bytes& b = GetParam().bytes;
    EXPECT_EQ(is_valid_utf8({reinterpret_cast<const char*>(b.data()), b.size()}), GetParam().valid);
}

// Each valid case sits on an edge of a range checked in is_valid_utf8, and most invalid ones lie
// just past such an edge.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, CompactUtf8,
    testing::Values(Utf8Case{{0x7F}, true}, Utf8Case{{0xC2, 0x80}, true}, Utf8Case{{0xDF, 0xBF}, true},
                    Utf8Case{{0xE0, 0xA0, 0x80}, true}, Utf8Case{{0xED, 0x9F, 0xBF}, true},
                    Utf8Case{{0xEF, 0xBF, 0xBF}, true}, Utf8Case{{0xF0, 0x90, 0x80, 0x80}, true},
                    Utf8Case{{0xF4, 0x8F, 0xBF, 0xBF}, true}, Utf8Case{{0xE2, 0x80, 0xA0}, true},
                    // overlong forms
                    Utf8Case{{0xC0, 0x80}, false}, Utf8Case{{0xC1, 0xBF}, false},
                    Utf8Case{{0xE0, 0x9F, 0xBF}, false}, Utf8Case{{0xF0, 0x8F, 0xBF, 0xBF}, false},
                    // surrogates, beyond U+10FFFF, stray and missing continuation bytes
                    Utf8Case{{0xED, 0xA0, 0x80}, false}, Utf8Case{{0xED, 0xBF, 0xBF}, false},
                    Utf8Case{{0xF4, 0x90, 0x80, 0x80}, false}, Utf8Case{{0xF5, 0x80, 0x80, 0x80}, false},
                    Utf8Case{{0xFF}, false}, Utf8Case{{0x80}, false}, Utf8Case{{0xE2, 0x80}, false},
                    Utf8Case{{0xE2, 0x28, 0xA0}, false}, Utf8Case{{0xF0, 0x90, 0x80, 0x7F}, false}));

// A length of 5 followed by a single byte fails inside read_compact_file, whose decoding() adds
// the read-failure prefix.
TEST_F(CompactFile, ReadFailuresBecomeValueErrors) {
    store({0x05, 'a'});
    try {
        read_compact_file(path(), [](CompactReader& r) { return std::string(r.text()); });
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Failed to read postcard data: Hit the end of buffer, expected more data");
    }
}

TEST_F(CompactFile, WriteFailuresBecomeValueErrors) {
    // /dev/full can be opened for writing, but every write to it fails, which forces the write
    // error.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // A failed write is reported whether it happens while streaming or in the final flush.
    for (std::size_t size : {std::size_t{1}, 3 * COMPACT_BUFFER_SIZE}) {
        // One byte fails only at finish()'s flush, while 3 * 8192 bytes fail when raw() flushes
        // its first full buffer.
        try {
            write_compact_file("/dev/full", [&](CompactWriter& w) { w.raw(Bytes(size, 1)); });
            FAIL() << "no error for " << size;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), "Failed to write postcard data: The serialize buffer is full");
        }
    }
}

// Creating or opening a file throws IOError directly, outside the ValueError mapping applied to
// codec failures.
TEST_F(CompactFile, PathsThatCannotBeOpenedAreIOErrors) {
    const std::string missing = testing::TempDir() + "no_such_dir_for_compact/file.bin";
    EXPECT_EQ(failure_of<IOError>([&] { CompactWriter w(missing); }),
              "Failed to create file: No such file or directory");
    EXPECT_EQ(failure_of<IOError>([] { CompactWriter w(testing::TempDir()); }),
              "Failed to create file: Is a directory");
    EXPECT_EQ(failure_of<IOError>([&] { CompactReader r(missing); }),
              "Failed to open file: No such file or directory");
    // A directory opens for reading on Linux but every read fails.
    EXPECT_THROW(read_compact_file(testing::TempDir(), [](CompactReader& r) { return r.u8(); }), ValueError);
}

// For a 100-byte file the cap is 100 / 4 = 25. The raw() of 40 bytes makes the first refill take
// all 100 bytes, leaving 60 in the buffer, so the cap becomes 60 / 4 = 15, and 60 when
// min_bytes_each is 0, which counts as 1.
TEST_F(CompactFile, ReserveHintIsCappedByTheRestOfTheFile) {
    store(Bytes(100, 0));
    CompactReader r(path());
    EXPECT_EQ(r.reserve_hint(10, 4, 1), 10u);
    EXPECT_EQ(r.reserve_hint(std::numeric_limits<std::uint32_t>::max(), 4, 1), 25u);
    Bytes skipped(40);
    r.raw(skipped);
    EXPECT_EQ(r.reserve_hint(std::numeric_limits<std::uint32_t>::max(), 4, 1), 15u);
    EXPECT_EQ(r.reserve_hint(1000, 0, 1), 60u);
}

// With nothing read, charging exactly the allowance meets the limit and passes, and one byte more
// fails. After 10 bytes are read, the limit is the allowance plus 160, reached exactly.
// reserve_hint takes the limit for all 1000 bytes, which leaves 16000 - 160 = 15840 bytes of
// memory. The 990 unread bytes then cap the first hint, and 15840 / 64 = 247 caps the second.
TEST_F(CompactFile, MemoryChargedIsBoundedByTheBytesRead) {
    // COMPACT_MEMORY_PER_BYTE bytes of memory per byte read, beyond an allowance of 1 MiB.
    store(Bytes(1000, 0));
    CompactReader r(path());
    r.charge(COMPACT_MEMORY_ALLOWANCE);
    EXPECT_EQ(failure_of<CompactError>([&] { r.charge(1); }), compact_text::TOO_DENSE);
    CompactReader fresh(path());
    fresh.charge(COMPACT_MEMORY_ALLOWANCE);
    Bytes ten(10);
    fresh.raw(ten);
    fresh.charge(10 * COMPACT_MEMORY_PER_BYTE);
    // Reserving stays within what the whole file may claim: COMPACT_MEMORY_PER_BYTE for each byte left.
    EXPECT_EQ(fresh.reserve_hint(1'000'000, 0, 1), 990u);
    EXPECT_EQ(fresh.reserve_hint(1'000'000, 0, 64), COMPACT_MEMORY_PER_BYTE * 990 / 64);
    EXPECT_EQ(failure_of<CompactError>([&] { fresh.charge(1); }), compact_text::TOO_DENSE);
}

// Each 80 80 80 00 reads as 0 with three padding bytes, so the 400 bytes read count as 100, and
// the limit becomes the allowance plus 1600.
TEST_F(CompactFile, OverlongVarintsDoNotCountAsData) {
    // "80 80 80 00" is a padded 0: one byte of data, not four, towards what the values may claim.
    Bytes padded;
    for (int k = 0; k < 100; ++k) padded.insert(padded.end(), {0x80, 0x80, 0x80, 0x00});
    store(padded);
    CompactReader r(path());
    r.charge(COMPACT_MEMORY_ALLOWANCE);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(r.u32(), 0u);
    r.charge(100 * COMPACT_MEMORY_PER_BYTE);
    EXPECT_EQ(failure_of<CompactError>([&] { r.charge(1); }), compact_text::TOO_DENSE);
}

}  // namespace
}  // namespace eqvora
