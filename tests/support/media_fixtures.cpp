// Encodes the test clips with libavformat/libavcodec.
#include "media_fixtures.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

// POSIX leaves this declaration to the program. It hands our own environment on to the spawned
// ffmpeg.
extern char** environ;

namespace zp::test {
namespace {

namespace fs = std::filesystem;

// The folder outlives the run, so later runs find the clips already made. A failure to create it
// is not reported here; it shows when the first file cannot be written.
fs::path CacheDir() {
#ifdef ZP_MEDIA_CACHE_DIR
    fs::path dir = ZP_MEDIA_CACHE_DIR;
#else
    const char* tmp = std::getenv("TMPDIR");
    fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp") / "zp-test-media";
#endif
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

// Owns the codec context and the frame, both of which may still be null when opening failed half
// way. The stream belongs to the format context and is released with it, so the destructor leaves
// it alone.
struct Encoder {
    AVCodecContext* ctx = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    int64_t next = 0;  // in the encoder's time base
    ~Encoder() {
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
};

// Sends one frame and writes the packets the encoder has ready, which may be none or several.
// EAGAIN means it wants more input. A null frame starts the flush: the encoder then gives up what
// it held back and ends with EOF, after which it takes no more frames.
bool Drain(AVFormatContext* oc, Encoder& e, AVFrame* frame) {
    if (avcodec_send_frame(e.ctx, frame) < 0) return false;
    AVPacket* pkt = av_packet_alloc();
    bool ok = true;
    for (;;) {
        int ret = avcodec_receive_packet(e.ctx, pkt);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) {
            ok = false;
            break;
        }
        // Without a duration the last video frame falls outside the MP4 edit list.
        if (pkt->duration <= 0 && e.ctx->codec_type == AVMEDIA_TYPE_VIDEO) pkt->duration = 1;
        // The muxer may replace the stream's time base when it writes the header, so packet times
        // are converted. With 1/25 in the encoder and 1/12800 in the stream, picture 3 moves from
        // time 3 to 1536.
        av_packet_rescale_ts(pkt, e.ctx->time_base, e.stream->time_base);
        pkt->stream_index = e.stream->index;
        // This call takes over the packet's data and leaves the packet blank, ready for the next
        // receive. After a failed write the loop goes on, so the encoder is still emptied.
        if (av_interleaved_write_frame(oc, pkt) < 0) ok = false;
    }
    av_packet_free(&pkt);
    return ok;
}

// Prefers libx264 for H.264 and falls back to MPEG-4 when that encoder is not built in, so a
// caller can get a clip in either codec. Once the encoder is open its settings are copied to the
// stream, which the header is written from.
bool OpenVideo(AVFormatContext* oc, const ClipSpec& s, Encoder& e) {
    const AVCodec* codec = nullptr;
    if (s.video == VideoCodec::H264) codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return false;
    e.stream = avformat_new_stream(oc, nullptr);
    e.ctx = avcodec_alloc_context3(codec);
    if (!e.stream || !e.ctx) return false;
    e.ctx->width = s.width;
    e.ctx->height = s.height;
    e.ctx->time_base = AVRational{1, s.fps};
    e.ctx->framerate = AVRational{s.fps, 1};
    e.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    if (s.sarNum > 0 && s.sarDen > 0) e.ctx->sample_aspect_ratio = AVRational{s.sarNum, s.sarDen};
    e.ctx->gop_size = s.keyInterval;
    // B-frames make the encoder hold pictures back and emit them out of display order, which is
    // why the flush at the end of Encode matters.
    e.ctx->max_b_frames = 2;
    e.ctx->thread_count = 1;
    // A low fixed quantizer keeps the decoded luma close to what was drawn. Scene cut detection is
    // off because the luma jumps from picture to picture, which could otherwise bring in key
    // frames besides those set by the key interval.
    if (codec->id == AV_CODEC_ID_H264) {
        av_opt_set(e.ctx->priv_data, "preset", "veryfast", 0);
        av_opt_set(e.ctx->priv_data, "qp", "8", 0);
        av_opt_set(e.ctx->priv_data, "x264-params", "scenecut=0:keyint_min=1", 0);
    } else {
        e.ctx->flags |= AV_CODEC_FLAG_QSCALE;
        e.ctx->global_quality = FF_QP2LAMBDA * 2;
    }
    // Containers such as MP4 keep the codec headers once in the file header instead of in the
    // stream. The encoder reads this flag when it opens, so it must be set before avcodec_open2.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) e.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.ctx, codec, nullptr) < 0) return false;
    if (avcodec_parameters_from_context(e.stream->codecpar, e.ctx) < 0) return false;
    e.stream->time_base = e.ctx->time_base;
    e.stream->sample_aspect_ratio = e.ctx->sample_aspect_ratio;
    // The pixels are stored unturned; the matrix tells the player how to turn or mirror them. It
    // has to be attached before the header is written. The rotation call sets the whole matrix, so
    // the flip must follow it.
    if (s.rotation != 0 || s.hflip || s.vflip) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(e.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix) return false;
        av_display_rotation_set(matrix, s.rotation);
        av_display_matrix_flip(matrix, s.hflip, s.vflip);
    }
    e.frame = av_frame_alloc();
    e.frame->format = e.ctx->pix_fmt;
    e.frame->width = s.width;
    e.frame->height = s.height;
    return av_frame_get_buffer(e.frame, 0) >= 0;
}

bool OpenAudio(AVFormatContext* oc, const ClipSpec& s, Encoder& e) {
    const AVCodec* codec = avcodec_find_encoder(s.audio == AudioCodec::Pcm ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_AAC);
    if (!codec) return false;
    e.stream = avformat_new_stream(oc, nullptr);
    e.ctx = avcodec_alloc_context3(codec);
    if (!e.stream || !e.ctx) return false;
    e.ctx->sample_rate = s.sampleRate;
    av_channel_layout_default(&e.ctx->ch_layout, s.channels);
    // The sample format decides the layout that FillAudio writes: 16-bit samples interleaved in
    // one plane for PCM, floats in a plane per channel for AAC.
    e.ctx->sample_fmt = s.audio == AudioCodec::Pcm ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    e.ctx->bit_rate = 192000;
    e.ctx->time_base = AVRational{1, s.sampleRate};
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) e.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.ctx, codec, nullptr) < 0) return false;
    if (avcodec_parameters_from_context(e.stream->codecpar, e.ctx) < 0) return false;
    e.stream->time_base = e.ctx->time_base;
    e.frame = av_frame_alloc();
    e.frame->format = e.ctx->sample_fmt;
    e.frame->sample_rate = s.sampleRate;
    av_channel_layout_copy(&e.frame->ch_layout, &e.ctx->ch_layout);
    // PCM reports a frame size of 0 because it takes any count, so 1024 is used. Encode picks its
    // chunks by the same rule; the two must agree, as FillAudio writes into the buffer allocated
    // here.
    e.frame->nb_samples = e.ctx->frame_size > 0 ? e.ctx->frame_size : 1024;
    return av_frame_get_buffer(e.frame, 0) >= 0;
}

