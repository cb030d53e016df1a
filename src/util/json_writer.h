#pragma once
/// A streaming writer of compact JSON (no spaces, no final newline) into a string or a file. It
/// places commas and colons itself; strings get the standard escapes and every other byte,
/// non-ASCII UTF-8 included, is written as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/output_file.h"

namespace eqvora {

/// How a failed write of a JSON file begins.
inline constexpr const char* JSON_WRITE_FAILURE = "Failed to write JSON: ";

class JsonWriter {
   public:
    /// Writes into a string, read with text().
    JsonWriter() = default;
    /// Writes into a file at `path` through an 8192-byte buffer; the file replaces what was at `path`
    /// only once finish() has written all of it (see OutputFile). Throws IOError "Failed to create
    /// file: ..." when it cannot be created, and ValueError "Failed to write JSON: ..." with the
    /// system's text when a write fails.
    explicit JsonWriter(const std::string& path);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void begin_array();
    void end_array();
    void begin_object();
    void end_object();
    /// The key of the next member of the open object; its value is written next.
    void key(std::string_view k);
    void string(std::string_view s);
    void uint64(std::uint64_t v);
    void int64(std::int64_t v);

    /// The text written so far (string mode).
    const std::string& text() const { return out_; }
    /// Checks that the document is complete; in file mode flushes and closes the file.
    void finish();

   private:
    struct Frame {
        bool object;
        bool has_members;
        bool after_key;
    };
    void before_value();
    void end_container(bool object, char close);
    void append_quoted(std::string_view s);
    void flush_if_full();
    void flush();

    std::string out_;
    std::vector<Frame> open_;
    bool root_written_ = false;
    std::optional<OutputFile> file_;
};

}  // namespace eqvora
