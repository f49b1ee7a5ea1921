// The regular-file opener: each kind of path gets its own error, and nothing blocks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

#include "TempDir.h"
#include "windows.h"
#include "zp/RegularFile.h"
#include "zp/crt.h"

namespace {

// Fills one folder with a plain file, a FIFO, a folder, a socket, links to each of them, a link to
// a device and a dangling link, then runs a table of names through OpenRegularFileForRead,
// IsRegularFile and OpenRegularFileStream. A row's opens value is expected of all three, while its
// error is checked only after the descriptor open fails. Device, empty, null and wide paths follow
// outside the table.
struct Case {
    const char* name;
    bool opens;
    DWORD error;
};

TEST(RegularFileTest, OpensOnlyRegularFilesAndSaysWhyOtherwise) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    // Returns a new string, so a pointer from c_str() lasts only to the end of the statement that
    // uses it.
    auto at = [&](const char* name) { return (dir.Path() / name).string(); };
    { std::ofstream(at("plain.bin")) << "data"; }
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang here
    ASSERT_EQ(::mkdir(at("folder").c_str(), 0700), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = at("sock");
    // Strictly smaller, so at least one zero from addr{} remains after the copied path. A
    // temporary folder with a long path fails here instead of overrunning sun_path.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    // bind is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    for (const char* target : {"plain.bin", "fifo", "folder", "sock"}) {
        std::string link = std::string("link-to-") + target;
        ASSERT_EQ(::symlink(at(target).c_str(), at(link.c_str()).c_str()), 0);
    }
    ASSERT_EQ(::symlink("/dev/zero", at("link-to-dev").c_str()), 0);
    // symlink does not look at its target, so making a link to a missing name succeeds.
    ASSERT_EQ(::symlink(at("nothing").c_str(), at("dangling").c_str()), 0);

    // A link is expected to behave like its target. A missing last part gives
    // ERROR_FILE_NOT_FOUND, a missing folder on the way ERROR_PATH_NOT_FOUND.
    const Case cases[] = {
        {"plain.bin", true, 0},
        {"link-to-plain.bin", true, 0},
        {"fifo", false, ERROR_BAD_FILE_TYPE},
        {"link-to-fifo", false, ERROR_BAD_FILE_TYPE},
        {"sock", false, ERROR_BAD_FILE_TYPE},
        {"link-to-sock", false, ERROR_BAD_FILE_TYPE},
        {"link-to-dev", false, ERROR_BAD_FILE_TYPE},
        {"folder", false, ERROR_ACCESS_DENIED},
        {"link-to-folder", false, ERROR_ACCESS_DENIED},
        {"missing", false, ERROR_FILE_NOT_FOUND},
        {"dangling", false, ERROR_FILE_NOT_FOUND},
        {"no-folder/missing", false, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        int fd = zp::OpenRegularFileForRead(at(c.name));
        EXPECT_EQ(fd >= 0, c.opens) << c.name;
        if (fd >= 0) {
            char buf[8];
            // The file holds the four bytes of "data", so the 8-byte buffer is only partly filled.
            EXPECT_EQ(::read(fd, buf, sizeof buf), 4) << c.name << ": reads block again and see the data";
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
            ::close(fd);
        } else {
            EXPECT_EQ(GetLastError(), c.error) << c.name;
        }
        EXPECT_EQ(zp::IsRegularFile(at(c.name)), c.opens) << c.name;
        std::FILE* stream = zp::OpenRegularFileStream(at(c.name));
        EXPECT_EQ(stream != nullptr, c.opens) << c.name;
        if (stream) std::fclose(stream);
    }
    EXPECT_EQ(zp::OpenRegularFileForRead("/dev/null"), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FILE_TYPE));
    EXPECT_EQ(zp::OpenRegularFileForRead(std::string()), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The cast selects the wide-character overload.
    EXPECT_EQ(zp::OpenRegularFileForRead(static_cast<const WCHAR*>(nullptr)), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The temporary wide string lives until the call has returned, which is as long as its pointer
    // is needed.
    int wide = zp::OpenRegularFileForRead(zp::PathFromNative(at("plain.bin")).c_str());
    EXPECT_GE(wide, 0);
    if (wide >= 0) ::close(wide);
    ::close(sock);
}

}  // namespace
