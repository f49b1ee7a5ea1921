// Output files: written beside the name and renamed into place; whatever the name pointed at
// before (a FIFO, a device node, a link, an older file) is left as it was when the write fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include "zp/OutputFile.h"

namespace fs = std::filesystem;

namespace {

// Drives zp::OutputFile on real files in a fresh TempDir: Open a name, write through Stream, then
// Commit or let the object be destroyed. ReadAll and Leftovers judge the outcome from outside, by
// the content under the name and by stray entries in the folder. Two tests fork, because the user
// id, the signal setting and the file size limit belong to the whole process. There the child
// reports through its exit code, and the parent looks at the files only after waitpid has
// returned.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Success rests on Open and Commit alone. The text goes through c_str, so it ends at its first
// zero character.
bool WriteText(const std::string& path, const std::string& text) {
    zp::OutputFile out;
    if (!out.Open(path)) return false;
    std::fputs(text.c_str(), out.Stream());
    return out.Commit();
}

// Names in the folder other than those given: a temporary file left behind shows up here.
std::vector<std::string> Leftovers(const fs::path& dir, std::initializer_list<std::string> known) {
    std::vector<std::string> extra;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // Known names that are absent are not reported, so a caller may list a name that exists
        // only in some of its cases, such as "fifo".
        if (std::find(known.begin(), known.end(), name) == known.end()) extra.push_back(name);
    }
    return extra;
}

}  // namespace

TEST(OutputFileTest, NewFileAppearsWholeWithTheUmasksPermissions) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string path = (dir.Path() / "new.txt").string();
    zp::OutputFile out;
    ASSERT_TRUE(out.Open(path));
    std::fputs("hello", out.Stream());
    EXPECT_FALSE(fs::exists(path)) << "the name appears only on Commit";
    ASSERT_TRUE(out.Commit()) << out.ErrorText();
    EXPECT_EQ(ReadAll(path), "hello");
    // The umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // With a umask of 022, for example, 0666 & ~022 gives 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    EXPECT_TRUE(Leftovers(dir.Path(), {"new.txt"}).empty());
}

