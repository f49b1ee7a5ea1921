// CFile and the file-status query, on files with Korean names in a private temporary folder.
#include <afx.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

class CFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zp_afx_fileXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + m_dir + "'";
        (void)std::system(cmd.c_str());
    }
    CString PathOf(const char16_t* name) const { return CString(m_dir.c_str()) + u"/" + name; }
    std::string m_dir;
};

TEST_F(CFileTest, WriteThenReadBackWithKoreanName)
{
    const CString path = PathOf(u"벨소리 테스트.mmf");
    const char payload[] = "MMMD\x00\x01\x02 ringtone bytes";
    {
        CFile file;
        CFileException error;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error))
            << "cause " << error.m_cause << " os " << error.m_lOsError;
        file.Write(payload, sizeof payload);
        EXPECT_EQ(file.GetLength(), sizeof payload);
        file.Close();
        EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    }
    // The name reached the file system as UTF-8.
    struct stat st{};
    ASSERT_EQ(::stat((m_dir + "/벨소리 테스트.mmf").c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), sizeof payload);

    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary));
    EXPECT_EQ(file.GetLength(), sizeof payload);
    char back[64] = {};
    EXPECT_EQ(file.Read(back, 4), 4u);
    EXPECT_EQ(std::string(back, 4), "MMMD");
    UINT rest = file.Read(back + 4, sizeof back - 4);
    EXPECT_EQ(rest, sizeof payload - 4);
    EXPECT_EQ(std::memcmp(back, payload, sizeof payload), 0);
    EXPECT_EQ(file.Read(back, 8), 0u);  // at the end
    EXPECT_EQ(file.GetFileName(), CString(u"벨소리 테스트.mmf"));
    EXPECT_EQ(file.GetFileTitle(), CString(u"벨소리 테스트"));
}

TEST_F(CFileTest, OpenFailuresReportTheirCause)
{
    struct Case {
        const char* name;
        CString path;
        UINT flags;
        int cause;
    } cases[] = {
        {"missing file", PathOf(u"없는 파일.jpg"), CFile::modeRead, CFileException::fileNotFound},
        {"missing folder", PathOf(u"없음/파일.jpg"), CFile::modeRead, CFileException::badPath},
        {"empty name", CString(), CFile::modeRead, CFileException::badPath},
    };
    for (const auto& c : cases) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.path, c.flags, &error)) << c.name;
        EXPECT_EQ(error.m_cause, c.cause) << c.name << " os error " << error.m_lOsError;
        EXPECT_EQ(file.m_hFile, CFile::hFileNull) << c.name;
    }
    // The throwing constructor reports the same way.
    bool thrown = false;
    try {
        CFile file(PathOf(u"없는 파일.jpg"), CFile::modeRead);
    } catch (CFileException* e) {
        thrown = true;
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

TEST_F(CFileTest, ClosedFileRefusesWork)
{
    CFile file;
    char buf[4];
    bool thrown = false;
    try {
        file.Read(buf, sizeof buf);
    } catch (CFileException* e) {
        thrown = true;
        EXPECT_EQ(e->m_cause, CFileException::invalidFile);
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    CFileStatus status;
    EXPECT_FALSE(file.GetStatus(status));
    file.Close();  // closing a closed file is harmless
}

TEST_F(CFileTest, GetStatusOnKoreanName)
{
    const CString path = PathOf(u"사진_001.jpg");
    const std::string native = m_dir + "/사진_001.jpg";
    std::time_t before = std::time(nullptr);
    {
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
        char data[1000] = {};
        file.Write(data, sizeof data);
    }
    struct statx birth{};
    bool hasBirth = ::statx(AT_FDCWD, native.c_str(), 0, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME);
    // A known access and modification time, older than the file's creation; set a second later so
    // the change time this moves differs from the birth time.
    ::usleep(1100 * 1000);
    struct timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.c_str(), times, 0), 0);

    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(path, status));
    EXPECT_EQ(status.m_size, 1000u);
    EXPECT_EQ(status.m_atime.GetTime(), 1000000000);
    EXPECT_EQ(status.m_mtime.GetTime(), 1100000000);
    // Creation comes from the birth time where the file system keeps one: the moment the file was
    // made, not the modification time set above nor the change time utimensat moved a second later.
    // Without a birth time the modification time stands in.
    if (hasBirth) {
        EXPECT_EQ(status.m_ctime.GetTime(), static_cast<__time64_t>(birth.stx_btime.tv_sec));
        EXPECT_GE(status.m_ctime.GetTime(), before - 2);
        EXPECT_LE(status.m_ctime.GetTime(), std::time(nullptr) + 2);
    } else {
        EXPECT_EQ(status.m_ctime, status.m_mtime);
    }
    EXPECT_EQ(CString(status.m_szFullName), path);
    EXPECT_EQ(status.m_attribute & CFile::directory, 0);

    // The open file gives the same record.
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead));
    CFileStatus again;
    ASSERT_TRUE(file.GetStatus(again));
    EXPECT_EQ(again.m_size, 1000u);
    EXPECT_EQ(again.m_mtime, status.m_mtime);

    // A folder reports itself as one.
    CFileStatus dir;
    ASSERT_TRUE(CFile::GetStatus(CString(m_dir.c_str()), dir));
    EXPECT_NE(dir.m_attribute & CFile::directory, 0);
}

TEST_F(CFileTest, GetStatusFailsCleanly)
{
    CFileStatus status;
    status.m_size = 77;
    EXPECT_FALSE(CFile::GetStatus(PathOf(u"없는.png"), status));
    EXPECT_EQ(status.m_size, 0u);
    EXPECT_FALSE(CFile::GetStatus(nullptr, status));
    EXPECT_FALSE(CFile::GetStatus(u"", status));
}

TEST_F(CFileTest, LongPathIsCutToTheRecord)
{
    // A path longer than the record's name field still fills it safely, terminated.
    std::string nativeDir = m_dir;
    CString path(m_dir.c_str());
    for (int i = 0; i < 16; ++i) {
        nativeDir += "/긴폴더이름긴폴더이름긴폴더이름";
        path += u"/긴폴더이름긴폴더이름긴폴더이름";
        ASSERT_EQ(::mkdir(nativeDir.c_str(), 0755), 0);
    }
    path += u"/f.txt";
    ASSERT_GT(path.GetLength(), _MAX_PATH);
    {
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
    }
    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(path, status));
    EXPECT_EQ(CString(status.m_szFullName).GetLength(), _MAX_PATH - 1);
    EXPECT_EQ(CString(status.m_szFullName), path.Left(_MAX_PATH - 1));
}

}  // namespace
