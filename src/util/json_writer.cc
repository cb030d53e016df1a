/*
 * Builds compact JSON in out_ while a stack of open frames decides where commas go and rejects
 * misplaced keys, values or closers with InternalFailure. In file mode, each value or closed
 * container flushes the buffer once it holds 8192 bytes. finish checks for one complete root
 * value, then flushes and commits, turning system write errors into ValueError.
 */
#include "util/json_writer.h"

#include <charconv>
#include <system_error>

#include "util/failure.h"

namespace eqvora {

namespace {

constexpr std::size_t FILE_BUFFER_SIZE = 8192;

// Runs one step of the file output, reporting a failed write as the documented ValueError.
template <class Step>
void reporting_write_errors(Step step) {
    try {
        step();
    } catch (const std::system_error& e) {
        throw ValueError(JSON_WRITE_FAILURE + e.code().message());
    }
}

// The two-character escapes; every other control character is written as \u00XX.
const char* short_escape(unsigned char c) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return nullptr;
    }
}

}  // namespace

JsonWriter::JsonWriter(const std::string& path) : file_(std::in_place, path) {
    out_.reserve(2 * FILE_BUFFER_SIZE);
}

void JsonWriter::flush() {
    // If the write throws, out_ is not cleared, so its bytes are still held.
    reporting_write_errors([&] { file_->write(out_.data(), out_.size()); });
    out_.clear();
}

void JsonWriter::flush_if_full() {
    // In string mode file_ is empty, so out_ keeps the whole document for text().
    if (file_ && out_.size() >= FILE_BUFFER_SIZE) flush();
}

// At top level only one value is allowed. In an object a value must follow a key, and key() has
// already written any comma. In an array a comma goes before every element but the first.
void JsonWriter::before_value() {
    if (open_.empty()) {
        EQ_CHECK(!root_written_, "JSON document already has its value");
        root_written_ = true;
        return;
    }
    Frame& top = open_.back();
    if (top.object) {
        EQ_CHECK(top.after_key, "JSON object member without a key");
        top.after_key = false;
    } else if (top.has_members) {
        out_ += ',';
    }
    top.has_members = true;
}

void JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    open_.push_back({false, false, false});
}

void JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    open_.push_back({true, false, false});
}

void JsonWriter::end_container(bool object, char close) {
    // Closing needs a frame of the same kind and no key still waiting for its value; for example,
    // {"a": followed by end_object fails.
    EQ_CHECK(!open_.empty() && open_.back().object == object && !open_.back().after_key,
             "unbalanced JSON container");
    open_.pop_back();
    out_ += close;
    flush_if_full();
}

void JsonWriter::end_array() { end_container(false, ']'); }
void JsonWriter::end_object() { end_container(true, '}'); }

void JsonWriter::key(std::string_view k) {
    EQ_CHECK(!open_.empty() && open_.back().object && !open_.back().after_key, "JSON key outside an object");
    Frame& top = open_.back();
    if (top.has_members) out_ += ',';
    append_quoted(k);
    out_ += ':';
    top.after_key = true;
}

void JsonWriter::string(std::string_view s) {
    before_value();
    append_quoted(s);
    flush_if_full();
}

void JsonWriter::uint64(std::uint64_t v) {
    before_value();
    char digits[24];
    // The largest uint64 has 20 digits and the smallest int64 has 19 digits plus a sign, so 24
    // chars always hold the result.
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    flush_if_full();
}

void JsonWriter::int64(std::int64_t v) {
    before_value();
    char digits[24];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    flush_if_full();
}

void JsonWriter::append_quoted(std::string_view s) {
    static constexpr char HEX[] = "0123456789abcdef";
    out_ += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (const char* escape = short_escape(c)) {
            out_ += escape;
        } else if (c < 0x20) {
            out_ += "\\u00";
            out_ += HEX[c >> 4];
            out_ += HEX[c & 0xF];
        } else {
            out_ += ch;
        }
    }
    out_ += '"';
}

void JsonWriter::finish() {
    EQ_CHECK(open_.empty() && root_written_, "incomplete JSON document");
    if (!file_) return;
    flush();
    // Commit runs only after the last bytes are flushed; its system errors become the same
    // ValueError.
    reporting_write_errors([&] { file_->commit(); });
}

}  // namespace eqvora
