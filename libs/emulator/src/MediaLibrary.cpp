/*
 * Loads four FFmpeg libraries at run time and collects the functions the decoder needs into one
 * shared table. Get runs Open once; Open first loads the files and then looks up the names across
 * them. The table is handed out only when complete, so a user tests the pointer from Get and not
 * the single entries.
 */
#include "MediaLibrary.h"

#include "EntryPoints.h"

#include <memory>
#include <mutex>

namespace zp::emu {
namespace {

// Two steps are needed because # does not expand its argument. With a major version of 58, ZP_STR
// gives "58", whereas ZP_STR2 alone would give the macro's name.
#define ZP_STR2(x) #x
#define ZP_STR(x) ZP_STR2(x)
// The files of the library versions this code is built against.
constexpr const char* kFiles[] = {
    "libavutil.so." ZP_STR(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." ZP_STR(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." ZP_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." ZP_STR(LIBAVFORMAT_VERSION_MAJOR),
};

}  // namespace

const MediaLibrary* MediaLibrary::Get() {
    // Made once and never freed, like the plug-in's other library tables.
    static MediaLibrary* library = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        std::unique_ptr<MediaLibrary> candidate(new MediaLibrary);
        // A candidate that fails is deleted with the lambda's unique_ptr, and library stays null
        // for good, since the flag is then already set.
        if (candidate->Open()) library = candidate.release();
    });
    return library;
}

bool MediaLibrary::Open() {
    void* handles[4] = {};
    // The order of kFiles matters for loading: libavutil comes first because the others build on
    // it, and libavformat last because it uses libavcodec.
    for (int i = 0; i < 4; ++i) {
        // Kept open for the process, like the plug-in itself.
        handles[i] = ::dlopen(kFiles[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) return false;
    }
    // A list of the four handles, so the lookups below need not say which library holds which
    // function.
    const auto h = {handles[0], handles[1], handles[2], handles[3]};
    // Inside the class these unqualified names mean the member pointers and not FFmpeg's
    // functions, so nothing here needs FFmpeg at link time. The first name not found ends the
    // chain with false.
    return TakeEntry(h, "av_malloc", av_malloc) && TakeEntry(h, "av_free", av_free) && TakeEntry(h, "av_freep", av_freep) &&
           TakeEntry(h, "av_frame_alloc", av_frame_alloc) && TakeEntry(h, "av_frame_free", av_frame_free) &&
           TakeEntry(h, "av_frame_unref", av_frame_unref) && TakeEntry(h, "av_channel_layout_default", av_channel_layout_default) &&
           TakeEntry(h, "av_packet_alloc", av_packet_alloc) && TakeEntry(h, "av_packet_free", av_packet_free) &&
           TakeEntry(h, "av_packet_unref", av_packet_unref) && TakeEntry(h, "avcodec_find_decoder", avcodec_find_decoder) &&
           TakeEntry(h, "avcodec_alloc_context3", avcodec_alloc_context3) && TakeEntry(h, "avcodec_free_context", avcodec_free_context) &&
           TakeEntry(h, "avcodec_parameters_to_context", avcodec_parameters_to_context) && TakeEntry(h, "avcodec_open2", avcodec_open2) &&
           TakeEntry(h, "avcodec_send_packet", avcodec_send_packet) && TakeEntry(h, "avcodec_receive_frame", avcodec_receive_frame) &&
           TakeEntry(h, "avio_alloc_context", avio_alloc_context) && TakeEntry(h, "avio_context_free", avio_context_free) &&
           TakeEntry(h, "avformat_alloc_context", avformat_alloc_context) && TakeEntry(h, "avformat_open_input", avformat_open_input) &&
           TakeEntry(h, "avformat_find_stream_info", avformat_find_stream_info) &&
           TakeEntry(h, "avformat_close_input", avformat_close_input) && TakeEntry(h, "av_find_best_stream", av_find_best_stream) &&
           TakeEntry(h, "av_read_frame", av_read_frame) && TakeEntry(h, "swr_alloc_set_opts2", swr_alloc_set_opts2) &&
           TakeEntry(h, "swr_init", swr_init) && TakeEntry(h, "swr_free", swr_free) &&
           TakeEntry(h, "swr_get_out_samples", swr_get_out_samples) && TakeEntry(h, "swr_convert", swr_convert);
}

}  // namespace zp::emu
