// Reading a TIFF page sample by sample: every decoded strip or tile (libtiff decompresses it, undoes
// the predictor and puts the samples in this machine's byte order) is turned into 8-bit channels
// of the BGRA rows, one plane at a time when the planes are separate.
#include "TiffSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace zp::pict {
namespace {

struct Layout {
    std::uint16_t bits = 0;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t samples = 1;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    int colours = 1;          // 1 grey, 3 RGB
    int alpha = -1;           // the sample holding alpha, -1 without
    bool associated = false;  // the colours are already multiplied by alpha
    std::uint32_t width = 0, height = 0;
};

bool ReadLayout(TIFF* tif, Layout& l) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    l.colours = l.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra &&
        l.samples > l.colours && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
        l.alpha = l.colours;
        l.associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return true;
}

bool IsSampleLayout(const Layout& l) {
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    if (!grey && l.photometric != PHOTOMETRIC_RGB) return false;
    if (l.samples < l.colours || l.samples > 8) return false;
    if (l.format == SAMPLEFORMAT_IEEEFP) return l.bits == 32 || l.bits == 64;
    return l.format == SAMPLEFORMAT_UINT && l.bits == 16;
}

// One sample as ImageMagick shows it in 8 bits.
inline std::uint8_t ToByte(const std::uint8_t* p, const Layout& l) {
    double v;
    if (l.format == SAMPLEFORMAT_IEEEFP) {
        if (l.bits == 32) {
            float f;
            std::memcpy(&f, p, 4);
            v = f;
        } else {
            std::memcpy(&v, p, 8);
        }
        if (!(v > 0)) return 0;  // NaN too
        if (v >= 1) return 255;
        return static_cast<std::uint8_t>(v * 255 + 0.5);
    }
    std::uint16_t u;
    std::memcpy(&u, p, 2);
    return static_cast<std::uint8_t>((u * 255u + 32767u) / 65535u);
}

// The byte of a BGRA pixel a sample goes to; -1 for samples that are not shown.
int TargetByte(const Layout& l, int sample) {
    if (sample == l.alpha) return 3;
    if (sample >= l.colours) return -1;
    return l.colours == 1 ? 0 : 2 - sample;  // grey goes to all three channels afterwards
}

// Samples [from, from + count) of a block of decoded rows (rowsInBlock x blockWidth pixels, the
// samples of one plane or of all) to the picture at (x0, y0), within the picture.
void PutBlock(const std::uint8_t* block, std::uint32_t blockWidth, std::uint32_t rowsInBlock, std::uint32_t x0,
              std::uint32_t y0, int plane, const Layout& l, Picture& out) {
    const int bytes = l.bits / 8;
    const int perPixel = l.planar == PLANARCONFIG_CONTIG ? l.samples : 1;
    const std::uint32_t columns = std::min(blockWidth, l.width - x0);
    const std::uint32_t rows = std::min(rowsInBlock, l.height - y0);
    const std::size_t rowBytes = static_cast<std::size_t>(blockWidth) * perPixel * bytes;
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint8_t* in = block + r * rowBytes;
        auto* dst = reinterpret_cast<std::uint8_t*>(out.pixels.data() + static_cast<std::size_t>(y0 + r) * l.width + x0);
        for (std::uint32_t x = 0; x < columns; ++x, dst += 4) {
            for (int s = 0; s < perPixel; ++s) {
                const int target = TargetByte(l, l.planar == PLANARCONFIG_CONTIG ? s : plane);
                if (target >= 0) dst[target] = ToByte(in + (static_cast<std::size_t>(x) * perPixel + s) * bytes, l);
            }
        }
    }
}

// Grey to all channels, MINISWHITE inverted, colours premultiplied by alpha (opaque without one).
void Finish(Picture& out, const Layout& l, std::uint32_t first, std::uint32_t count) {
    auto* p = reinterpret_cast<std::uint8_t*>(out.pixels.data() + static_cast<std::size_t>(first) * l.width);
    const std::size_t n = static_cast<std::size_t>(count) * l.width;
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        if (l.colours == 1) {
            const std::uint8_t g = l.photometric == PHOTOMETRIC_MINISWHITE ? 255 - p[0] : p[0];
            p[0] = p[1] = p[2] = g;
        }
        if (l.alpha >= 0 && !l.associated) {
            const unsigned a = p[3];
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
        }
        if (l.alpha < 0) p[3] = 255;
    }
}

// No strip or tile buffer of ours may exceed this, as no allocation of libtiff's own may.
constexpr tmsize_t kMaxBlockBytes = tmsize_t(1) << 30;

}  // namespace

TiffSampleLayout ClassifyTiffSamples(TIFF* tif) {
    Layout l;
    if (!ReadLayout(tif, l)) return TiffSampleLayout::Unsupported;
    if (IsSampleLayout(l)) return TiffSampleLayout::Samples;
    // Floats and integers other than 16 bits that the RGBA reader refuses are not read at all.
    if (l.format == SAMPLEFORMAT_IEEEFP || l.format == SAMPLEFORMAT_INT) return TiffSampleLayout::Unsupported;
    return TiffSampleLayout::RgbaReader;
}

// Runs on the reading threads too: nothing here may throw, so a buffer that cannot be had fails the
// read instead.
bool ReadTiffSampleRows(TIFF* tif, Picture& out, int first, int count) try {
    Layout l;
    if (!ReadLayout(tif, l) || !IsSampleLayout(l) || first < 0 || count <= 0) return false;
    const std::uint32_t from = static_cast<std::uint32_t>(first);
    const std::uint32_t to = std::min<std::uint32_t>(l.height, from + static_cast<std::uint32_t>(count));
    const int planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    std::fill(out.pixels.begin() + static_cast<std::ptrdiff_t>(from) * l.width,
              out.pixels.begin() + static_cast<std::ptrdiff_t>(to) * l.width, 0xFF000000u);
    if (TIFFIsTiled(tif)) {
        std::uint32_t tw = 0, th = 0;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &th) || !tw || !th)
            return false;
        const tmsize_t tileBytes = TIFFTileSize(tif);
        if (tileBytes <= 0 || tileBytes > kMaxBlockBytes) return false;
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t y = from - from % th; y < to; y += th)
                for (std::uint32_t x = 0; x < l.width; x += tw) {
                    const ttile_t index = TIFFComputeTile(tif, x, y, 0, static_cast<std::uint16_t>(plane));
                    if (TIFFReadEncodedTile(tif, index, tile.data(), tileBytes) < 0) return false;
                    PutBlock(tile.data(), tw, th, x, y, plane, l, out);
                }
    } else {
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, l.height);
        const tmsize_t stripBytes = TIFFStripSize(tif);
        if (stripBytes <= 0 || stripBytes > kMaxBlockBytes) return false;
        std::vector<std::uint8_t> strip(static_cast<std::size_t>(stripBytes));
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t y = from - from % rowsPerStrip; y < to; y += rowsPerStrip) {
                const tstrip_t index = TIFFComputeStrip(tif, y, static_cast<std::uint16_t>(plane));
                const tmsize_t got = TIFFReadEncodedStrip(tif, index, strip.data(), stripBytes);
                const std::uint32_t rows = std::min(rowsPerStrip, l.height - y);
                const std::size_t perPixel = l.planar == PLANARCONFIG_CONTIG ? l.samples : 1;
                if (got < static_cast<tmsize_t>(static_cast<std::size_t>(rows) * l.width * perPixel * (l.bits / 8)))
                    return false;
                PutBlock(strip.data(), l.width, rows, 0, y, plane, l, out);
            }
    }
    Finish(out, l, from, to - from);
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

}  // namespace zp::pict
