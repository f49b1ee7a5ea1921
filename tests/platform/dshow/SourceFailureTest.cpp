// Files that cannot be played fail to load with a clear result, and damaged files that do load
// play to a clean end: no crash, no hang.
#include <filesystem>
#include <fstream>

#include "GraphTestSupport.h"

namespace zp::dshow::test {
namespace {

namespace fs = std::filesystem;

// The process id in the name keeps test programs running side by side from writing to the same
// file. The stream is a temporary that closes at the end of its statement, so the bytes are on
// disk before the path is returned.
std::string WriteBytes(const std::string& name, const std::string& bytes) {
    fs::path p = fs::temp_directory_path() / ("zp-dshow-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

class SourceFailureTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        // RenderFile picks the filters itself, so the sinks are registered instead of being added
        // by hand. They take every video type and PCM audio.
        RegisterSink(CLSID_TestVideoSink, u"Test Video Sink",
                     [](const AM_MEDIA_TYPE& mt) { return IsEqualGUID(mt.majortype, MEDIATYPE_Video); });
        RegisterSink(CLSID_TestAudioSink, u"Test Audio Sink", [](const AM_MEDIA_TYPE& mt) { return IsPcm(mt); });
    }
};

TEST_F(SourceFailureTest, UnplayableFilesFailToLoad) {
    zp::test::ClipSpec spec;
    std::string mp4 = zp::test::MediaClip(spec);
    ASSERT_FALSE(mp4.empty());
    size_t size = fs::file_size(mp4);
    struct Case {
        const char* what;
        std::string path;
        HRESULT expected;  // S_OK: any failure will do
    };
    const Case cases[] = {
        {"missing file", "/nonexistent/dir/clip.mp4", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"empty file", WriteBytes("empty.mp4", ""), VFW_E_FILE_TOO_SHORT},
        {"text file", WriteBytes("text.avi", "this is not a video file at all\n"), VFW_E_INVALID_FILE_FORMAT},
        {"a folder", fs::temp_directory_path().string(), VFW_E_INVALID_FILE_FORMAT},
        {"noise", zp::test::CorruptedCopy(mp4, 0), VFW_E_INVALID_FILE_FORMAT},
        // MP4 keeps its index at the end: cut off, nothing can be found.
        {"cut to a tenth", zp::test::TruncatedCopy(mp4, size / 10), S_OK},
        {"cut to its first bytes", zp::test::TruncatedCopy(mp4, 64), S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.path.empty());
        std::u16string path = Wide(c.path);
        HRESULT hr = m_graph->RenderFile(path.c_str(), nullptr);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        // S_OK can stand for "no particular code" because the check above already rejects it as a
        // result.
        if (c.expected != S_OK) {
            EXPECT_EQ(hr, c.expected) << std::hex << hr;
        }
        // All cases share one graph, so a filter left behind by one load would also show up in the
        // cases after it.
        EXPECT_TRUE(FiltersOf(m_graph).empty()) << "a failed load leaves nothing in the graph";
        CComPtr<IBaseFilter> source;
        // The same path must also fail when only the source is asked for, and the out pointer must
        // stay null.
        EXPECT_TRUE(FAILED(m_graph->AddSourceFilter(path.c_str(), nullptr, &source)));
        EXPECT_EQ(source.p, nullptr);
    }
}

TEST_F(SourceFailureTest, NamesThatLookLikeProtocolsAreFiles) {
    zp::test::ClipSpec spec;
    std::string clip = zp::test::MediaClip(spec);
    fs::path dir = fs::temp_directory_path() / ("zp-dshow-names-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(clip, dir / "pipe:clip.mp4", fs::copy_options::overwrite_existing);
    // The working directory belongs to the whole process, so it is saved here and put back before
    // anything is compared.
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    // Read as the file of that name, not as the standard input or another protocol.
    HRESULT found = m_graph->RenderFile(u"pipe:clip.mp4", nullptr);
    // A new graph keeps the filters of the first load out of the second.
    TearDown();
    SetUp();
    // No file of this name exists, so "not found" shows the name was looked up on disk. A
    // connection attempt would fail with another code.
    HRESULT missing = m_graph->RenderFile(u"http://127.0.0.1:9/clip.mp4", nullptr);
    fs::current_path(previous);
    // The folder is removed only after the process has left it, so the working directory never
    // points to a deleted folder.
    fs::remove_all(dir);
    EXPECT_EQ(found, S_OK);
    EXPECT_EQ(missing, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(SourceFailureTest, DamagedFilesThatLoadPlayToAnEnd) {
    zp::test::ClipSpec spec;
    spec.audio = zp::test::AudioCodec::Pcm;  // Matroska: header first, so a cut file still opens
    spec.seconds = 1.0;
    std::string mkv = zp::test::MediaClip(spec);
    ASSERT_FALSE(mkv.empty());
    size_t size = fs::file_size(mkv);
    const std::string damaged[] = {
        zp::test::TruncatedCopy(mkv, size / 2),
        zp::test::CorruptedCopy(mkv, size / 3),
        zp::test::CorruptedCopy(mkv, size * 2 / 3),
    };
    int played = 0;
    for (const std::string& file : damaged) {
        SCOPED_TRACE(file);
        // Each file gets a new graph, since a load that succeeded leaves its filters connected.
        TearDown();
        SetUp();
        std::u16string path = Wide(file);
        HRESULT hr = m_graph->RenderFile(path.c_str(), nullptr);
        if (FAILED(hr)) continue;  // refusing it is a clean outcome too
        ++played;
        CComQIPtr<IMediaControl> control(m_graph.p);
        CComQIPtr<IMediaEventEx> events(m_graph.p);
        ASSERT_EQ(control->Run(), S_OK);
        LONG code = 0;
        // The clip lasts one second. A stream that never signals its end makes the wait time out
        // with a failure code, so S_OK is what tells an end from a hang.
        ASSERT_EQ(events->WaitForCompletion(5000, &code), S_OK) << "the stream ends instead of hanging";
        EXPECT_TRUE(code == EC_COMPLETE || code == EC_ERRORABORT) << code;
        EXPECT_EQ(control->Stop(), S_OK);
    }
    // Without this count the test would pass even if all three files were refused and none was
    // ever run.
    EXPECT_GE(played, 1) << "a Matroska file cut in half still opens, so its end is reached above";
}

}  // namespace
}  // namespace zp::dshow::test
