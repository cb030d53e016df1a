#pragma once
/// A file that is replaced only by a complete write. The bytes go to a temporary file in the target's
/// folder, which commit() flushes to disk and renames over the target; a failed write, or an OutputFile
/// dropped before commit(), removes the temporary file and leaves the target as it was. A target that
/// exists and is no regular file (a FIFO, a terminal, /dev/null) cannot be replaced and is written
/// directly, and so is an open file named through its descriptor (/dev/stdout redirected to a file). A
/// symbolic link stays: the file it points to is replaced, or created when it does not exist yet; a
/// dangling link in a sticky folder that anyone may write (/tmp) is followed only when the user or the
/// folder's owner owns it, as the kernel's protected-symlink rule has it (IOError "Failed to create file:
/// Permission denied").

#include <cstddef>
#include <string>

namespace eqvora {

class OutputFile {
   public:
    /// Throws IOError "Failed to create file: " and the system's text when the file cannot be created
    /// (or, for an existing file, when it is not writable).
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Writes all `size` bytes; throws std::system_error with the system's error on failure.
    void write(const void* data, std::size_t size);
    /// Flushes and closes the file and puts it in place of the target; throws std::system_error on failure.
    void commit();

   private:
    [[noreturn]] void fail(int error_number);

    int fd_ = -1;
    std::string target_;
    std::string temporary_;  // empty when the target is written directly
};

}  // namespace eqvora