// BT.601 studio-range Y, Cb and Cr of a 0xRRGGBB colour.
void ToYuv(unsigned rgb, int& y, int& cb, int& cr) {
    const double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    // Pure red, 0xFF0000, gives Y 81, Cb 90 and Cr 240. White gives Y 235 with both chroma values
    // at 128.
    y = int(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b));
    cb = int(std::lround(128 - 37.797 * r - 74.203 * g + 112.0 * b));
    cr = int(std::lround(128 + 112.0 * r - 93.786 * g - 18.214 * b));
}

// The quarter number is 2 for the lower half plus 1 for the right half: in a 160 x 120 picture,
// row 60 and column 80 begin quarter 3. Chroma has half the resolution both ways, so one sample is
// written for each 2 x 2 block, taken from its upper left pixel.
void FillQuadrants(AVFrame* f) {
    for (int row = 0; row < f->height; ++row)
        for (int x = 0; x < f->width; ++x) {
            int y, cb, cr;
            ToYuv(QuadrantColour((row >= f->height / 2 ? 2 : 0) + (x >= f->width / 2 ? 1 : 0)), y, cb, cr);
            f->data[0][row * f->linesize[0] + x] = uint8_t(y);
            if ((row & 1) == 0 && (x & 1) == 0) {
                f->data[1][(row / 2) * f->linesize[1] + x / 2] = uint8_t(cb);
                f->data[2][(row / 2) * f->linesize[2] + x / 2] = uint8_t(cr);
            }
        }
}

