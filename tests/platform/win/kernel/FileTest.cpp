// Files through the system's calls: a Korean file name reaches the file system as UTF-8; reading,
// writing, sizes, positions and the three file times, with clean failures for bad input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "windows.h"
#include "zp/crt.h"

namespace fs = std::filesystem;

namespace {

// Drives the system's file calls against a temporary folder and compares what they report with the
// file system itself, seen through std::filesystem, stat and mkfifo. Paths go in as UTF-16 and
// have to reach the disk as the right bytes, while contents, sizes, positions, times and error
// codes come back through handles that each test closes itself. File times arrive as two 32-bit
// halves, which are joined here into one 64-bit count so that they can be compared and offset by
// plain arithmetic. Error codes are read directly after the call that sets them, since a later
// call may replace them.
std::uint64_t Ticks(const FILETIME& ft) {
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

class FileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
    // folder being there.
    void SetUp() override { ASSERT_TRUE(m_dir.Valid()); }
    std::u16string Wide(const std::string& name) const {
        // The system's separator, so the conversion at the boundary is exercised too.
        std::u16string dir = zp::Utf8ToUtf16(m_dir.Path().string());
        // Gives a mixed path such as "/tmp/x\pos.bin": forward slashes from the real folder, then
        // one backslash that the file calls must accept as a separator.
        return dir + u"\\" + zp::Utf8ToUtf16(name);
    }
    // GoogleTest builds a new fixture object for each test, so names used in one test do not meet
    // files left by another.
    TempDir m_dir;
};

TEST_F(FileTest, KoreanNameWriteReadAndTimes) {
    const std::string name = "한글 동영상 파일.smi";
    std::u16string path = Wide(name);
    FILETIME before;
    // Taken before the file is created, as the lower bound for its times; the upper bound is taken
    // after they have been read.
    GetSystemTimeAsFileTime(&before);

    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const char text[] = "<SAMI>자막</SAMI>";
    DWORD written = 0;
    // The size leaves out the literal's terminating zero, so the file holds the 19 bytes of UTF-8
    // text and nothing more.
    ASSERT_TRUE(WriteFile(file, text, sizeof text - 1, &written, nullptr));
    EXPECT_EQ(written, sizeof text - 1);
    EXPECT_TRUE(CloseHandle(file));

    // The file system holds the name in UTF-8, as other programs expect.
    fs::path native = m_dir.Path() / name;
    ASSERT_TRUE(fs::exists(native));
    EXPECT_EQ(fs::file_size(native), sizeof text - 1);

    file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A nonzero start value shows that the call really writes the high half of the size.
    DWORD high = 0xFFFF;
    EXPECT_EQ(GetFileSize(file, &high), sizeof text - 1);
    EXPECT_EQ(high, 0u);
    char buffer[64] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, sizeof text - 1);
    // Built from the count, because ReadFile adds no terminator; the buffer is larger than the
    // file, so the read comes back short at 19 bytes.
    EXPECT_EQ(std::string(buffer, read), std::string(text));
    // At the end a read succeeds with nothing.
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);

    FILETIME created, accessed, modified;
    ASSERT_TRUE(GetFileTime(file, &created, &accessed, &modified));
    FILETIME after;
    GetSystemTimeAsFileTime(&after);
    // Times are in the system's 100 ns units since 1601; allow for coarse file system clocks.
    const std::uint64_t slack = 20000000;  // 2 s
    // The ticks are unsigned, so the slack is added to the side that should be greater;
    // subtracting it could wrap around.
    EXPECT_GE(Ticks(modified) + slack, Ticks(before));
    EXPECT_LE(Ticks(modified), Ticks(after) + slack);
    EXPECT_LE(Ticks(created), Ticks(modified) + slack);
    EXPECT_GE(Ticks(created) + slack, Ticks(before));
    EXPECT_TRUE(CloseHandle(file));

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, sizeof text - 1);
    // Exact, with no slack: the query by path and the one by handle describe the same file, which
    // has not been written in between.
    EXPECT_EQ(Ticks(data.ftLastWriteTime), Ticks(modified));
    EXPECT_EQ(Ticks(data.ftCreationTime), Ticks(created));
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide("*.SMI").c_str(), &found);  // the pattern ignores case
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(zp::Utf16ToUtf8(found.cFileName), name);
    // The folder holds one matching file, so the search ends here. The error code tells a finished
    // search from one that broke off.
    EXPECT_FALSE(FindNextFileW(search, &found));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));

    EXPECT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(fs::exists(native));
}

