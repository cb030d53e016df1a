#pragma once
/// Failures of the core: InternalFailure for broken invariants and failed checks, and typed
/// errors (ValueError, IOError) that the Python boundary maps one to one.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace eqvora {

/// A failed check inside the core. Carries the message and the source location of the check.
class InternalFailure : public std::exception {
   public:
    InternalFailure(std::string message, const char* file, int line)
        : message_(std::move(message)), file_(file), line_(line) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    const char* file() const { return file_; }
    int line() const { return line_; }

   private:
    std::string message_;
    const char* file_;
    int line_;
};

/// Input that an operation checks and rejects; becomes Python's ValueError.
class ValueError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

/// A file that cannot be created or opened; becomes Python's OSError.
class IOError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail_at(std::string message, const char* file, int line);

/// The standard messages of failures that have no text of their own.
std::string bounds_message(std::size_t len, std::size_t index);
std::string range_message(std::size_t end, std::size_t len);
inline constexpr const char* MISSING_VALUE_MESSAGE = "missing value";
inline constexpr const char* REMAINDER_BY_ZERO_MESSAGE = "remainder by zero";

[[noreturn]] void fail_bounds_at(std::size_t len, std::size_t index, const char* file, int line);

}  // namespace eqvora

#define EQ_FAIL(message) ::eqvora::fail_at((message), __FILE__, __LINE__)
#define EQ_CHECK(cond, message)     \
    do {                            \
        if (!(cond)) [[unlikely]] { \
            EQ_FAIL(message);       \
        }                           \
    } while (0)
/// Checks `index < len`, failing with the standard bounds message.
#define EQ_CHECK_INDEX(index, len)                                                                       \
    do {                                                                                                 \
        const std::size_t eq_index_ = static_cast<std::size_t>(index);                                  \
        const std::size_t eq_len_ = static_cast<std::size_t>(len);                                      \
        if (eq_index_ >= eq_len_) [[unlikely]] ::eqvora::fail_bounds_at(eq_len_, eq_index_, __FILE__, __LINE__); \
    } while (0)

namespace eqvora {
/// Checked element access for any contiguous container: the only way input-dependent indices are read.
template <class Container>
auto& at(Container& c, std::size_t index) {
    EQ_CHECK_INDEX(index, c.size());
    return c[index];
}
}  // namespace eqvora
