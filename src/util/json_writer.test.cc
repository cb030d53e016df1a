/*
 * Checks that JsonWriter produces exact compact text, with no spaces between tokens: nested
 * documents built by the helpers below, every control-character escape, misuse that throws
 * InternalFailure, and file output that must match the in-memory text byte for byte. It also
 * checks the messages for failures to create or write the file. Each object member is written as
 * key() and then its value, every begin has a matching end, and finish() closes the document.
 */
#include "util/json_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "util/failure.h"
#include "util/scratch_file.test.h"
#include "util/str_cat.h"

namespace eqvora {
namespace {

// One circuit as the export writes it: [[q, m], [[gate, qubits, qubits], ...]].
void write_circuit(JsonWriter& w) {
    // The outer array holds the sizes [2,2] and then the gate list, exactly as CIRCUIT spells it
    // out.
    w.begin_array();
    w.begin_array();
    w.uint64(2);
    w.uint64(2);
    w.end_array();
    w.begin_array();
    for (const auto& [gate, qubits] : {std::pair{"h", 1}, std::pair{"cx", 2}}) {
        w.begin_array();
        w.string(gate);
        // Each gate writes its qubit list twice, so h gives ["Q0"],["Q0"] and cx gives
        // ["Q0","Q1"],["Q0","Q1"].
        for (int copy = 0; copy < 2; ++copy) {
            w.begin_array();
            for (int q = 0; q < qubits; ++q) w.string(str_cat("Q", std::to_string(q)));
            w.end_array();
        }
        w.end_array();
    }
    w.end_array();
    w.end_array();
}

// Writes a header of [[0],[0]], then an object with one key "i_0" per class, each holding two
// circuits. With 0 classes this is "[[[0],[0]],{}]".
void write_document(JsonWriter& w, int classes) {
    w.begin_array();
    w.begin_array();
    w.begin_array();
    w.uint64(0);
    w.end_array();
    w.begin_array();
    w.uint64(0);
    w.end_array();
    w.end_array();
    w.begin_object();
    for (int i = 0; i < classes; ++i) {
        w.key(std::to_string(i) + "_0");
        w.begin_array();
        write_circuit(w);
        write_circuit(w);
        w.end_array();
    }
    w.end_object();
    w.end_array();
    w.finish();
}

// The compact text of one write_circuit call, used twice per class in the expected output.
constexpr const char* CIRCUIT = R"([[2,2],[["h",["Q0"],["Q0"]],["cx",["Q0","Q1"],["Q0","Q1"]]]])";

TEST(JsonWriter, WritesCompactDocuments) {
    JsonWriter empty;
    write_document(empty, 0);
    EXPECT_EQ(empty.text(), "[[[0],[0]],{}]");

    JsonWriter one;
    write_document(one, 1);
    EXPECT_EQ(one.text(), std::string("[[[0],[0]],{\"0_0\":[") + CIRCUIT + "," + CIRCUIT + "]}]");

    JsonWriter mixed;
    mixed.begin_object();
    mixed.key("a");
    mixed.begin_array();
    mixed.end_array();
    mixed.key("b");
    mixed.begin_object();
    mixed.end_object();
    mixed.key("n");
    mixed.begin_array();
    // The extremes of both integer types must print in full; the int64 minimum has no positive
    // counterpart of the same type.
    mixed.int64(std::numeric_limits<std::int64_t>::min());
    mixed.int64(-1);
    mixed.uint64(std::numeric_limits<std::uint64_t>::max());
    mixed.end_array();
    mixed.end_object();
    mixed.finish();
    EXPECT_EQ(mixed.text(), R"({"a":[],"b":{},"n":[-9223372036854775808,-1,18446744073709551615]})");
}

TEST(JsonWriter, EscapesExactlyQuotesBackslashesAndControlCharacters) {
    static const char* const CONTROL[32] = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
    for (int c = 0; c < 32; ++c) {
        JsonWriter w;
        w.string(std::string(1, static_cast<char>(c)));
        EXPECT_EQ(w.text(), std::string("\"") + CONTROL[c] + "\"") << "character " << c;
    }

    // Keys are escaped like strings; the forward slash is not escaped.
    JsonWriter w;
    w.begin_object();
    w.key("k\"\\\n");
    w.string("t\xE2\x80\xA0 \"q\" a\\b / \x7F \xC3\xA9");  // †, DEL and é pass through
    w.end_object();
    EXPECT_EQ(w.text(), "{\"k\\\"\\\\\\n\":\"t\xE2\x80\xA0 \\\"q\\\" a\\\\b / \x7F \xC3\xA9\"}");
}

TEST(JsonWriter, MisuseIsAnInternalFailure) {
    {
        JsonWriter w;
        w.begin_object();
        EXPECT_THROW(w.uint64(1), InternalFailure);  // a member needs a key
    }
    {
        JsonWriter w;
        w.begin_array();
        EXPECT_THROW(w.key("k"), InternalFailure);
        EXPECT_THROW(w.end_object(), InternalFailure);
        EXPECT_THROW(w.finish(), InternalFailure);
    }
    {
        JsonWriter w;
        w.uint64(1);
        EXPECT_THROW(w.uint64(2), InternalFailure);  // one root value
    }
}

TEST(JsonFile, FileHoldsTheSameTextAsTheString) {
    const ScratchFile file("json_writer");
    // Enough classes to pass through the file buffer several times.
    JsonWriter in_memory;
    // 300 classes make the text longer than three 8192-byte spans, which the assertion below
    // checks.
    write_document(in_memory, 300);
    ASSERT_GT(in_memory.text().size(), 3 * 8192u);
    {
        // The writer sits in its own scope, so it is destroyed before the file is read back.
        JsonWriter to_file(file.path());
        write_document(to_file, 300);
    }
    EXPECT_EQ(file.text(), in_memory.text());
}

TEST(JsonFile, FileFailuresAreReported) {
    try {
        // Naming a directory fails when the writer is constructed, before anything is written.
        JsonWriter w(testing::TempDir());
        FAIL() << "created a directory path";
    } catch (const IOError& e) {
        EXPECT_STREQ(e.what(), "Failed to create file: Is a directory");
    }
    // /dev/full opens for writing but fails every write with ENOSPC; the test is skipped where it
    // is absent.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    try {
        JsonWriter w("/dev/full");
        // The error may come from any call in write_document, including finish(); the catch below
        // takes it whichever call throws.
        write_document(w, 1);
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Failed to write JSON: No space left on device");
    }
}

}  // namespace
}  // namespace eqvora
