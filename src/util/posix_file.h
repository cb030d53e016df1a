#pragma once
/// The POSIX file calls as the file formats use them. Each call runs the interrupt check first, and a call
/// that a signal interrupts (EINTR) is retried, check included, so that Ctrl-C stops an open, read or
/// write blocked on a pipe or a FIFO.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace eqvora {

/// The operating system's text for an errno value ("No such file or directory").
std::string os_error_text(int error_number);

/// open(2); -1 with errno set on failure.
int open_file(const std::string& path, int flags, mode_t mode = 0);
/// read(2) of at most `size` bytes: the count read, 0 at the end, -1 with errno set on failure.
ssize_t read_some(int fd, void* data, std::size_t size);
/// Writes all `size` bytes: 0, or the errno of the failure (EIO when the system writes nothing).
int write_all(int fd, const void* data, std::size_t size);

}  // namespace eqvora