void FillVideo(Encoder& e, const ClipSpec& s, int index) {
    // The encoder may still hold a reference to the previous picture's buffer. Without this call,
    // drawing the next picture would change one that is waiting to be encoded.
    av_frame_make_writable(e.frame);
    e.frame->pts = index;
    if (s.picture == Picture::Quadrants) {
        FillQuadrants(e.frame);
        return;
    }
    // A luma of 0 or less selects the varying brightness, by which a test can tell which picture
    // it sees.
    int y = s.luma > 0 ? s.luma : FrameLuma(index);
    for (int row = 0; row < e.frame->height; ++row)
        std::memset(e.frame->data[0] + row * e.frame->linesize[0], y, size_t(e.frame->width));
    // The chroma planes are half size, rounded up, so an odd width or height still has its last
    // column or row covered.
    for (int p = 1; p < 3; ++p)
        for (int row = 0; row < (e.frame->height + 1) / 2; ++row)
            std::memset(e.frame->data[p] + row * e.frame->linesize[p], p == 1 ? s.chromaU : s.chromaV,
                        size_t((e.frame->width + 1) / 2));
}

void FillAudio(Encoder& e, const ClipSpec& s, int64_t first, int count) {
    av_frame_make_writable(e.frame);
    e.frame->nb_samples = count;
    const double w = 2.0 * M_PI * s.toneHz / s.sampleRate;
    for (int i = 0; i < count; ++i) {
        // The phase comes from the sample's position in the whole clip, not in this frame, so the
        // tone runs on without a click where frames meet.
        double v = s.amplitude * std::sin(w * double(first + i));
        for (int c = 0; c < s.channels; ++c) {
            if (e.ctx->sample_fmt == AV_SAMPLE_FMT_FLTP)
                reinterpret_cast<float*>(e.frame->data[c])[i] = float(v);
            else
                reinterpret_cast<int16_t*>(e.frame->data[0])[i * s.channels + c] = int16_t(std::lround(v * 32767.0));
        }
    }
    e.frame->pts = first;
}

// Opens the encoders, then the file, then writes the header, the media and the trailer. The first
// failure stops the remaining steps, yet the cleanup at the end still runs. A partial file may be
// left at the path for the caller to remove.
bool Encode(const ClipSpec& s, const std::string& path) {
    const char* container = s.audio == AudioCodec::Pcm ? "matroska" : "mp4";
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, container, path.c_str()) < 0 || !oc) return false;
    Encoder video, audio;
    bool ok = true;
    if (s.video != VideoCodec::None) ok = ok && OpenVideo(oc, s, video);
    if (s.audio != AudioCodec::None) ok = ok && OpenAudio(oc, s, audio);
    if (ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) ok = false;
    if (ok && avformat_write_header(oc, nullptr) < 0) ok = false;
    const int frames = s.video != VideoCodec::None ? int(std::lround(s.seconds * s.fps)) : 0;
    const int64_t samples = s.audio != AudioCodec::None ? int64_t(std::llround(s.seconds * s.sampleRate)) : 0;
    int vi = 0;
    int64_t ai = 0;
    while (ok && (vi < frames || ai < samples)) {
        // Whichever stream is behind in time goes next, and a tie goes to the picture. At 25 fps
        // and 48000 Hz with frames of 1024 samples, the order starts with picture 0, the audio at
        // 0 and 21.3 ms, then picture 1 at 40 ms, as the next audio begins at 42.7 ms.
        bool videoNext = vi < frames &&
                         (ai >= samples || av_compare_ts(vi, video.ctx->time_base, ai, audio.ctx->time_base) <= 0);
        if (videoNext) {
            FillVideo(video, s, vi++);
            ok = Drain(oc, video, video.frame);
        } else {
            int n = int(std::min<int64_t>(audio.ctx->frame_size > 0 ? audio.ctx->frame_size : 1024, samples - ai));
            // The padding is more of the tone, not silence. One second at 48000 Hz is 46 full
            // frames and 896 samples; the last frame is raised to 1024, so the audio ends at
            // sample 48128.
            if (audio.ctx->frame_size > 0 && n < audio.ctx->frame_size &&
                !(audio.ctx->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
                n = audio.ctx->frame_size;  // the last AAC frame is padded
            FillAudio(audio, s, ai, n);
            ai += n;
            ok = Drain(oc, audio, audio.frame);
        }
    }
    // The held-back packets must be written before the trailer, which completes the file's index.
    if (ok && video.ctx) ok = Drain(oc, video, nullptr);
    if (ok && audio.ctx) ok = Drain(oc, audio, nullptr);
    if (ok) ok = av_write_trailer(oc) >= 0;
    // The context does not close the file itself. The pointer is still null when the file was not
    // opened.
    if (oc->pb) avio_closep(&oc->pb);
    avformat_free_context(oc);
    return ok;
}

// The name is the cache key, so a setting that changes the clip must appear in it, or two
// different specs would share one file. The rarer settings are added just when they differ from
// their defaults. The codecs enter as enum numbers, so reordering those enums changes what
// existing names mean.
std::string Key(const ClipSpec& s) {
    std::ostringstream k;
    k << "clip-v" << int(s.video) << '-' << s.width << 'x' << s.height << '-' << s.fps << "fps-k" << s.keyInterval
      << "-a" << int(s.audio) << '-' << s.sampleRate << '-' << s.channels << "ch-" << s.toneHz << "hz-"
      << s.amplitude << '-' << s.seconds << 's';
    if (s.luma > 0 || s.chromaU != 128 || s.chromaV != 128) k << "-yuv" << s.luma << 'x' << s.chromaU << 'x' << s.chromaV;
    if (s.picture == Picture::Quadrants) k << "-quad";
    if (s.rotation || s.hflip || s.vflip) k << "-rot" << s.rotation << (s.hflip ? "h" : "") << (s.vflip ? "v" : "");
    if (s.sarNum > 0 && s.sarDen > 0) k << "-sar" << s.sarNum << '_' << s.sarDen;
    return k.str() + (s.audio == AudioCodec::Pcm ? ".mkv" : ".mp4");
}

// Writes beside the target and renames within the folder, so a reader meets the old file or the
// new one. The inner block closes the stream before the rename.
bool WriteFile(const fs::path& path, const std::vector<char>& data) {
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary);
        out.write(data.data(), std::streamsize(data.size()));
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    return !ec;
}

