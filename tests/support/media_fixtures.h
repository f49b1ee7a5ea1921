// Short media files for tests, encoded with libavcodec on first use and cached under the build
// directory (ZP_MEDIA_CACHE_DIR, or $TMPDIR when unset). Every video frame is one flat colour,
// grey unless the spec names a chroma, whose luma FrameLuma(index) names the frame unless the
// spec fixes it; the audio is a sine. So a test can tell from the decoded data which frame it got
// and at what pitch the sound plays.
#pragma once

#include <cstddef>
#include <string>

namespace zp::test {

enum class VideoCodec { None, H264, Mpeg4 };
enum class AudioCodec { None, Aac, Pcm };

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
};

// Path of a clip with this content (MP4 for AAC or silent clips, Matroska with PCM audio).
// Returns an empty string when the clip could not be made.
std::string MediaClip(const ClipSpec& spec);

// The grey level (Y, 16..235) of every pixel of frame `index`.
int FrameLuma(int index);

// A copy of `path` cut after `keepBytes` bytes, or with its bytes from `offset` on replaced by a
// fixed pseudo-random pattern; both live beside the cached clips.
std::string TruncatedCopy(const std::string& path, std::size_t keepBytes);
std::string CorruptedCopy(const std::string& path, std::size_t offset);

}  // namespace zp::test