// Names that are not UTF-8 (Latin-1 "caf\xe9", a cut sequence, an encoded surrogate) come into
// UTF-16 with each stray byte escaped and reach the same file again; good UTF-8 is unchanged.
TEST_F(FileTest, NamesThatAreNotUtf8KeepTheirBytes) {
    // A byte that belongs to no valid sequence becomes 0xDC00 plus its value, so 0xE9 turns into
    // 0xDCE9. The cut sequence E2 82 gives two escapes and the encoded surrogate ED A0 80 gives
    // three, while the valid F0 9F 8E B5 becomes the ordinary pair D83C DFB5. Both directions are
    // checked, as the way back has to restore the same bytes.
    const struct {
        std::string bytes;
        std::u16string wide;
    } cases[] = {
        {"caf\xe9.jpg", u"caf\xdce9.jpg"},
        {"cut\xe2\x82.txt", u"cut\xdce2\xdc82.txt"},
        {"sur\xed\xa0\x80", u"sur\xdced\xdca0\xdc80"},
        {"\xed\x95\x9c\xea\xb8\x80", u"\xd55c\xae00"},
        {"\xf0\x9f\x8e\xb5\xff", u"\xd83c\xdfb5\xdcff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(zp::PathFromNative(c.bytes), c.wide);
        EXPECT_EQ(zp::NativePath(c.wide.c_str()), c.bytes);
    }
    // A lone surrogate outside the escapes still becomes U+FFFD, as text conversion makes it.
    EXPECT_EQ(zp::NativePath(u"a\xdc10" u"b"), "a\xef\xbf\xbd" "b");

    const std::string name = "caf\xe9.jpg";
    // The temporary stream closes at the end of this statement, so the five bytes are in the file
    // before it is opened below.
    std::ofstream(m_dir.Path() / name) << "bytes";
    // Wide() is not used here, since it passes the name through the text conversion and not
    // through PathFromNative.
    std::u16string path = zp::Utf8ToUtf16(m_dir.Path().string()) + u"/" + zp::PathFromNative(name);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(file, nullptr), 5u);
    EXPECT_TRUE(CloseHandle(file));
    // Listing the folder gives the name back in the form that opens it.
    WIN32_FIND_DATAW data{};
    std::u16string pattern = zp::Utf8ToUtf16(m_dir.Path().string()) + u"/*.jpg";
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.cFileName), zp::PathFromNative(name));
    FindClose(find);
}

TEST_F(FileTest, FileTimesMatchTheFileSystem) {
    std::u16string path = Wide("시간.bin");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    struct stat st;
    // Asks the file system directly by the UTF-8 name, which gives a value to compare with that
    // does not pass through the calls under test.
    ASSERT_EQ(::stat((m_dir.Path() / "시간.bin").c_str(), &st), 0);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    // The 11,644,473,600 seconds from 1601 to 1970, in units of 100 ns; it moves a Unix time onto
    // the FILETIME scale.
    const std::uint64_t epoch = 116444736000000000ULL;
    // Seconds are multiplied by 10,000,000 and nanoseconds divided by 100, which drops whatever is
    // finer than one tick.
    std::uint64_t expected = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10000000ULL +
                             static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100 + epoch;
    EXPECT_EQ(Ticks(data.ftLastWriteTime), expected);
    SYSTEMTIME system;
    ASSERT_TRUE(FileTimeToSystemTime(&data.ftLastWriteTime, &system));
    EXPECT_GE(system.wYear, 2020);
    FILETIME back;
    ASSERT_TRUE(SystemTimeToFileTime(&system, &back));
    // SYSTEMTIME holds nothing finer than milliseconds, so the lower digits are lost on the way.
    // One millisecond is 10,000 ticks, and dividing both sides by that compares just what
    // survives.
    EXPECT_EQ(Ticks(back) / 10000, Ticks(data.ftLastWriteTime) / 10000);  // to the millisecond
}

