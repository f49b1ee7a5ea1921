// Colour conversion and scaling of whole frames to 32-bit BGRA with libswscale's slice threads.
// The frames wrap the caller's memory, so the picture lands straight where the caller wants it.
// Planar 4:2:0 pictures of another size are scaled as 4:2:0 first and converted to BGRA at the
// new size: libswscale's vector code does each of those steps, where scaling and converting at
// once runs about twice as long.
// Making a context with slice threads costs a few milliseconds per thread, more than scaling one
// frame on one thread: a new size is scaled at once by single-threaded contexts while the
// threaded ones are made on a helper thread, and those take over from a later frame on.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;
struct AVFrame;

namespace zp::dshow {

class ThreadedScaler {
public:
    ThreadedScaler();
    ~ThreadedScaler();
    ThreadedScaler(const ThreadedScaler&) = delete;
    ThreadedScaler& operator=(const ThreadedScaler&) = delete;

    // Scales a sw x sh picture of srcFormat into a dw x dh BGRA block at dst. The context is made
    // again only when a size or the format changes. False when the conversion cannot be set up.
    bool Scale(const std::uint8_t* const src[4], const int srcStride[4], int sw, int sh, AVPixelFormat srcFormat,
               std::uint8_t* dst, int dstStride, int dw, int dh);

    // Waits for the threaded contexts of the current size being made, and takes them: true when
    // the next Scale runs on slice threads.
    bool WaitForThreads();

private:
    // The source and destination sizes and format a pair of contexts was made for.
    struct Geometry {
        int sw = 0, sh = 0, dw = 0, dh = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        bool operator==(const Geometry&) const = default;
    };
    // A pair of contexts for one geometry, on `threads` slice threads; false when one cannot be made.
    static bool MakeContexts(const Geometry& g, int threads, SwsContext*& ctx, SwsContext*& convert);
    bool Prepare(int sw, int sh, AVPixelFormat srcFormat, int dw, int dh);
    // Joins a helper that has finished (or, with `wait`, any) and takes its contexts when they
    // are for the current geometry.
    void CollectBuilder(bool wait);
    // Runs one context from a frame of the caller's planes into another.
    bool Run(SwsContext* ctx, const std::uint8_t* const src[4], const int srcStride[4], int sw, int sh,
             AVPixelFormat srcFormat, std::uint8_t* const dst[4], const int dstStride[4], int dw, int dh,
             AVPixelFormat dstFormat);

    SwsContext* m_ctx = nullptr;      // the source into BGRA, or into m_planes when scaling in two steps
    SwsContext* m_convert = nullptr;  // m_planes into BGRA, for two steps
    std::vector<std::uint8_t> m_planes;  // the picture scaled, still 4:2:0
    AVFrame* m_src = nullptr;
    AVFrame* m_dst = nullptr;
    Geometry m_geometry;  // what m_ctx and m_convert are for (format NONE: none yet)
    bool m_threaded = false;       // m_ctx and m_convert run on slice threads
    bool m_wantThreads = false;    // threaded contexts for m_geometry are still to be made
    // The helper making threaded contexts for m_built; m_builderDone once it has finished.
    std::thread m_builder;
    std::atomic<bool> m_builderDone{false};
    Geometry m_built;
    SwsContext* m_builtCtx = nullptr;
    SwsContext* m_builtConvert = nullptr;
    bool m_builtOk = false;
};

}  // namespace zp::dshow
