/*
 * Checks OutputFile from the outside. The target changes only on commit(), and dropping the object
 * removes its temporary file. Dangling symbolic links (relative, absolute, into a subfolder,
 * chained) are written through and stay links, while links that cannot be resolved raise IOError.
 * In a sticky shared folder, links are followed only under the protected-symlink rule, and the
 * cases that give files away run only as root. Special files are written in place, and a missing
 * folder or a directory path raises IOError.
 */
#include "util/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "util/failure.h"
#include "util/failure_of.test.h"
#include "util/scratch_file.test.h"

namespace eqvora {
namespace {

// The names in the folder of `file` that start like it: the file and any temporary file beside it.
std::vector<std::string> files_like(const ScratchFile& file) {
    const std::filesystem::path path(file.path());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        const std::string name = entry.path().filename().string();
        // The temporary name keeps the target's base name after a leading dot, so the substring
        // match counts it along with the target.
        if (name.find(path.filename().string()) != std::string::npos) names.push_back(name);
    }
    return names;
}

TEST(OutputFile, ReplacesTheTargetOnlyOnCommit) {
    const ScratchFile file("output_file");
    file.store(std::vector<std::uint8_t>{'o', 'l', 'd'});
    {
        OutputFile out(file.path());
        out.write("new contents", 12);
        EXPECT_EQ(file.text(), "old");  // written beside the target so far
        // Two names: the untouched target and the temporary file holding the new bytes.
        EXPECT_EQ(files_like(file).size(), 2u);
    }
    EXPECT_EQ(file.text(), "old");  // dropped before commit: the target stays, the temporary file goes
    EXPECT_EQ(files_like(file).size(), 1u);
    OutputFile out(file.path());
    out.write("new contents", 12);
    out.commit();
    EXPECT_EQ(file.text(), "new contents");
    EXPECT_EQ(files_like(file).size(), 1u);
}

// A folder of one running test, removed with what it holds.
class ScratchFolder {
   public:
    // The path ends in a slash, so tests build names by appending to it.
    explicit ScratchFolder(const ScratchFile& name) : path_(name.path() + "_folder/") {
        std::filesystem::create_directory(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

   private:
    std::string path_;
};

void write_and_commit(const std::string& path, const std::string& text) {
    OutputFile out(path);
    out.write(text.data(), text.size());
    out.commit();
}

// Reads the whole file as bytes; a file that cannot be opened reads as the empty string.
std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct DanglingLink {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // (link, what it points to), in the folder
    std::string written;                                     // the file the write creates
};

class DanglingLinks : public testing::TestWithParam<DanglingLink> {};

TEST_P(DanglingLinks, AreWrittenThroughAndStay) {
    const ScratchFile name("output_file");
    const ScratchFolder folder(name);
    std::filesystem::create_directory(folder.path() + "sub");
    for (const auto& [link, target] : GetParam().links) {
        // A target beginning with "/" is made absolute inside the scratch folder: "/new" becomes
        // the folder path plus "new".
        std::filesystem::create_symlink(target.starts_with("/") ? folder.path() + target.substr(1) : target,
                                        folder.path() + link);
    }
    write_and_commit(folder.path() + "link", "through the link");
    EXPECT_EQ(text_of(folder.path() + GetParam().written), "through the link");
    // The rename lands on the resolved target, so the name that was written stays a symbolic link.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() + "link"));
    EXPECT_EQ(text_of(folder.path() + "link"), "through the link");
}

INSTANTIATE_TEST_SUITE_P(
    OutputFile, DanglingLinks,
    testing::Values(DanglingLink{"Relative", {{"link", "new"}}, "new"},
                    DanglingLink{"Absolute", {{"link", "/new"}}, "new"},
                    DanglingLink{"IntoAFolder", {{"link", "sub/new"}}, "sub/new"},
                    DanglingLink{"Chain", {{"link", "sub/next"}, {"sub/next", "../new"}}, "new"}),
    [](const testing::TestParamInfo<DanglingLink>& info) { return std::string(info.param.name); });

TEST(OutputFile, DanglingLinksThatCannotBeWrittenThroughAreIOErrors) {
    const ScratchFile name("output_file");
    const ScratchFolder folder(name);
    // This link resolves to a path whose folder does not exist, so creating the temporary file
    // there fails with ENOENT.
    std::filesystem::create_symlink("no_such_folder/new", folder.path() + "nowhere");
    // A link to itself never ends; following stops after the hop limit with ELOOP.
    std::filesystem::create_symlink("loop", folder.path() + "loop");
    EXPECT_EQ(failure_of<IOError>([&] { OutputFile out(folder.path() + "nowhere"); }),
              "Failed to create file: No such file or directory");
    EXPECT_EQ(failure_of<IOError>([&] { OutputFile out(folder.path() + "loop"); }),
              "Failed to create file: Too many levels of symbolic links");
}

// In a sticky folder that anyone may write, a dangling link is followed only when the user or the folder's
// owner owns it. Giving files away takes root.
struct SharedFolderLink {
    const char* name;
    uid_t folder_owner, link_owner;  // kUser: the user running the test
    bool followed;
};
// kUser is a marker that owner() below maps to the effective user id; kOther is another account
// id.
constexpr uid_t kUser = static_cast<uid_t>(-2);
constexpr uid_t kOther = 65534;

class SharedFolderLinks : public testing::TestWithParam<SharedFolderLink> {};

TEST_P(SharedFolderLinks, FollowOnlyTheirOwnersLinks) {
    const SharedFolderLink& c = GetParam();
    const auto owner = [](uid_t uid) { return uid == kUser ? ::geteuid() : uid; };
    // Giving the folder or the link to another account needs root, so only the TheUsersOwn case
    // runs unprivileged.
    if ((c.folder_owner != kUser || c.link_owner != kUser) && ::geteuid() != 0) GTEST_SKIP() << "needs root";
    const ScratchFile name("output_file");
    const ScratchFolder outside(name);
    const std::string shared = outside.path() + "shared/";
    std::filesystem::create_directory(shared);
    // Sticky and writable by anyone, like /tmp, which makes the folder shared in the sense of
    // may_follow.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // A group of -1 leaves the group unchanged.
    ASSERT_EQ(::lchown(shared.c_str(), owner(c.folder_owner), static_cast<gid_t>(-1)), 0);
    const std::string link = shared + "link";
    // The link points to a file that does not exist yet, so it is dangling and goes through the
    // shared-folder check.
    std::filesystem::create_symlink(outside.path() + "target", link);
    ASSERT_EQ(::lchown(link.c_str(), owner(c.link_owner), static_cast<gid_t>(-1)), 0);
    if (c.followed) {
        write_and_commit(link, "followed");
        EXPECT_EQ(text_of(outside.path() + "target"), "followed");
    } else {
        EXPECT_EQ(failure_of<IOError>([&] { OutputFile out(link); }),
                  "Failed to create file: Permission denied");
        EXPECT_FALSE(std::filesystem::exists(outside.path() + "target"));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // No temporary file left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside.path()), {}), c.followed ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    OutputFile, SharedFolderLinks,
    testing::Values(SharedFolderLink{"TheUsersOwn", kUser, kUser, true},
                    SharedFolderLink{"TheFolderOwners", kOther, kOther, true},
                    SharedFolderLink{"AnotherUsers", kUser, kOther, false}),
    [](const testing::TestParamInfo<SharedFolderLink>& info) { return std::string(info.param.name); });

TEST(OutputFile, SpecialFilesAreWrittenInPlace) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // /dev/null exists and is no regular file, so it is opened with truncation and written
    // directly; commit() only closes it.
    OutputFile null("/dev/null");
    null.write("x", 1);
    null.commit();
    OutputFile full("/dev/full");
    try {
        full.write("x", 1);
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        // The write error keeps its errno as the system_error code.
        EXPECT_EQ(e.code().value(), ENOSPC);
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    // /dev/full is still a character device afterwards: no regular file was renamed over it.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(OutputFile, FoldersThatCannotHoldTheFileAreIOErrors) {
    // With no folder to hold it, creating the temporary file fails with ENOENT.
    EXPECT_EQ(failure_of<IOError>([] { OutputFile out(testing::TempDir() + "no_such_dir_for_output/x"); }),
              "Failed to create file: No such file or directory");
    // The directory exists and is no regular file, so it is opened for writing in place, which the
    // system refuses with EISDIR.
    EXPECT_EQ(failure_of<IOError>([] { OutputFile out(testing::TempDir()); }),
              "Failed to create file: Is a directory");
}

}  // namespace
}  // namespace eqvora
