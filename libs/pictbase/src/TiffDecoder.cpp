// TIFF through libtiff, read from the file's bytes in memory: the first page, in every layout
// libtiff's RGBA reader knows (1 to 16 bits, grey, RGB, palette, YCbCr, CMYK; strips or tiles;
// uncompressed, LZW, Deflate, PackBits, JPEG, ...), rows as stored: the page's orientation tag is
// handed to the caller, which stands the picture up as it does for a JPEG's EXIF orientation. A
// large page is read by several threads at once, each with a handle of its own over the same
// bytes and its own band of strips. libtiff's messages are kept from stderr; a read error fails
// the whole picture.
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Decoders.h"
#include "TiffSamples.h"

namespace zp::pict {
namespace {

// One reader's position over the shared bytes.
struct MemoryFile {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    if (n <= 0 || f->pos >= f->size) return 0;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), f->size - f->pos);
    std::memcpy(buf, f->data + f->pos, count);
    f->pos += count;
    return static_cast<tmsize_t>(count);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = f->pos;
    else if (whence == SEEK_END) base = f->size;
    const std::uint64_t to = base + off;
    if (to < base) return static_cast<toff_t>(-1);
    f->pos = static_cast<std::size_t>(std::min<std::uint64_t>(to, f->size));
    return static_cast<toff_t>(to);
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }
int MapProc(thandle_t h, void** base, toff_t* size) {
    auto* f = static_cast<MemoryFile*>(h);
    *base = const_cast<std::uint8_t*>(f->data);
    *size = f->size;
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// No single allocation of libtiff's own (a strip, a tile, a table) may exceed this: enough for one
// strip holding the largest picture allowed at 16-bit RGBA.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(1) << 30;
// Pages at least this large are read by several threads.
constexpr long long kParallelPixels = 1000 * 1000;

class TiffHandle {
public:
    TiffHandle(const std::uint8_t* data, std::size_t size) : m_file{data, size} {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options) return;
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, QuietHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, QuietHandler, nullptr);
        m_tif = TIFFClientOpenExt("picture", "r", &m_file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                  UnmapProc, options);
        TIFFOpenOptionsFree(options);
    }
    ~TiffHandle() {
        if (m_tif) TIFFClose(m_tif);
    }
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
    TIFF* get() const { return m_tif; }

private:
    MemoryFile m_file;
    TIFF* m_tif = nullptr;
};

// libtiff's packed colour (R in the low byte, then G, B, A; premultiplied) to premultiplied BGRA.
inline std::uint32_t ToBgra(std::uint32_t abgr) {
    return (abgr & 0xFF000000u) | ((abgr & 0xFF) << 16) | (abgr & 0xFF00) | ((abgr >> 16) & 0xFF);
}

// Rows [first, first + count) of the first page into out, top row first, through libtiff's RGBA
// reader.
bool ReadRgbaRows(TIFF* tif, Picture& out, int first, int count) {
    char message[1024] = {};
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif, 1, message)) return false;
    // Asking for the page's own orientation leaves the rows as stored, neither flipped nor mirrored.
    img.req_orientation = img.orientation;
    img.row_offset = first;
    img.col_offset = 0;
    std::uint32_t* raster = out.pixels.data() + static_cast<std::size_t>(first) * out.width;
    const int ok = TIFFRGBAImageGet(&img, raster, static_cast<std::uint32_t>(out.width), static_cast<std::uint32_t>(count));
    TIFFRGBAImageEnd(&img);
    if (!ok) return false;
    std::uint32_t* end = raster + static_cast<std::size_t>(count) * out.width;
    for (std::uint32_t* p = raster; p != end; ++p) *p = ToBgra(*p);
    return true;
}

}  // namespace

DecodeStatus DecodeTiff(const std::uint8_t* data, std::size_t size, Picture& out, int& pageCount, int& orientation) {
    out.Clear();
    pageCount = 0;
    orientation = 1;
    if (!data || size < 8) return DecodeStatus::Damaged;
    TiffHandle first(data, size);
    TIFF* tif = first.get();
    if (!tif) return DecodeStatus::Damaged;
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        return DecodeStatus::Damaged;
    if (!SizeAllowed(width, height)) return DecodeStatus::TooLarge;
    const TiffSampleLayout layout = ClassifyTiffSamples(tif);
    if (layout == TiffSampleLayout::Unsupported) return DecodeStatus::Unsupported;
    char message[1024] = {};
    if (layout == TiffSampleLayout::RgbaReader && !TIFFRGBAImageOK(tif, message)) return DecodeStatus::Unsupported;
    auto readRows = layout == TiffSampleLayout::Samples ? ReadTiffSampleRows : ReadRgbaRows;
    std::uint16_t stored = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &stored);

    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0);

    // Bands of whole strips (or rows of tiles), one per thread.
    std::uint32_t unit = 0;
    if (TIFFIsTiled(tif)) TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::clamp<std::uint32_t>(unit, 1, height);
    const std::uint32_t units = (height + unit - 1) / unit;
    unsigned threads = 1;
    if (static_cast<long long>(width) * height >= kParallelPixels)
        threads = std::min<unsigned>({std::max(1u, std::thread::hardware_concurrency()), 8u, units});
    const std::uint32_t band = (units + threads - 1) / threads * unit;

    bool ok = true;
    if (threads <= 1) {
        ok = readRows(tif, out, 0, out.height);
    } else {
        std::atomic<bool> failed{false};
        std::vector<std::thread> workers;
        for (unsigned t = 1; t < threads; ++t) {
            const std::uint32_t from = t * band;
            if (from >= height) break;
            const int count = static_cast<int>(std::min(band, height - from));
            workers.emplace_back([&, from, count] {
                TiffHandle own(data, size);
                if (!own.get() || !readRows(own.get(), out, static_cast<int>(from), count)) failed = true;
            });
        }
        if (!readRows(tif, out, 0, static_cast<int>(std::min(band, height)))) failed = true;
        for (std::thread& w : workers) w.join();
        ok = !failed;
    }
    if (!ok) {
        out.Clear();
        return DecodeStatus::Damaged;
    }
    pageCount = std::max<int>(1, TIFFNumberOfDirectories(tif));
    orientation = stored >= 1 && stored <= 8 ? stored : 1;
    return DecodeStatus::Ok;
}

}  // namespace zp::pict