TEST_F(FileTest, PositionsAndTruncation) {
    std::u16string path = Wide("pos.bin");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &n, nullptr));
    // Reading two bytes from offset 4 gives "45" and shows that the read starts where the pointer
    // was set.
    EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
    char c[3] = {};
    ASSERT_TRUE(ReadFile(file, c, 2, &n, nullptr));
    EXPECT_EQ(std::string(c), "45");
    // Three back from the end of ten bytes is 7. SetEndOfFile cuts at the current position, so
    // this move decides the new size.
    EXPECT_EQ(SetFilePointer(file, -3, nullptr, FILE_END), 7u);
    ASSERT_TRUE(SetEndOfFile(file));
    EXPECT_EQ(GetFileSize(file, nullptr), 7u);
    EXPECT_EQ(SetFilePointer(file, -100, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    // INVALID_SET_FILE_POINTER can also be the low half of a real position, so the error code is
    // what confirms the failure.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_TRUE(CloseHandle(file));
    // CREATE_NEW refuses an existing file; OPEN_ALWAYS reports that it existed.
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The open succeeded and still sets an error code; here it is information, so callers must
    // judge success by the handle.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileTest, BadInputFailsCleanly) {
    struct Case {
        const char* what;
        std::u16string path;
        DWORD disposition;
        DWORD error;
    };
    // The first two rows differ in what is missing: the last name in an existing folder, or a
    // folder on the way to it. Callers can tell the two apart by the code.
    const Case cases[] = {
        {"missing file", Wide("없음.txt"), OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"missing folder", Wide("no/such/file.txt"), OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"empty name", u"", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"folder as a file", zp::Utf8ToUtf16(m_dir.Path().string()), OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"bad disposition", Wide("x.txt"), 99, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so a code left by the row before cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(CreateFileW(c.path.c_str(), GENERIC_READ, 0, nullptr, c.disposition, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);

    // Calls on a handle that is no file (or no longer one) fail with ERROR_INVALID_HANDLE.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE closed = CreateFileW(Wide("c.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    const HANDLE handles[] = {nullptr, INVALID_HANDLE_VALUE, event, closed};
    for (HANDLE h : handles) {
        char buffer[4];
        // Starts nonzero, so the check below proves that a failed read sets the count to zero.
        DWORD n = 123;
        SetLastError(0);
        EXPECT_FALSE(ReadFile(h, buffer, 4, &n, nullptr));
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(WriteFile(h, buffer, 4, &n, nullptr));
        EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
        FILETIME t;
        EXPECT_FALSE(GetFileTime(h, &t, &t, &t));
    }
    // The event must still close normally after the file calls that refused it.
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_EQ(GetFileAttributesW(Wide("없음").c_str()), INVALID_FILE_ATTRIBUTES);
    WIN32_FIND_DATAW found;
    EXPECT_EQ(FindFirstFileW(Wide("*.none").c_str(), &found), INVALID_HANDLE_VALUE);
    // A search with no match at all reports ERROR_FILE_NOT_FOUND, unlike one that runs out after a
    // match, which ends with ERROR_NO_MORE_FILES.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileTest, NamedPipeWithoutWriterDoesNotHang) {
    fs::path fifo = m_dir.Path() / "pipe.avi";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::u16string path = zp::Utf8ToUtf16(fifo.string());
    // A plain blocking open of a FIFO for reading waits until some process opens it for writing.
    // None does here, so this call has to return without waiting or the test would hang.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[16];
    // Starts at 99, so the zero below has to come from the call.
    DWORD read = 99;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);  // no writer: the end of the data at once
    EXPECT_TRUE(CloseHandle(file));
}

}  // namespace