TEST(OutputFileTest, ReplacesAnOlderFileKeepingItsPermissions) {
    TempDir dir;
    const fs::path path = dir.Path() / "old.txt";
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before its mode is changed.
    std::ofstream(path) << "older content";
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(WriteText(path.string(), "new"));
    EXPECT_EQ(ReadAll(path), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // A new file under a umask of 022 would have 0644, so 0640 has to come from the older file.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(OutputFileTest, DiscardLeavesTheOlderFileAndNoTemporaryFile) {
    TempDir dir;
    const fs::path path = dir.Path() / "keep.txt";
    std::ofstream(path) << "keep me";
    {
        zp::OutputFile out;
        ASSERT_TRUE(out.Open(path.string()));
        // These bytes must not reach keep.txt, whether they are still in the stream's buffer or
        // already in the temporary file.
        std::fputs("half", out.Stream());
    }  // destroyed without Commit
    EXPECT_EQ(ReadAll(path), "keep me");
    EXPECT_TRUE(Leftovers(dir.Path(), {"keep.txt"}).empty());
}

TEST(OutputFileTest, LinkToARegularFileIsWrittenThroughAndStaysALink) {
    TempDir dir;
    const fs::path file = dir.Path() / "real.txt", link = dir.Path() / "link.txt";
    std::ofstream(file) << "before";
    fs::create_symlink(file, link);
    ASSERT_TRUE(WriteText(link.string(), "after"));
    // Renaming onto the link's own path would turn it into a regular file and leave real.txt at
    // "before"; this check and the next rule that out.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(file), "after");
    EXPECT_TRUE(Leftovers(dir.Path(), {"real.txt", "link.txt"}).empty());
}

// Names that must never be written, removed or replaced: each is refused and left as it was.
TEST(OutputFileTest, RefusesWhatIsNotARegularFileAndLeavesItAsItWas) {
    struct Case {
        const char* what;
        int expectedErrno;
        // Makes the thing under NAME in DIR; false when this machine cannot (no mknod right).
        bool (*make)(const fs::path& dir, const fs::path& name);
    };
    const Case cases[] = {
        {"FIFO", EINVAL, [](const fs::path&, const fs::path& n) { return ::mkfifo(n.c_str(), 0644) == 0; }},
        {"device node", EINVAL,
         [](const fs::path&, const fs::path& n) { return ::mknod(n.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; }},
        {"link to a FIFO", EINVAL,
         [](const fs::path& d, const fs::path& n) {
             // The FIFO behind the link lies in the same folder, which is why the Leftovers check
             // below also accepts "fifo".
             return ::mkfifo((d / "fifo").c_str(), 0644) == 0 && ::symlink((d / "fifo").c_str(), n.c_str()) == 0;
         }},
        {"link to nothing", ENOENT,
         [](const fs::path& d, const fs::path& n) { return ::symlink((d / "absent").c_str(), n.c_str()) == 0; }},
        {"folder", EISDIR, [](const fs::path&, const fs::path& n) { return ::mkdir(n.c_str(), 0755) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path name = dir.Path() / "out.png";
        // A case that cannot be made is reported and passed over with continue, since GTEST_SKIP
        // would end the test and drop the cases after it.
        if (!c.make(dir.Path(), name)) {
            std::printf("[ SKIPPED  ] %s: cannot be made here (%s)\n", c.what, std::strerror(errno));
            continue;
        }
        struct stat before {};
        // lstat looks at the name itself and does not follow a link. stat would fail on the link
        // to nothing, and would not notice a link replaced by its target.
        ASSERT_EQ(::lstat(name.c_str(), &before), 0);
        zp::OutputFile out;
        // Cleared so that a value left by the setup calls cannot pass for the error of Open.
        errno = 0;
        EXPECT_FALSE(out.Open(name.string()));
        // errno is checked first after Open, before the later calls can change it.
        EXPECT_EQ(errno, c.expectedErrno);
        EXPECT_NE(out.ErrorText().find("left as it was"), std::string::npos) << out.ErrorText();
        EXPECT_EQ(zp::OutputFile::LastErrorText(), out.ErrorText());
        struct stat after {};
        ASSERT_EQ(::lstat(name.c_str(), &after), 0) << "the name was removed";
        // Type and permissions, inode and device number together show that the same object is
        // still there; a regular file put in its place would already differ in the type bits of
        // st_mode.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_TRUE(Leftovers(dir.Path(), {"out.png", "fifo"}).empty());
    }
}

TEST(OutputFileTest, ReadOnlyFolderFailsAndKeepsTheOlderFile) {
    TempDir dir;
    const fs::path sub = dir.Path() / "ro", path = sub / "shot.png";
    fs::create_directory(sub);
    // The outer folder gets 0755 below so that the child can still search it after it has become
    // another user; the refusal should come from "ro".
    std::ofstream(path) << "older";
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod(sub.c_str(), 0555);
    // The super-user writes into read-only folders: the write is tried as an ordinary user then.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group is changed first, because a process that has given up user 0 may no longer
        // change its group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(20);
        zp::OutputFile out;
        // _exit ends the child without running destructors or exit handlers, so its copy of the
        // TempDir object and of the test framework does nothing on the way out.
        if (out.Open(path.string())) ::_exit(21);
        ::_exit(errno == EACCES ? 0 : 22);
    }
    int status = 0;
    // The child must have ended before the folder is made writable again, or its Open could
    // succeed.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(sub.c_str(), 0755);
    // The folder's mode is already restored at this point, because a failed ASSERT leaves the test
    // at once.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 20) GTEST_SKIP() << "cannot become an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "21 opened, 22 another error than EACCES";
    EXPECT_EQ(ReadAll(path), "older");
    EXPECT_TRUE(Leftovers(sub, {"shot.png"}).empty());
}

// A disk that fills up while writing (a file size limit stands in for it in a child process):
// the commit fails, the temporary file is removed, the older file stays.
TEST(OutputFileTest, ShortWriteRemovesThePartialFileAndSaysSo) {
    TempDir dir;
    const fs::path path = dir.Path() / "sound.wav";
    std::ofstream(path) << "older";
    // The ignored signal and the size limit stay in the child, so the parent and the later tests
    // can still write large files.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // A write past this limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with EFBIG instead.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        zp::OutputFile out;
        if (!out.Open(path.string())) ::_exit(10);
        const std::string block(1024, 'x');
        // 64 blocks of 1024 bytes make 65536, sixteen times the limit. The results of fwrite are
        // dropped, so it is Commit that has to report the loss, whether a write or the last flush
        // ran into it.
        for (int i = 0; i < 64; ++i) std::fwrite(block.data(), 1, block.size(), out.Stream());
        if (out.Commit()) ::_exit(11);
        // errno must still hold the write error when Commit returns, even though the temporary
        // file has been removed in the meantime.
        if (errno != EFBIG) ::_exit(12);
        if (out.ErrorText().find("partial file was removed") == std::string::npos) ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 open, 11 commit succeeded, 12 errno, 13 text";
    EXPECT_EQ(ReadAll(path), "older");
    EXPECT_TRUE(Leftovers(dir.Path(), {"sound.wav"}).empty());
}
