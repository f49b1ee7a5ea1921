// Real video through the player host, in both renderer variants, read back from the headless
// display: the picture turned and mirrored as the stream's display matrix says and with square
// pixels for its sample aspect ratio, in every placement; H.264 and HEVC in MPEG-TS from the
// first frame and after a seek, against FFmpeg's own decode; an elementary stream whose file
// gives far too short a length, played to its end; a stream whose frames change size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <zp/Settings.h>

#include "MPPlayWnd.h"
#include "ZorbelPlayWnd.h"
#include "HostFrameTest.h"
#include "media_fixtures.h"
#include "zp/Automation.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

CWinApp g_testApp(u"player_real_video_test");

namespace {

constexpr int kFrameWidth = 640, kFrameHeight = 480;      // the host's area
constexpr int kFullWidth = 800, kFullHeight = 600;        // the screen the host fills in full screen
constexpr LONGLONG kSecond = 10000000;

CString Wide(const std::string& s) { return CString(std::u16string(s.begin(), s.end()).c_str()); }

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

std::string Describe(const Box& b) {
    std::ostringstream s;
    s << b.width << 'x' << b.height << '+' << b.left << '+' << b.top;
    return s.str();
}

int Distance(std::uint32_t pixel, unsigned rgb) {
    int d = 0;
    for (int shift : {16, 8, 0})
        d = std::max(d, std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)));
    return d;
}

// A decoded picture as 0xAARRGGBB rows, top to bottom.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// FFmpeg's own decode of the picture shown at `position` (100 ns from the file's start, as the
// player counts): the frame whose time span covers it (the first one, when the video starts
// later than the file), converted to BGRA by swscale.
Picture ReferenceFrame(const std::string& path, LONGLONG position) {
    Picture out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return out;
    }
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&fmt);
        return out;
    }
    AVStream* st = fmt->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    dec->pkt_timebase = st->time_base;
    avcodec_open2(dec, codec, nullptr);
    const LONGLONG origin = fmt->start_time != AV_NOPTS_VALUE ? av_rescale(fmt->start_time, kSecond, AV_TIME_BASE) : 0;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool done = false, flushed = false;
    AVFrame* last = av_frame_alloc();  // the last picture decoded, for a position past the end
    while (!done) {
        int ret = avcodec_receive_frame(dec, frame);
        if (ret == 0) {
            const LONGLONG t = av_rescale_q(frame->best_effort_timestamp, st->time_base, AVRational{1, int(kSecond)}) - origin;
            const LONGLONG d = frame->pkt_duration > 0
                                   ? av_rescale_q(frame->pkt_duration, st->time_base, AVRational{1, int(kSecond)})
                                   : kSecond / 25;
            av_frame_unref(last);
            av_frame_move_ref(last, frame);
            if (position < t + d) done = true;  // covers it, or is the first after it
            continue;
        }
        if (ret == AVERROR_EOF) break;
        if (flushed) break;
        if (av_read_frame(fmt, pkt) < 0) {
            avcodec_send_packet(dec, nullptr);
            flushed = true;
            continue;
        }
        if (pkt->stream_index == index) avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
    }
    if (last->width > 0) {
        out.width = last->width;
        out.height = last->height;
        out.pixels.resize(size_t(out.width) * out.height);
        SwsContext* sws = sws_getContext(last->width, last->height, AVPixelFormat(last->format), last->width,
                                         last->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
        int dstStride[4] = {out.width * 4, 0, 0, 0};
        sws_scale(sws, last->data, last->linesize, 0, last->height, dst, dstStride);
        sws_freeContext(sws);
    }
    av_frame_free(&last);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return out;
}