// A file that cannot be opened reads as empty, and the callers here take empty as failure.
std::vector<char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Gives 20, 57, 94, 131, 168, 205 and then 42, and stays within 20 to 219. As 37 and 200 share no
// factor, the values repeat only after 200 pictures.
int FrameLuma(int index) { return 20 + (index * 37) % 200; }

unsigned QuadrantColour(int quarter) {
    static const unsigned kColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    return kColours[quarter & 3];
}

// The cache goes by name alone: a changed argument list needs a new name, or the old file is
// returned. The output path is appended last, so the arguments must not name one. An empty string
// means failure.
std::string FfmpegFixture(const std::string& name, const std::vector<std::string>& args) {
    fs::path path = CacheDir() / name;
    std::error_code ec;
    if (fs::exists(path, ec) && fs::file_size(path, ec) > 0) return path.string();
    // Made under a private name (with the same extension, which tells ffmpeg the container) and
    // renamed, so parallel test programs never see half a file.
    fs::path tmp = CacheDir() / (path.stem().string() + ".part" + std::to_string(::getpid()) + path.extension().string());
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(tmp.string());
    // These pointers lead into the strings of argv, which must stay unchanged until the spawn. The
    // list ends with the null that posix_spawnp needs.
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, raw.data(), environ) != 0) return {};
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A killed ffmpeg, a non-zero exit and a missing or empty output all count as failure, and the
    // partial file is removed so that it does not pile up in the cache folder.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(tmp, ec) || fs::file_size(tmp, ec) == 0) {
        fs::remove(tmp, ec);
        return {};
    }
    fs::rename(tmp, path, ec);
    return ec ? std::string() : path.string();
}

