// Animated PNG and animated WebP through the kit: every frame composed by the kit against a
// peer's decode of the same file (ffmpeg's apng decoder, as this ImageMagick reads only an
// animated PNG's first frame; ImageMagick's coalesced frames for WebP), with their delays and
// loop counts, and the animation bound on every format.
#include <gtest/gtest.h>

#include <imagekit.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GifWriter.h"
#include "TempDir.h"

using namespace zptest;

namespace {

const int kBmp = static_cast<int>(sizeof(IKBITMAP));

struct FrameListHolder {
    HIKFRAMES h = nullptr;
    ~FrameListHolder()
    {
        if (h)
            ikFreeFrameList(h);
    }
};

struct KitBitmap {
    IKBITMAP bmp{};
    KitBitmap() { ikInitBitmap(&bmp, kBmp, 1, 1, 1); }
    ~KitBitmap() { ikFreeBitmap(&bmp); }
};

bool RunTool(const std::string& cmd) { return std::system(("timeout 60 " + cmd + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PSNR in dB of the kit's frame against a peer's RGBA frame composed over black, as the kit
// composes a frame list's frames.
double Psnr(const IKBITMAP& ours, const std::uint8_t* rgba, int w, int h)
{
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = rgba + (static_cast<std::size_t>(y) * w + x) * 4;
            const BYTE* q = ours.pBits + y * ours.nStride + x * 3;
            const double a = p[3] / 255.0;
            const double expected[3] = {p[2] * a, p[1] * a, p[0] * a};  // blue, green, red
            for (int c = 0; c < 3; ++c)
                sum += (q[c] - expected[c]) * (q[c] - expected[c]);
        }
    const double mse = sum / (3.0 * w * h);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct AnimationCase {
    const char* name;
    const char* file;
    // Makes the file in the folder (%D): ffmpeg's apng muxer or img2webp.
    const char* make;
    // Writes the peer's frames as raw RGBA to %D/ref.rgba, or to %D/ref-N.rgba one per frame.
    const char* reference;
    bool perFrameReference;
    int width, height, frames;
    int delayMs;
    int loopCount;  // as the kit reports it: -1 once, 0 forever, n repetitions after the first pass
    int format;
};

std::string Expand(std::string s, const std::string& dir)
{
    for (std::size_t at; (at = s.find("%D")) != std::string::npos;)
        s.replace(at, 2, dir);
    return s;
}

const char* kFfmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";

const AnimationCase kCases[] = {
    // Straight alpha that changes from frame to frame, sub-rectangles blended and disposed as the
    // encoder chooses them, repeated forever.
    {"apng_alpha", "alpha.apng",
     "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 6 -vf "
     "\"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(X,20),128+100*sin(N),255)'\" -plays 0 -f apng "
     "%D/alpha.apng",
     "-i %D/alpha.apng -fps_mode passthrough -f rawvideo -pix_fmt rgba %D/ref.rgba", false, 64, 48, 6, 100, 0,
     IK_FORMAT_PNG},
    // Opaque RGB at 20 frames a second, played three times.
    {"apng_rgb_three_plays", "rgb.apng",
     "-f lavfi -i testsrc2=size=50x30:rate=20 -frames:v 8 -pix_fmt rgb24 -plays 3 -f apng %D/rgb.apng",
     "-i %D/rgb.apng -fps_mode passthrough -f rawvideo -pix_fmt rgba %D/ref.rgba", false, 50, 30, 8, 50, 2,
     IK_FORMAT_PNG},
    // A palette of 16 colours, played once.
    {"apng_palette_once", "pal.apng",
     "-f lavfi -i testsrc2=size=40x30:rate=10:duration=0.5 -vf "
     "\"split[a][b];[a]palettegen=max_colors=16[p];[b][p]paletteuse\" -pix_fmt pal8 -plays 1 -f apng %D/pal.apng",
     "-i %D/pal.apng -fps_mode passthrough -f rawvideo -pix_fmt rgba %D/ref.rgba", false, 40, 30, 5, 100, -1,
     IK_FORMAT_PNG},
    // Lossless WebP whose alpha changes from frame to frame, repeated forever: the encoder writes
    // the later frames as regions that replace what is under them. This ImageMagick blends such
    // regions over the frame before, so the reference is the frames the file was made from,
    // which a lossless file gives back.
    {"webp_lossless_alpha", "alpha.webp", "img2webp -loop 0 -lossless -d 100 %D/f1.png %D/f2.png %D/f3.png %D/f4.png "
                                          "%D/f5.png %D/f6.png -o %D/alpha.webp",
     "for i in 1 2 3 4 5 6; do convert %D/f$i.png -depth 8 rgba:%D/ref-$((i - 1)).rgba; done", true, 64, 48, 6, 100, 0,
     IK_FORMAT_WEBP},
    // Lossy opaque WebP, 40 ms frames, two passes: against ImageMagick's coalesced frames.
    {"webp_lossy_two_plays", "lossy.webp",
     "img2webp -loop 2 -lossy -q 70 -d 40 %D/g1.png %D/g2.png %D/g3.png %D/g4.png -o %D/lossy.webp",
     "convert %D/lossy.webp -coalesce +adjoin -depth 8 rgba:%D/ref-%d.rgba", true, 64, 48, 4, 40, 1, IK_FORMAT_WEBP},
};

}  // namespace

TEST(ImageKitAnimatedFormats, FramesDelaysAndLoopsMatchThePeersDecode)
{
    TempDir dir;
    const std::string d = dir.Path("");
    // The frames img2webp puts together: moving colours with alpha that changes per frame.
    ASSERT_TRUE(RunTool(std::string(kFfmpeg) +
                    "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 6 -vf "
                    "\"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(Y,16),60+30*N,255)'\" " +
                    d + "/f%d.png"))
        << "ffmpeg must be installed";
    ASSERT_TRUE(RunTool(std::string(kFfmpeg) + "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 4 " + d + "/g%d.png"));
    for (const AnimationCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string make = Expand(c.make, d);
        ASSERT_TRUE(RunTool(make.rfind("img2webp", 0) == 0 ? make : kFfmpeg + make)) << make;
        std::remove((d + "/ref.rgba").c_str());
        const std::string ref = Expand(c.reference, d);
        const bool shell = ref.rfind("convert", 0) == 0 || ref.rfind("for ", 0) == 0;
        ASSERT_TRUE(RunTool(shell ? "sh -c '" + ref + "'" : kFfmpeg + ref)) << ref;
        const std::size_t frameBytes = static_cast<std::size_t>(c.width) * c.height * 4;
        std::vector<std::vector<std::uint8_t>> peer;
        if (c.perFrameReference) {
            for (int i = 0; i < c.frames; ++i)
                peer.push_back(ReadAll(d + "/ref-" + std::to_string(i) + ".rgba"));
        } else {
            const std::vector<std::uint8_t> all = ReadAll(d + "/ref.rgba");
            for (std::size_t at = 0; at + frameBytes <= all.size(); at += frameBytes)
                peer.emplace_back(all.begin() + at, all.begin() + at + frameBytes);
        }
        ASSERT_EQ(peer.size(), static_cast<std::size_t>(c.frames));

        FrameListHolder list;
        IKFILEINFO info{};
        ASSERT_EQ(ikLoadFrameList(dir.WidePath(c.file).c_str(), &list.h, 0, 0, 0, &info), IK_OK);
        EXPECT_EQ(info.nFormat, c.format);
        EXPECT_EQ(info.nWidth, c.width);
        EXPECT_EQ(info.nHeight, c.height);
        EXPECT_EQ(info.nFrameCount, c.frames);
        EXPECT_EQ(info.nLoopCount, c.loopCount);
        EXPECT_FALSE(info.bDamaged);
        for (int i = 0; i < c.frames; ++i) {
            int delay = 0;
            ASSERT_EQ(ikGetFrameDelay(list.h, i + 1, &delay), IK_OK);
            EXPECT_EQ(delay, c.delayMs) << "frame " << i + 1;
            ASSERT_EQ(peer[i].size(), frameBytes) << "frame " << i + 1;
            KitBitmap frame;
            ASSERT_EQ(ikGetFrame(list.h, i + 1, &frame.bmp, kBmp), IK_OK);
            EXPECT_GE(Psnr(frame.bmp, peer[i].data(), c.width, c.height), 30.0) << "frame " << i + 1;
        }

        // Played one after another on a black working bitmap: the same frames, every pass.
        KitBitmap working;
        ASSERT_EQ(ikCreateBitmap(&working.bmp, kBmp, 1, c.width, c.height, 24, 1, 0, 1, 0, 0), IK_OK);
        HIKPLAY play = nullptr;
        ASSERT_EQ(ikCreatePlayback(&play, &working.bmp, list.h), IK_OK);
        int state = 0, shown = 0, passes = 0;
        for (int step = 0; step < 200 && state != IK_PLAY_FINISHED && passes < 2; ++step) {
            ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
            if (state == IK_PLAY_FRAME || state == IK_PLAY_LAST_FRAME) {
                int n = 0;
                ASSERT_EQ(ikGetPlaybackFrame(play, &n), IK_OK);
                EXPECT_EQ(n, shown % c.frames + 1);
                EXPECT_GE(Psnr(working.bmp, peer[n - 1].data(), c.width, c.height), 30.0) << "played frame " << n;
                ++shown;
                ikCancelPlaybackWait(play);
            } else if (state == IK_PLAY_PASS_END) {
                ++passes;
                state = IK_PLAY_CONTINUE;
            }
        }
        EXPECT_EQ(shown, c.loopCount == -1 ? c.frames : 2 * c.frames);
        EXPECT_EQ(ikDestroyPlayback(play, 0), IK_OK);
    }
}

TEST(ImageKitAnimatedFormats, CutAndDamagedFilesGiveAnErrorOrTheFramesBeforeTheDamage)
{
    TempDir dir;
    const std::string d = dir.Path("");
    ASSERT_TRUE(RunTool(std::string(kFfmpeg) + "-f lavfi -i testsrc2=size=48x32:rate=10 -frames:v 5 -vf "
                        "\"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(X,20),100+30*N,255)'\" -plays 0 "
                        "-f apng " + d + "/whole.apng"));
    ASSERT_TRUE(RunTool(std::string(kFfmpeg) + "-f lavfi -i testsrc2=size=48x32:rate=10 -frames:v 5 " + d + "/w%d.png"));
    ASSERT_TRUE(RunTool("img2webp -loop 0 -lossless -d 100 " + d + "/w1.png " + d + "/w2.png " + d + "/w3.png " + d +
                        "/w4.png " + d + "/w5.png -o " + d + "/whole.webp"));
    for (const char* name : {"whole.apng", "whole.webp"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = ReadAll(d + "/" + name);
        ASSERT_GT(bytes.size(), 200u);
        std::vector<std::vector<std::uint8_t>> variants;
        for (std::size_t cut : {std::size_t(8), std::size_t(40), bytes.size() / 3, bytes.size() / 2, bytes.size() - 20})
            variants.emplace_back(bytes.begin(), bytes.begin() + cut);
        for (std::size_t at = 16; at < bytes.size(); at += bytes.size() / 9) {
            std::vector<std::uint8_t> flipped = bytes;
            for (std::size_t i = at; i < std::min(at + 6, flipped.size()); ++i)
                flipped[i] ^= 0xA5;
            variants.push_back(std::move(flipped));
        }
        for (std::size_t v = 0; v < variants.size(); ++v) {
            const std::string path = d + "/variant";
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(variants[v].data()), static_cast<std::streamsize>(variants[v].size()));
            FrameListHolder list;
            IKFILEINFO info{};
            const int rc = ikLoadFrameList(dir.WidePath("variant").c_str(), &list.h, 0, 0, 0, &info);
            if (v == 4 && std::string(name) == "whole.apng") {
                ASSERT_EQ(rc, IK_OK) << "an animated PNG cut near its end";
            }
            if (rc != IK_OK) {
                EXPECT_TRUE(rc == IK_ERR_FORMAT || rc == IK_ERR_TOO_LARGE) << "variant " << v << ": " << rc;
                EXPECT_EQ(list.h, nullptr);
                continue;
            }
            // Whatever was read composes, every frame, at the file's own size.
            ASSERT_GE(info.nFrameCount, 1) << "variant " << v;
            if (v == 4 && std::string(name) == "whole.apng") {
                // Cut in its last chunks: the frames before the cut, marked damaged.
                EXPECT_TRUE(info.bDamaged);
                EXPECT_GE(info.nFrameCount, 4);
            }
            for (int i = 1; i <= info.nFrameCount; ++i) {
                KitBitmap frame;
                EXPECT_EQ(ikGetFrame(list.h, i, &frame.bmp, kBmp), IK_OK) << "variant " << v << " frame " << i;
                EXPECT_EQ(frame.bmp.nWidth, info.nWidth);
            }
        }
    }
}