// PSNR of the R, G and B channels of a part of the surface against a picture of the same size.
double Psnr(const std::vector<std::uint32_t>& surface, int surfaceWidth, const Box& at, const Picture& reference) {
    if (at.width != reference.width || at.height != reference.height || reference.pixels.empty()) return 0;
    double sum = 0;
    for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x) {
            std::uint32_t a = surface[size_t(at.top + y) * surfaceWidth + at.left + x];
            std::uint32_t b = reference.pixels[size_t(y) * reference.width + x];
            for (int shift : {16, 8, 0}) {
                double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
                sum += d * d;
            }
        }
    double mse = sum / (3.0 * at.width * at.height);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class RealVideoTest : public zp::test::HostFrameTest<> {
protected:
    RealVideoTest() : HostFrameTest(kFrameWidth, kFrameHeight) {}
    // The host decides at creation: VMR-9 on version 6, the Overlay Mixer and Video Renderer else.
    void CreateHost(bool vmr9) {
        if (vmr9) zp::settings::SetWindowsVersion(6, 1);
        else zp::settings::SetWindowsVersion(10, 0);
        ASSERT_TRUE(CreateHostWindow());
        ASSERT_EQ(vmr9, bool(m_host.m_bUseVMR9));
    }
    // Opens a video and pauses it, which shows its first picture.
    void OpenPaused(const std::string& path) {
        ASSERT_FALSE(path.empty()) << "the fixture could not be made";
        m_host.SetMediaFile(Wide(path), 3);
        CMPPlayWnd* player = m_host.m_pVideoWnd;
        ASSERT_TRUE(player && player->m_pMediaControl && player->m_pVideoWindow) << path;
        ASSERT_TRUE(SUCCEEDED(player->m_pMediaControl->Pause()));
    }
    void Resize(int width, int height) {
        m_frame.MoveWindow(0, 0, width, height, TRUE);
        m_host.MoveWindow(0, 0, width, height, TRUE);
    }
    std::vector<std::uint32_t> Surface(int& width, int& height) {
        std::vector<std::uint32_t> pixels;
        if (!zp::automation::ReadPixels(m_frame.GetSafeHwnd(), pixels, width, height)) pixels.clear();
        return pixels;
    }
    // The renderer's window, in the frame's surface.
    Box VideoWindowBox() {
        Box b;
        HWND player = m_host.m_pVideoWnd ? m_host.m_pVideoWnd->GetSafeHwnd() : nullptr;
        HWND video = player ? ::GetWindow(player, GW_CHILD) : nullptr;
        RECT rc{}, frame{};
        if (!video || !::GetWindowRect(video, &rc) || !::GetWindowRect(m_frame.GetSafeHwnd(), &frame)) return b;
        b.left = rc.left - frame.left;
        b.top = rc.top - frame.top;
        b.width = rc.right - rc.left;
        b.height = rc.bottom - rc.top;
        return b;
    }
    // Pumps messages until the check holds (it describes what it saw) or the time runs out.
    bool WaitFor(const std::function<bool(std::string&)>& check, std::string& seen, int ms = 4000) {
        DWORD end = GetTickCount() + DWORD(ms);
        do {
            zp::automation::PumpFor(15);
            if (check(seen)) return true;
        } while (LONG(end - GetTickCount()) > 0);
        return check(seen);
    }
};

