#include "util/posix_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "util/interrupt.h"

namespace eqvora {

namespace {

// Runs `call` until no signal interrupts it. A pending interrupt stops it first: one that came before the
// call, whose signal interrupted nothing, as well as one whose signal interrupted the blocked call.
template <class Call>
auto retry_after_signals(Call call) {
    for (;;) {
        check_interrupt();
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

}  // namespace

std::string os_error_text(int error_number) {
    return std::error_code(error_number, std::system_category()).message();
}

int open_file(const std::string& path, int flags, mode_t mode) {
    return retry_after_signals([&] { return ::open(path.c_str(), flags, mode); });
}

ssize_t read_some(int fd, void* data, std::size_t size) {
    return retry_after_signals([&] { return ::read(fd, data, size); });
}

int write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = retry_after_signals([&] { return ::write(fd, bytes + done, size - done); });
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace eqvora
