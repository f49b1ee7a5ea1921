// Short media files for tests, encoded with libavcodec on first use and cached under the build
// directory (ZP_MEDIA_CACHE_DIR, or $TMPDIR when unset). Every video frame is one flat colour,
// grey unless its ClipSpec names a chroma, whose luma FrameLuma(index) names the frame unless the
// ClipSpec fixes it; the audio is a sine. So a test can tell from the decoded data which frame it got
// and at what pitch the sound plays.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zp::test {

enum class VideoCodec { None, H264, Mpeg4 };
enum class AudioCodec { None, Aac, Pcm };
// Grey: every frame one flat grey (FrameLuma). Quadrants: the same picture in every frame, its
// quarters QuadrantColour(0..3) (top left, top right, bottom left, bottom right).
enum class Picture { Grey, Quadrants };

struct ClipSpec {
    VideoCodec video = VideoCodec::H264;  // H.264 falls back to MPEG-4 when no encoder exists
    int width = 160;
    int height = 120;
    int fps = 25;
    int keyInterval = 12;                 // frames between key frames
    AudioCodec audio = AudioCodec::Aac;
    int sampleRate = 48000;
    int channels = 2;
    double toneHz = 1000.0;
    double amplitude = 0.5;               // of full scale
    double seconds = 1.0;
    int luma = 0;                         // every frame's Y; 0: FrameLuma(index)
    int chromaU = 128;                    // every frame's U and V (128, 128: grey frames)
    int chromaV = 128;
    Picture picture = Picture::Grey;
    // The display matrix written with the stream: turned by this many degrees clockwise (as
    // libavutil's av_display_rotation_set takes it), then mirrored.
    int rotation = 0;
    bool hflip = false;
    bool vflip = false;
    // The sample aspect ratio written with the stream (0/0: none).
    int sarNum = 0;
    int sarDen = 0;
};

// Path of a clip with this content (MP4 for AAC or silent clips, Matroska with PCM audio).
// Returns an empty string when the clip could not be made.
std::string MediaClip(const ClipSpec& spec);

// A copy of the first share (0..1) of a file's bytes, as a download cut short leaves it; false
// when the file cannot be read or the copy written.
bool CutShort(const std::string& from, const std::string& to, double share);

// The grey level (Y, 16..235) of every pixel of frame `index`.
int FrameLuma(int index);

// The colour of a quarter of the Quadrants picture as 0xRRGGBB: 0 top left (red), 1 top right
// (green), 2 bottom left (blue), 3 bottom right (white).
unsigned QuadrantColour(int quarter);

// A file made once by the ffmpeg program, `ffmpeg -y ARGS PATH`, cached under `name` beside the
// other clips. Returns an empty string when ffmpeg failed.
std::string FfmpegFixture(const std::string& name, const std::vector<std::string>& args);

// How many pictures FFmpeg's own decode of the file's video gives (-1 when it cannot be read).
int DecodedPictureCount(const std::string& path);

// The bytes of the files one after the other, cached under `name` (raw elementary streams joined
// this way play on as one stream).
std::string JoinedFiles(const std::string& name, const std::vector<std::string>& parts);

// A copy of `path` cut after `keepBytes` bytes, or with its bytes from `offset` on replaced by a
// fixed pseudo-random pattern; both live beside the cached clips.
std::string TruncatedCopy(const std::string& path, std::size_t keepBytes);
std::string CorruptedCopy(const std::string& path, std::size_t offset);

// A copy of a Matroska file whose header claims a length of `seconds` (its segment's Duration
// rewritten), as a recording whose header was never brought up to date leaves it; empty when the
// file has no 8-byte Duration to rewrite.
std::string ClaimingLength(const std::string& mkvPath, double seconds);

}  // namespace zp::test