// The box of the pixels that are not black (the pictures here have no black in them) within a
// part of the surface. The player leaves what lay around the video window when it shrinks (its
// window class paints no background), so pictures are looked for where the video window is.
Box PictureBox(const std::vector<std::uint32_t>& pixels, int width, int height, Box within) {
    int left = width, top = height, right = -1, bottom = -1;
    const int x0 = std::max(0, within.left), y0 = std::max(0, within.top);
    const int x1 = std::min(width, within.left + within.width), y1 = std::min(height, within.top + within.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (Distance(pixels[size_t(y) * width + x], 0) > 40) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// The box the player gives a shown picture of w x h in each placement.
Box Fitted(int w, int h, int areaWidth, int areaHeight) {
    int fw = areaWidth, fh = areaHeight;
    if (static_cast<long long>(areaWidth) * h <= static_cast<long long>(areaHeight) * w) fh = int(static_cast<long long>(areaWidth) * h / w);
    else fw = int(static_cast<long long>(areaHeight) * w / h);
    return {(areaWidth - fw) / 2, (areaHeight - fh) / 2, fw, fh};
}
Box Centred(int w, int h, int areaWidth, int areaHeight) { return {(areaWidth - w) / 2, (areaHeight - h) / 2, w, h}; }

struct Shown {
    const char* name;
    int storedWidth, storedHeight;
    int rotation;
    bool hflip, vflip;
    int sarNum, sarDen;
    int width, height;  // as shown at 1:1
    int quarter[4];     // the stored quarter seen at the shown top left, top right, bottom left, bottom right
};

// The display matrix turns the stored picture clockwise by `rotation`, then mirrors it; pixels
// with a sample aspect ratio are shown square at the stored height.
const Shown kShown[] = {
    {"as stored", 160, 96, 0, false, false, 0, 0, 160, 96, {0, 1, 2, 3}},
    {"turned 90", 160, 96, 90, false, false, 0, 0, 96, 160, {2, 0, 3, 1}},
    {"turned 180", 160, 96, 180, false, false, 0, 0, 160, 96, {3, 2, 1, 0}},
    {"turned 270", 160, 96, 270, false, false, 0, 0, 96, 160, {1, 3, 0, 2}},
    {"mirrored left-right", 160, 96, 0, true, false, 0, 0, 160, 96, {1, 0, 3, 2}},
    {"mirrored top-bottom", 160, 96, 0, false, true, 0, 0, 160, 96, {2, 3, 0, 1}},
    {"turned 90, mirrored", 160, 96, 90, true, false, 0, 0, 96, 160, {0, 2, 1, 3}},
    {"turned 270, mirrored", 160, 96, 270, true, false, 0, 0, 96, 160, {3, 1, 2, 0}},
    {"SAR 16:15 (4:3)", 360, 288, 0, false, false, 16, 15, 384, 288, {0, 1, 2, 3}},
    {"SAR 64:45 (16:9)", 360, 288, 0, false, false, 64, 45, 512, 288, {0, 1, 2, 3}},
    {"SAR 64:45 turned 90", 360, 288, 90, false, false, 64, 45, 288, 512, {2, 0, 3, 1}},
};

std::string ShownClip(const Shown& c) {
    zp::test::ClipSpec spec;
    spec.width = c.storedWidth;
    spec.height = c.storedHeight;
    spec.picture = zp::test::Picture::Quadrants;
    spec.audio = zp::test::AudioCodec::None;
    spec.seconds = 0.4;
    spec.rotation = c.rotation;
    spec.hflip = c.hflip;
    spec.vflip = c.vflip;
    spec.sarNum = c.sarNum;
    spec.sarDen = c.sarDen;
    return zp::test::MediaClip(spec);
}

// Whether the picture in the surface has the expected box and, at the middle of each of its
// quarters, the colour of the stored quarter that belongs there.
bool Near(const Box& a, const Box& b, int slack) {
    return std::abs(a.width - b.width) <= slack && std::abs(a.height - b.height) <= slack &&
           std::abs(a.left - b.left) <= slack && std::abs(a.top - b.top) <= slack;
}

bool ShowsTurned(const std::vector<std::uint32_t>& pixels, int width, int height, const Box& window, const Box& want,
                 const Shown& c, std::string& seen) {
    // The picture fills the video window (as far as the surface shows it), which has the
    // placement's box.
    Box visible = window;
    visible.left = std::max(0, window.left);
    visible.top = std::max(0, window.top);
    visible.width = std::min(width, window.left + window.width) - visible.left;
    visible.height = std::min(height, window.top + window.height) - visible.top;
    Box got = PictureBox(pixels, width, height, visible);
    std::ostringstream s;
    s << "video window " << Describe(window) << ", picture " << Describe(got) << ", expected " << Describe(want);
    bool ok = Near(window, want, 1) && Near(got, visible, 1);
    for (int q = 0; q < 4 && got.width > 0; ++q) {
        int x = window.left + window.width * (q % 2 ? 3 : 1) / 4, y = window.top + window.height * (q / 2 ? 3 : 1) / 4;
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        std::uint32_t p = pixels[size_t(y) * width + x];
        unsigned expected = zp::test::QuadrantColour(c.quarter[q]);
        s << "; quarter " << q << " " << std::hex << (p & 0xFFFFFF) << " (want " << expected << ")" << std::dec;
        ok = ok && Distance(p, expected) <= 64;
    }
    seen = s.str();
    return ok;
}

TEST_F(RealVideoTest, DisplayMatrixAndAspectRatioShapeThePictureInEveryPlacement) {
    for (bool vmr9 : {false, true}) {
        for (const Shown& c : kShown) {
            SCOPED_TRACE(std::string(vmr9 ? "VMR-9: " : "Overlay Mixer: ") + c.name);
            TearDown();
            SetUp();
            CreateHost(vmr9);
            OpenPaused(ShownClip(c));
            CMPPlayWnd* player = m_host.m_pVideoWnd;
            // The video size every answer and the layout use is the shown one.
            LONG vw = 0, vh = 0;
            ASSERT_TRUE(player->m_pBasicVideo);
            ASSERT_EQ(S_OK, player->m_pBasicVideo->GetVideoSize(&vw, &vh));
            EXPECT_EQ(c.width, vw);
            EXPECT_EQ(c.height, vh);
            EXPECT_EQ(CSize(c.width, c.height), player->GetVideoSize());

            struct Placement {
                const char* name;
                std::function<Box()> apply;
            };
            const Placement placements[] = {
                {"1:1",
                 [&] {
                     EXPECT_EQ(CSize(c.width, c.height), m_host.SetZoomScale(1.0));
                     return Centred(c.width, c.height, kFrameWidth, kFrameHeight);
                 }},
                {"fit",
                 [&] {
                     m_host.FitWindow(true);
                     return Fitted(c.width, c.height, kFrameWidth, kFrameHeight);
                 }},
                {"zoom 1.5",
                 [&] {
                     m_host.SetZoomScale(1.5);
                     return Centred(int(c.width * 1.5), int(c.height * 1.5), kFrameWidth, kFrameHeight);
                 }},
                {"full screen",
                 [&] {
                     m_host.FullScreenView(1);
                     Resize(kFullWidth, kFullHeight);  // the application sizes the host to the screen
                     return Fitted(c.width, c.height, kFullWidth, kFullHeight);
                 }},
            };
            for (const Placement& p : placements) {
                SCOPED_TRACE(p.name);
                Box want = p.apply();
                std::string seen;
                bool shown = WaitFor(
                    [&](std::string& s) {
                        int w = 0, h = 0;
                        std::vector<std::uint32_t> pixels = Surface(w, h);
                        return !pixels.empty() && ShowsTurned(pixels, w, h, VideoWindowBox(), want, c, s);
                    },
                    seen);
                EXPECT_TRUE(shown) << seen;
            }
            m_host.FullScreenView(0);
        }
    }
}

struct TransportStream {
    const char* name;
    std::function<std::string()> make;
};

std::string H264WithAc3() {
    // One key frame only (the default interval is longer than the clip): after a seek the
    // picture can only come from decoding forward from the first frame.
    return zp::test::FfmpegFixture(
        "real-h264-ac3.ts", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=48000:duration=3", "-c:v", "libx264", "-preset",
                             "veryfast", "-pix_fmt", "yuv420p", "-c:a", "ac3", "-f", "mpegts"});
}

std::string H264CopiedFromMp4() {
    std::string mp4 = zp::test::FfmpegFixture(
        "real-h264-source.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-c:v", "libx264",
                                 "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "30", "-bf", "2"});
    if (mp4.empty()) return {};
    return zp::test::FfmpegFixture("real-h264-copied.ts", {"-i", mp4, "-c", "copy", "-f", "mpegts"});
}

std::string Hevc() {
    return zp::test::FfmpegFixture(
        "real-hevc.ts", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-c:v", "libx265",
                         "-preset", "veryfast", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p", "-f",
                         "mpegts"});
}

TEST_F(RealVideoTest, MpegTransportStreamsShowTheFirstFrameAndTheFrameAfterASeek) {
    const TransportStream streams[] = {
        {"H.264 with AC-3 in MPEG-TS", H264WithAc3},
        {"H.264 copied from MP4 into MPEG-TS", H264CopiedFromMp4},
        {"HEVC in MPEG-TS", Hevc},
    };
    for (bool vmr9 : {false, true}) {
        for (const TransportStream& ts : streams) {
            SCOPED_TRACE(std::string(vmr9 ? "VMR-9: " : "Overlay Mixer: ") + ts.name);
            TearDown();
            SetUp();
            CreateHost(vmr9);
            const std::string path = ts.make();
            OpenPaused(path);
            m_host.SetZoomScale(1.0);
            for (LONGLONG position : {LONGLONG(0), 2 * kSecond + kSecond / 100, kSecond / 2}) {
                SCOPED_TRACE(position);
                if (position > 0) m_host.SetCurrentPos(position);
                const Picture reference = ReferenceFrame(path, position);
                ASSERT_EQ(320, reference.width);
                double psnr = 0;
                std::string seen;
                bool shown = WaitFor(
                    [&](std::string& s) {
                        int w = 0, h = 0;
                        std::vector<std::uint32_t> pixels = Surface(w, h);
                        Box at = VideoWindowBox();
                        psnr = pixels.empty() ? 0 : Psnr(pixels, w, at, reference);
                        s = "video window " + Describe(at) + ", PSNR " + std::to_string(psnr);
                        return psnr >= 30.0;
                    },
                    seen);
                EXPECT_TRUE(shown) << seen;
            }
        }
    }
}

TEST_F(RealVideoTest, HeaderClaimingTooShortALengthPlaysToItsEnd) {
    // Two seconds whose Matroska header claims 0.3 s, as a recording whose header was never
    // brought up to date leaves it.
    const std::string whole = zp::test::FfmpegFixture(
        "real-two-seconds.mkv",
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v", "mpeg4", "-q:v", "2"});
    ASSERT_FALSE(whole.empty());
    const std::string path = zp::test::ClaimingLength(whole, 0.3);
    ASSERT_FALSE(path.empty());
    for (bool vmr9 : {false, true}) {
        SCOPED_TRACE(vmr9 ? "VMR-9" : "Overlay Mixer");
        TearDown();
        SetUp();
        CreateHost(vmr9);
        m_host.SetMediaFile(Wide(path), 3);
        CMPPlayWnd* player = m_host.m_pVideoWnd;
        ASSERT_TRUE(player && player->m_pSeeking);
        ASSERT_LT(m_host.GetDuration(), kSecond / 2) << "the file claims to be short";
        m_host.SetZoomScale(1.0);
        m_host.MediaPlay();
        std::string seen;
        bool ended = WaitFor(
            [&](std::string& s) {
                LONGLONG pos = 0;
                player->m_pSeeking->GetCurrentPosition(&pos);
                s = "position " + std::to_string(pos) + ", duration " + std::to_string(m_host.GetDuration());
                return pos >= 2 * kSecond - kSecond / 10 && m_host.GetDuration() >= 2 * kSecond - kSecond / 10;
            },
            seen, 8000);
        EXPECT_TRUE(ended) << seen;
        EXPECT_LE(m_host.GetDuration(), 2 * kSecond + kSecond / 10) << "the length grows to the real one";
        // The last picture stays on.
        const Picture last = ReferenceFrame(path, 2 * kSecond - kSecond / 50);
        double psnr = 0;
        bool shown = WaitFor(
            [&](std::string& s) {
                int w = 0, h = 0;
                std::vector<std::uint32_t> pixels = Surface(w, h);
                psnr = pixels.empty() ? 0 : Psnr(pixels, w, VideoWindowBox(), last);
                s = "PSNR " + std::to_string(psnr);
                return psnr >= 30.0;
            },
            seen);
        EXPECT_TRUE(shown) << seen;
        m_host.MediaStop();
    }
}

TEST_F(RealVideoTest, FramesThatChangeSizeKeepShowingInTheSameArea) {
    // Red at 320x240 for a second, then blue at 160x120: an MPEG-1 stream with a new sequence header.
    const std::string red = zp::test::FfmpegFixture(
        "real-size-a.m1v", {"-f", "lavfi", "-i", "color=c=red:size=320x240:rate=25:duration=1", "-c:v", "mpeg1video",
                            "-f", "mpeg1video"});
    const std::string blue = zp::test::FfmpegFixture(
        "real-size-b.m1v", {"-f", "lavfi", "-i", "color=c=blue:size=160x120:rate=25:duration=1", "-c:v",
                            "mpeg1video", "-f", "mpeg1video"});
    ASSERT_FALSE(red.empty() || blue.empty());
    const std::string path = zp::test::JoinedFiles("real-size-change.m1v", {red, blue});
    for (bool vmr9 : {false, true}) {
        SCOPED_TRACE(vmr9 ? "VMR-9" : "Overlay Mixer");
        TearDown();
        SetUp();
        CreateHost(vmr9);
        m_host.SetMediaFile(Wide(path), 3);
        ASSERT_TRUE(m_host.m_pVideoWnd && m_host.m_pVideoWnd->m_pSeeking);
        m_host.SetZoomScale(1.0);
        const Box area = Centred(320, 240, kFrameWidth, kFrameHeight);
        m_host.MediaPlay();
        for (unsigned colour : {0xFF0000u, 0x0000FFu}) {
            SCOPED_TRACE(colour);
            std::string seen;
            bool shown = WaitFor(
                [&](std::string& s) {
                    int w = 0, h = 0;
                    std::vector<std::uint32_t> pixels = Surface(w, h);
                    if (pixels.empty()) return false;
                    Box got = PictureBox(pixels, w, h, area);
                    std::uint32_t middle = pixels[size_t(area.top + area.height / 2) * w + area.left + area.width / 2];
                    std::uint32_t corner = pixels[size_t(area.top + 4) * w + area.left + 4];
                    s = "picture at " + Describe(got) + ", middle " + std::to_string(middle & 0xFFFFFF);
                    return got.width == area.width && got.height == area.height && got.left == area.left &&
                           got.top == area.top && Distance(middle, colour) <= 48 && Distance(corner, colour) <= 48;
                },
                seen, 6000);
            EXPECT_TRUE(shown) << seen;
        }
        m_host.MediaStop();
    }
}

}  // namespace
