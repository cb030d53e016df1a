#include "util/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "util/failure.h"
#include "util/posix_file.h"
#include "util/rng.h"

namespace eqvora {

namespace {

// The temporary file keeps a recognizable prefix of the target's name, short enough for any name limit.
constexpr std::size_t TEMPORARY_NAME_PREFIX = 128;
constexpr int TEMPORARY_NAME_ATTEMPTS = 64;
// Links followed in a chain before giving up, as the system does.
constexpr int MAX_LINKS = 40;

[[noreturn]] void throw_create_error(int error_number) {
    throw IOError("Failed to create file: " + os_error_text(error_number));
}

// The folder part of a path, with its final slash; empty for a name in the current folder.
std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The path a symbolic link points to, a relative one taken from the link's folder; none, with errno set, when
// `path` is no link or its target is longer than a path can be.
std::optional<std::string> link_target(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) == sizeof target) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    const std::string next(target, static_cast<std::size_t>(n));
    return next.starts_with("/") ? next : folder_of(path) + next;
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N name a file that the process holds open (a shell's "> out"):
// the output belongs in that open file, as with a pipe, not in a new file renamed over its name.
bool names_open_descriptor(std::string path) {
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        if (path.starts_with("/proc/") || path.starts_with("/dev/fd/")) return true;
        const std::optional<std::string> next = link_target(path);
        if (!next) return false;
        path = *next;
    }
    return false;
}

// The kernel's rule for protected symbolic links: in a sticky folder that anyone may write (/tmp), a link is
// followed only when the user or the folder's owner owns it, so that another user's link cannot send a file
// elsewhere.
bool may_follow(const struct stat& link, const std::string& folder) {
    struct stat dir {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// Where a dangling symbolic link points, through any chain of links. The system resolves no link to a file
// that does not exist, so each is followed here, under the kernel's rule for links in shared folders.
std::string dangling_link_target(std::string path) {
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
        if (!may_follow(link, folder_of(path))) throw_create_error(EACCES);
        const std::optional<std::string> next = link_target(path);
        if (!next) throw_create_error(errno);
        path = *next;
    }
    throw_create_error(ELOOP);
}

// A symbolic link is kept: the file it points to is the one replaced, or, when it points to no file yet,
// created.
std::string resolved_target(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : dangling_link_target(path);
}

std::string temporary_name(const std::string& target, std::uint32_t salt) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", salt);
    return folder + "." + base.substr(0, TEMPORARY_NAME_PREFIX) + suffix;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) {
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && (!S_ISREG(existing.st_mode) || names_open_descriptor(path))) {
        fd_ = open_file(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) throw_create_error(errno);
        return;
    }
    target_ = resolved_target(path);
    // Replacing a file must need the same right as truncating it.
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) throw_create_error(errno);
    Rng rng = Rng::from_os();
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS && fd_ < 0; ++attempt) {
        temporary_ = temporary_name(target_, rng.next_u32());
        // A new file gets the mode of any new file: 0666 less the umask.
        fd_ = open_file(temporary_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) throw_create_error(errno);
    if (exists) {
        // A replaced file keeps its permissions, and its owner where the system allows it.
        (void)::fchown(fd_, existing.st_uid, existing.st_gid);
        (void)::fchmod(fd_, existing.st_mode & 07777);
    }
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::fail(int error_number) {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlink(std::exchange(temporary_, {}).c_str());
    throw std::system_error(error_number, std::system_category());
}

void OutputFile::write(const void* data, std::size_t size) {
    EQ_CHECK(fd_ >= 0, "output file written after it was closed");
    if (const int error = write_all(fd_, data, size); error != 0) fail(error);
}

void OutputFile::commit() {
    EQ_CHECK(fd_ >= 0, "output file committed twice");
    if (temporary_.empty()) {
        // close() can be the first to hear of a failed write (network file systems).
        if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) fail(errno);
        return;
    }
    // EINVAL: a file system that cannot sync; the rename still only follows a complete write.
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(errno);
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) fail(errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
    temporary_.clear();
}

}  // namespace eqvora