// Returns -1 when the file, its video stream or a decoder cannot be opened, and 0 when decoding
// ran but gave no picture.
int DecodedPictureCount(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
    int count = -1;
    const int index = avformat_find_stream_info(fmt, nullptr) >= 0
                          ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    const AVCodec* codec = index >= 0 ? avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (dec && avcodec_parameters_to_context(dec, fmt->streams[index]->codecpar) >= 0 &&
        avcodec_open2(dec, codec, nullptr) >= 0) {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        count = 0;
        bool flushed = false;
        for (;;) {
            // Pictures are taken out before more is fed in, so the decoder has room for the next
            // packet. An error before the end of the file does not stop the count; the next packet
            // is tried.
            int ret = avcodec_receive_frame(dec, frame);
            if (ret == 0) {
                ++count;
                av_frame_unref(frame);
                continue;
            }
            if (ret == AVERROR_EOF || flushed) break;
            if (av_read_frame(fmt, pkt) < 0) {
                // The null packet makes the decoder release the pictures it delayed for
                // reordering; without it the last ones would be missing from the count. The flag
                // also ends the loop if the decoder then reports something other than its end.
                avcodec_send_packet(dec, nullptr);
                flushed = true;
                continue;
            }
            if (pkt->stream_index == index) avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return count;
}

// Joins the bytes as they are, without remuxing. The result is written afresh on each call, and
// one missing or empty part makes the whole call fail.
std::string JoinedFiles(const std::string& name, const std::vector<std::string>& parts) {
    std::vector<char> data;
    for (const std::string& part : parts) {
        std::vector<char> bytes = ReadFile(part);
        if (bytes.empty()) return {};
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    fs::path out = CacheDir() / name;
    return WriteFile(out, data) ? out.string() : std::string();
}

std::string MediaClip(const ClipSpec& spec) {
    if (spec.width <= 0 || spec.height <= 0 || spec.fps <= 0 || spec.seconds <= 0) return {};
    fs::path path = CacheDir() / Key(spec);
    std::error_code ec;
    // An empty file does not count as cached and is encoded again.
    if (fs::exists(path, ec) && fs::file_size(path, ec) > 0) return path.string();
    // Encode under a private name and rename, so parallel test programs never see half a file.
    fs::path tmp = path;
    tmp += ".part" + std::to_string(::getpid()) + path.extension().string();
    av_log_set_level(AV_LOG_ERROR);
    if (!Encode(spec, tmp.string())) {
        fs::remove(tmp, ec);
        return {};
    }
    fs::rename(tmp, path, ec);
    return ec ? std::string() : path.string();
}

std::string TruncatedCopy(const std::string& path, std::size_t keepBytes) {
    std::vector<char> data = ReadFile(path);
    if (data.empty()) return {};
    // A length beyond the end keeps the whole file.
    data.resize(std::min(keepBytes, data.size()));
    fs::path out = CacheDir() / (fs::path(path).stem().string() + "-cut" + std::to_string(keepBytes) +
                                 fs::path(path).extension().string());
    return WriteFile(out, data) ? out.string() : std::string();
}

std::string CorruptedCopy(const std::string& path, std::size_t offset) {
    std::vector<char> data = ReadFile(path);
    if (data.empty()) return {};
    std::uint32_t x = 0x12345678u;
    // The bytes before the offset stay intact, so the headers there can still be read. An offset
    // at or past the end gives an unchanged copy.
    for (std::size_t i = std::min(offset, data.size()); i < data.size(); ++i) {
        x = x * 1664525u + 1013904223u;  // fixed pattern, so the file is the same every run
        data[i] = char(x >> 24);
    }
    fs::path out = CacheDir() / (fs::path(path).stem().string() + "-bad" + std::to_string(offset) +
                                 fs::path(path).extension().string());
    return WriteFile(out, data) ? out.string() : std::string();
}

// Changes just the length the header states, so the file claims more or less than it holds. It
// returns an empty string when no Duration element of that form is found.
std::string ClaimingLength(const std::string& mkvPath, double seconds) {
    std::vector<char> data = ReadFile(mkvPath);
    // The Duration element: its ID 0x4489, the size byte of 8, a big-endian double in units of
    // the segment's time code scale (milliseconds as FFmpeg writes it).
    static const char kDuration[] = {'\x44', '\x89', '\x88'};
    auto at = std::search(data.begin(), data.end(), std::begin(kDuration), std::end(kDuration));
    // The match needs 11 bytes: three of ID and size, then the eight of the value that is
    // overwritten.
    if (at == data.end() || data.end() - at < 11) return {};
    std::uint64_t bits = 0;
    const double ms = seconds * 1000.0;
    std::memcpy(&bits, &ms, sizeof bits);
    // Shifting puts the highest byte first whatever the machine's own byte order. For 2 seconds
    // the value is 2000.0, whose bytes begin 0x40, 0x9F, 0x40.
    for (int i = 0; i < 8; ++i) at[3 + i] = char(bits >> (56 - 8 * i));
    fs::path out = CacheDir() / (fs::path(mkvPath).stem().string() + "-claims" + std::to_string(int(ms)) + "ms.mkv");
    return WriteFile(out, data) ? out.string() : std::string();
}

}  // namespace zp::test

namespace zp::test {

// Unlike TruncatedCopy, this takes a share of the length and writes straight to the path given.
bool CutShort(const std::string& from, const std::string& to, double share) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    // The share must lie between 0 and 1, since the length is not limited to the bytes read.
    // Fractions are dropped: half of 1001 bytes is 500.
    out.write(bytes.data(), static_cast<std::streamsize>(static_cast<double>(bytes.size()) * share));
    return static_cast<bool>(out);
}

}  // namespace zp::test
