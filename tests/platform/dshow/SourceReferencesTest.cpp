// What a media file names is not opened: a playlist or a concat list inside a ".mp4" cannot make
// the source play another file, nor block it on a FIFO or stream a device; a real playlist plays
// its segments beside it, and nothing outside its folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>

#include "GraphTestSupport.h"

namespace zp::dshow::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A scratch folder with a playable clip ("other.mp4"), a FIFO ("pipe.ts"), a link to /dev/zero
// ("zero.ts") and a subfolder ("list/") for playlists that try to reach out of their folder.
class SourceReferencesTest : public FreeRunningGraphTest {
protected:
    void SetUp() override {
        FreeRunningGraphTest::SetUp();
        RegisterSink(CLSID_TestVideoSink, u"Test Video Sink",
                     [](const AM_MEDIA_TYPE& mt) { return IsEqualGUID(mt.majortype, MEDIATYPE_Video); });
        RegisterSink(CLSID_TestAudioSink, u"Test Audio Sink", [](const AM_MEDIA_TYPE& mt) { return IsPcm(mt); });
        m_dir = fs::temp_directory_path() / ("zp-references-" + std::to_string(::getpid()));
        fs::create_directories(m_dir / "list");
        zp::test::ClipSpec spec;
        spec.audio = zp::test::AudioCodec::None;
        std::string clip = zp::test::MediaClip(spec);
        ASSERT_FALSE(clip.empty());
        fs::copy_file(clip, m_dir / "other.mp4", fs::copy_options::overwrite_existing);
        ASSERT_EQ(::mkfifo((m_dir / "pipe.ts").c_str(), 0600), 0);
        fs::create_symlink("/dev/zero", m_dir / "zero.ts");
        fs::create_symlink("/dev/zero", m_dir / "list" / "zero.ts");
        ASSERT_EQ(::mkfifo((m_dir / "list" / "pipe.ts").c_str(), 0600), 0);
    }
    void TearDown() override {
        FreeRunningGraphTest::TearDown();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Write(const std::string& name, const std::string& text) {
        fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // RenderFile's result; a load that does not return within a generous bound ends the program,
    // since the thread blocked in it cannot be taken back.
    HRESULT RenderWithin(const std::string& path) {
        std::u16string wide = Wide(path);
        auto result = std::async(std::launch::async, [&] { return m_graph->RenderFile(wide.c_str(), nullptr); });
        if (result.wait_for(30s) != std::future_status::ready) {
            std::fprintf(stderr, "RenderFile(%s) did not return\n", path.c_str());
            std::_Exit(1);
        }
        return result.get();
    }
    fs::path m_dir;
};

std::string HlsNaming(const std::string& entry) {
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\n" + entry +
           "\n#EXT-X-ENDLIST\n";
}

std::string ConcatNaming(const std::string& entry) { return "ffconcat version 1.0\nfile '" + entry + "'\n"; }

TEST_F(SourceReferencesTest, FilesNamedInsideMediaAreRefused) {
    const std::string dir = m_dir.string();
    struct Case {
        const char* what;
        const char* name;  // the file the user opens, in the scratch folder
        std::string text;
    };
    const Case cases[] = {
        {"HLS in .mp4 naming a clip beside it", "hls-clip.mp4", HlsNaming("other.mp4")},
        {"HLS in .mp4 naming the clip by its full path", "hls-full.mp4", HlsNaming(dir + "/other.mp4")},
        {"HLS in .mp4 naming a FIFO", "hls-fifo.mp4", HlsNaming("pipe.ts")},
        {"HLS in .mp4 naming /dev/zero", "hls-zero.mp4", HlsNaming("zero.ts")},
        {"concat in .mp4 naming a clip beside it", "concat-clip.mp4", ConcatNaming("other.mp4")},
        {"concat in .mp4 naming a FIFO", "concat-fifo.mp4", ConcatNaming(dir + "/pipe.ts")},
        {"concat in .mp4 naming /dev/zero", "concat-zero.mp4", ConcatNaming("/dev/zero")},
        {"playlist naming a clip outside its folder", "list/up.m3u8", HlsNaming("../other.mp4")},
        {"playlist naming a FIFO in its folder", "list/fifo.m3u8", HlsNaming("pipe.ts")},
        {"playlist naming a link to /dev/zero in its folder", "list/zero.m3u8", HlsNaming("zero.ts")},
        {"playlist naming a FIFO outside its folder", "list/up-fifo.m3u8", HlsNaming(dir + "/pipe.ts")},
        {"playlist naming another protocol", "list/pipe.m3u8", HlsNaming("pipe:0")},
        {"concat list named as a playlist", "list/concat.m3u8", ConcatNaming(dir + "/other.mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const std::string path = Write(c.name, c.text);
        HRESULT hr = RenderWithin(path);
        EXPECT_TRUE(FAILED(hr)) << "loaded with 0x" << std::hex << hr;
        EXPECT_TRUE(FiltersOf(m_graph).empty());
    }
}

TEST_F(SourceReferencesTest, APlaylistPlaysItsSegmentsBesideIt) {
    // Three one-second segments written by ffmpeg's own HLS muxer beside the playlist.
    const std::string list = zp::test::FfmpegFixture(
        "segments.m3u8", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-c:v", "libx264",
                          "-pix_fmt", "yuv420p", "-g", "25", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                          "-hls_playlist_type", "vod"});
    ASSERT_FALSE(list.empty());
    const int expected = zp::test::DecodedPictureCount(list);
    ASSERT_GT(expected, 50);
    CComPtr<IBaseFilter> source = AddSource(list);
    ASSERT_TRUE(source);
    auto video = MakeSink(CLSID_TestVideoSink, [](const AM_MEDIA_TYPE& mt) { return IsVideoOf(mt, MEDIASUBTYPE_I420); });
    ASSERT_EQ(m_graph->AddFilter(video, u"Video Sink"), S_OK);
    ASSERT_EQ(m_graph->ConnectDirect(SourcePin(source, MEDIATYPE_Video), PinOf(video, PINDIR_INPUT), nullptr), S_OK);
    TakeInterfaces();
    RunToTheEnd();
    auto records = video->Records();
    EXPECT_EQ(int(records.size()), expected);
    ASSERT_FALSE(records.empty());
    // The pictures span all three segments, up to the last one's end.
    EXPECT_GE(records.back().start, 28000000);
}

}  // namespace
}  // namespace zp::dshow::test
