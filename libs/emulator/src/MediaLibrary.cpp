#include "MediaLibrary.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>

namespace zp::emu {
namespace {

#define ZP_STR2(x) #x
#define ZP_STR(x) ZP_STR2(x)
// The files of the library versions this code is built against.
constexpr const char* kFiles[] = {
    "libavutil.so." ZP_STR(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." ZP_STR(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." ZP_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." ZP_STR(LIBAVFORMAT_VERSION_MAJOR),
};

// Looks one entry point up into a typed slot in any of the libraries; false when none has it.
template <typename Fn>
bool Take(void* const (&handles)[4], const char* name, Fn& slot) {
    for (void* h : handles)
        if (void* p = ::dlsym(h, name)) {
            slot = reinterpret_cast<Fn>(p);
            return true;
        }
    return false;
}

}  // namespace

const MediaLibrary* MediaLibrary::Get() {
    static std::once_flag once;
    static std::unique_ptr<MediaLibrary> library;
    std::call_once(once, [] {
        std::unique_ptr<MediaLibrary> lib(new MediaLibrary);
        if (lib->Open()) library = std::move(lib);
    });
    return library.get();
}

bool MediaLibrary::Open() {
    void* handles[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Kept open for the process, like the plug-in itself.
        handles[i] = ::dlopen(kFiles[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) return false;
    }
    void* const (&h)[4] = handles;
    return Take(h, "av_malloc", av_malloc) && Take(h, "av_free", av_free) && Take(h, "av_freep", av_freep) &&
           Take(h, "av_frame_alloc", av_frame_alloc) && Take(h, "av_frame_free", av_frame_free) &&
           Take(h, "av_frame_unref", av_frame_unref) && Take(h, "av_channel_layout_default", av_channel_layout_default) &&
           Take(h, "av_packet_alloc", av_packet_alloc) && Take(h, "av_packet_free", av_packet_free) &&
           Take(h, "av_packet_unref", av_packet_unref) && Take(h, "avcodec_find_decoder", avcodec_find_decoder) &&
           Take(h, "avcodec_alloc_context3", avcodec_alloc_context3) && Take(h, "avcodec_free_context", avcodec_free_context) &&
           Take(h, "avcodec_parameters_to_context", avcodec_parameters_to_context) && Take(h, "avcodec_open2", avcodec_open2) &&
           Take(h, "avcodec_send_packet", avcodec_send_packet) && Take(h, "avcodec_receive_frame", avcodec_receive_frame) &&
           Take(h, "avio_alloc_context", avio_alloc_context) && Take(h, "avio_context_free", avio_context_free) &&
           Take(h, "avformat_alloc_context", avformat_alloc_context) && Take(h, "avformat_open_input", avformat_open_input) &&
           Take(h, "avformat_find_stream_info", avformat_find_stream_info) &&
           Take(h, "avformat_close_input", avformat_close_input) && Take(h, "av_find_best_stream", av_find_best_stream) &&
           Take(h, "av_read_frame", av_read_frame) && Take(h, "swr_alloc_set_opts2", swr_alloc_set_opts2) &&
           Take(h, "swr_init", swr_init) && Take(h, "swr_free", swr_free) &&
           Take(h, "swr_get_out_samples", swr_get_out_samples) && Take(h, "swr_convert", swr_convert);
}

}  // namespace zp::emu
