// The picture class: loading through the format decoders, quarter-turn rotation and mirroring in
// place, and drawing through a cache of scaled views.
#include "extImage.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Decoders.h"
#include "ScaledViewCache.h"
#include "windows.h"
#include "wingdi.h"
#include "zp/FileBytes.h"
#include "zp/PixelScaler.h"

using namespace zp::pict;

namespace {

constexpr std::size_t kMaxFileBytes = static_cast<std::size_t>(extImage::MAX_FILE_BYTES);
// A JPEG or a still WebP of at least this many pixels is decoded reduced when it loads (which
// checks the whole file) and again at the scale each view needs when it is drawn; smaller ones
// decode whole at once.
constexpr long long kDeferredPixels = 4LL * 1000 * 1000;

enum class Transform { RotateQuarters, FlipVert, FlipHorz };
struct TransformStep {
    Transform kind;
    int quarters;  // clockwise quarter turns for RotateQuarters
};

// Quarter turns clockwise (1..3) of a picture, in place.
void RotatePicture(Picture& pic, int quarters) {
    const int w = pic.width, h = pic.height;
    std::vector<std::uint32_t> out(pic.pixels.size());
    const std::uint32_t* src = pic.pixels.data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::size_t to = 0;
            switch (quarters) {
            case 1: to = static_cast<std::size_t>(x) * h + (h - 1 - y); break;              // clockwise
            case 2: to = static_cast<std::size_t>(h - 1 - y) * w + (w - 1 - x); break;      // half turn
            case 3: to = static_cast<std::size_t>(w - 1 - x) * h + y; break;                // counter-clockwise
            }
            out[to] = src[static_cast<std::size_t>(y) * w + x];
        }
    }
    pic.pixels = std::move(out);
    if (quarters != 2) std::swap(pic.width, pic.height);
}

void FlipPictureVert(Picture& pic) {
    for (int top = 0, bottom = pic.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pic.pixels.begin() + static_cast<std::ptrdiff_t>(top) * pic.width,
                         pic.pixels.begin() + static_cast<std::ptrdiff_t>(top + 1) * pic.width,
                         pic.pixels.begin() + static_cast<std::ptrdiff_t>(bottom) * pic.width);
}

void FlipPictureHorz(Picture& pic) {
    for (int y = 0; y < pic.height; ++y) {
        auto row = pic.pixels.begin() + static_cast<std::ptrdiff_t>(y) * pic.width;
        std::reverse(row, row + pic.width);
    }
}

void ApplyStep(Picture& pic, const TransformStep& step) {
    switch (step.kind) {
    case Transform::RotateQuarters: RotatePicture(pic, step.quarters); break;
    case Transform::FlipVert: FlipPictureVert(pic); break;
    case Transform::FlipHorz: FlipPictureHorz(pic); break;
    }
}

// The steps that stand a picture stored with an EXIF (or TIFF) orientation the right way up.
std::vector<TransformStep> OrientationSteps(int orientation) {
    switch (orientation) {
    case 2: return {{Transform::FlipHorz, 0}};
    case 3: return {{Transform::RotateQuarters, 2}};
    case 4: return {{Transform::FlipVert, 0}};
    case 5: return {{Transform::RotateQuarters, 1}, {Transform::FlipHorz, 0}};  // transposed
    case 6: return {{Transform::RotateQuarters, 1}};
    case 7: return {{Transform::RotateQuarters, 1}, {Transform::FlipVert, 0}};  // transversed
    case 8: return {{Transform::RotateQuarters, 3}};
    default: return {};
    }
}

// Premultiplied pixels of a view (w x h) composed over a background, made opaque. A checkerboard's
// squares are counted from (phaseX, phaseY) of the view's top left corner.
void ComposeOverBackground(std::uint32_t* px, int w, int h, COLORREF background, int phaseX, int phaseY) {
    constexpr int kSquare = 8;
    constexpr std::uint32_t kLight = 0xCC, kDark = 0x99;
    const bool checker = background == extImage::BACKGROUND_CHECKERBOARD;
    const std::uint32_t plain[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = px + static_cast<std::size_t>(y) * w;
        const bool oddRow = ((y + phaseY) / kSquare) % 2 != 0;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            if (a == 255) continue;
            std::uint32_t bg[3] = {plain[0], plain[1], plain[2]};
            if (checker) {
                const bool dark = oddRow != (((x + phaseX) / kSquare) % 2 != 0);
                bg[0] = bg[1] = bg[2] = dark ? kDark : kLight;
            }
            std::uint32_t out = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                // A damaged premultiplied file may hold a colour above its alpha: saturate.
                const std::uint32_t v = ((p >> (8 * c)) & 0xFF) + (bg[c] * (255 - a) + 127) / 255;
                out |= std::min<std::uint32_t>(v, 255) << (8 * c);
            }
            row[x] = out;
        }
    }
}

int LoadErrorFor(DecodeStatus status) {
    switch (status) {
    case DecodeStatus::Ok: return extImage::LOAD_OK;
    case DecodeStatus::TooLarge: return extImage::LOAD_ERROR_TOO_LARGE;
    case DecodeStatus::Unsupported: return extImage::LOAD_ERROR_FORMAT;
    case DecodeStatus::Damaged: break;
    }
    return extImage::LOAD_ERROR_DAMAGED;
}

}  // namespace

// The picture's pixels may be held at a reduced scale (a large JPEG at 1/2, 1/4 or 1/8, a large
// WebP at the size of its first view or at 1/8, whose file bytes are kept): `width` x `height` is
// always the full size as shown, and the pixels at a finer scale are decoded again from the bytes
// when a view or a pixel access needs them, replaying the orientation and the rotations and
// flips made since the load.
class extImage::Impl {
public:
    Picture picture;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> source;  // the file, while the pixels are reduced
    FileFormat sourceFormat = FileFormat::Unknown;
    int sourceWidth = 0, sourceHeight = 0;  // the file's own full size, before any step
    std::vector<TransformStep> steps;
    int kind = KIND_NONE;
    int frameCount = 0;
    int hintWidth = 0, hintHeight = 0;  // the view size hint: kept across loads
    COLORREF background = RGB(0, 0, 0);  // kept across loads
    bool transparent = false;           // some pixel is not fully opaque
    int loadError = LOAD_OK;
    // The finest denominator the pixels may be held at (a JPEG beyond MAX_PIXELS: 2 or more).
    int finestScale = 1;
    ScaledViewCache cache;

    void Reset() {
        picture.Clear();
        width = height = 0;
        source.clear();
        source.shrink_to_fit();
        sourceFormat = FileFormat::Unknown;
        sourceWidth = sourceHeight = 0;
        steps.clear();
        kind = KIND_NONE;
        frameCount = 0;
        transparent = false;
        finestScale = 1;
        cache.Clear();
    }

    bool Empty() const { return picture.Empty(); }
    // Sets loadError, and returns 1 on success.
    int Load(LPCWSTR path, int jpegScaleMinWidth, int jpegScaleMinHeight);
    // True when the pixels held are the picture's whole pixels.
    bool HoldsFullSize() const { return picture.width == width && picture.height == height; }
    // True when the held pixels are at least 1/d of the full size in both directions.
    bool Covers(int d) const {
        return static_cast<long long>(picture.width) * d >= width && static_cast<long long>(picture.height) * d >= height;
    }
    // Makes the pixels at least as fine as 1/d of the full size, or as fine as the held-pixel
    // bound allows. False when they cannot be decoded again (the coarser pixels stay).
    bool EnsureScale(int d);
    void AddStep(const TransformStep& step);

private:
    int LoadFrom(LPCWSTR path, int minWidth, int minHeight);
    bool DecodeSourceAt(int d, Picture& out) const;
    // The scale a fit into the view hint shrinks a picture of this (shown) size by; 0 without a hint.
    double FitScale(int shownWidth, int shownHeight) const {
        if (hintWidth <= 0 || hintHeight <= 0) return 0;
        return std::min(static_cast<double>(hintWidth) / shownWidth, static_cast<double>(hintHeight) / shownHeight);
    }
};

bool extImage::Impl::DecodeSourceAt(int d, Picture& out) const {
    switch (sourceFormat) {
    case FileFormat::Jpeg: return DecodeJpeg(source.data(), source.size(), d, out) == DecodeStatus::Ok;
    case FileFormat::WebP:
        if (d <= 1) return DecodeWebP(source.data(), source.size(), 0, 0, out) == DecodeStatus::Ok;
        return DecodeWebP(source.data(), source.size(), (sourceWidth + d - 1) / d, (sourceHeight + d - 1) / d, out) ==
               DecodeStatus::Ok;
    default: return false;
    }
}

bool extImage::Impl::EnsureScale(int d) {
    d = std::max(d, finestScale);
    if (source.empty() || Covers(d)) return true;
    Picture finer;
    try {
        if (!DecodeSourceAt(d, finer)) return false;
        for (const TransformStep& step : steps) ApplyStep(finer, step);
    } catch (const std::bad_alloc&) {
        return false;  // the coarser pixels stay
    }
    picture = std::move(finer);
    cache.Clear();
    if (d <= finestScale) {
        // Nothing finer exists: the bytes and the replay list are no longer needed.
        source.clear();
        source.shrink_to_fit();
        steps.clear();
    }
    return true;
}

void extImage::Impl::AddStep(const TransformStep& step) {
    ApplyStep(picture, step);
    if (!source.empty()) steps.push_back(step);
    if (step.kind == Transform::RotateQuarters && step.quarters != 2) std::swap(width, height);
    cache.Clear();
}

int extImage::Impl::Load(LPCWSTR path, int minWidth, int minHeight) {
    try {
        return LoadFrom(path, minWidth, minHeight);
    } catch (const std::bad_alloc&) {
        Reset();
        loadError = LOAD_ERROR_TOO_LARGE;
        return 0;
    }
}

int extImage::Impl::LoadFrom(LPCWSTR path, int minWidth, int minHeight) {
    Reset();
    loadError = LOAD_OK;
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, kMaxFileBytes)) {
        const DWORD error = GetLastError();
        const bool tooLarge = error == ERROR_FILE_TOO_LARGE || error == ERROR_NOT_ENOUGH_MEMORY;
        loadError = tooLarge ? LOAD_ERROR_TOO_LARGE : LOAD_ERROR_FILE;
        return 0;
    }
    Picture decoded;
    int frames = 1;
    int newKind = KIND_NONE;
    int fullWidth = 0, fullHeight = 0;  // as stored in the file
    bool reduced = false;
    int orientation = 1;
    int finest = 1;
    DecodeStatus status = DecodeStatus::Unsupported;
    const FileFormat format = SniffFormat(bytes.data(), bytes.size());
    switch (format) {
    case FileFormat::Jpeg: {
        newKind = KIND_JPEG;
        orientation = JpegOrientation(bytes.data(), bytes.size());
        if (minWidth > 0 || minHeight > 0) {
            // The reduced picture is the picture: its size is what the caller sees.
            int denom = JpegScaleFor(bytes.data(), bytes.size(), minWidth, minHeight);
            status = DecodeJpeg(bytes.data(), bytes.size(), denom, decoded);
            fullWidth = decoded.width;
            fullHeight = decoded.height;
            break;
        }
        status = JpegSize(bytes.data(), bytes.size(), fullWidth, fullHeight);
        if (status != DecodeStatus::Ok) break;
        finest = JpegFinestScale(fullWidth, fullHeight);
        if (finest == 0) {
            status = DecodeStatus::TooLarge;
            break;
        }
        int loadDenom = 1;
        if (static_cast<long long>(fullWidth) * fullHeight >= kDeferredPixels) {
            loadDenom = 8;
            const bool turned = orientation >= 5;
            const double scale = FitScale(turned ? fullHeight : fullWidth, turned ? fullWidth : fullHeight);
            if (scale > 0)
                while (loadDenom > 1 && loadDenom * scale > 1) loadDenom /= 2;
        }
        loadDenom = std::max(loadDenom, finest);
        status = DecodeJpeg(bytes.data(), bytes.size(), loadDenom, decoded);
        reduced = loadDenom > 1;
        break;
    }
    case FileFormat::WebP: {
        newKind = KIND_WEBP;
        WebPHeader header;
        status = ReadWebPHeader(bytes.data(), bytes.size(), header);
        if (status != DecodeStatus::Ok) break;
        fullWidth = header.width;
        fullHeight = header.height;
        frames = header.frames;
        int scaledWidth = 0, scaledHeight = 0;
        if (!header.animated && static_cast<long long>(fullWidth) * fullHeight >= kDeferredPixels) {
            // Decoded straight at the size a fit into the view shows, as the view computes it.
            const double scale = FitScale(fullWidth, fullHeight);
            if (scale <= 0) {
                scaledWidth = (fullWidth + 7) / 8;
                scaledHeight = (fullHeight + 7) / 8;
            } else if (scale < 0.5) {
                scaledWidth = std::max(1, static_cast<int>(fullWidth * scale));
                scaledHeight = std::max(1, static_cast<int>(fullHeight * scale));
            }
        }
        status = DecodeWebP(bytes.data(), bytes.size(), scaledWidth, scaledHeight, decoded);
        reduced = status == DecodeStatus::Ok && (decoded.width != fullWidth || decoded.height != fullHeight);
        break;
    }
    case FileFormat::Png:
        status = DecodePng(bytes.data(), bytes.size(), decoded);
        newKind = KIND_PNG;
        break;
    case FileFormat::Bmp:
        status = DecodeBmp(bytes.data(), bytes.size(), decoded);
        newKind = KIND_BMP;
        break;
    case FileFormat::Gif:
        status = DecodeGif(bytes.data(), bytes.size(), decoded, frames);
        newKind = KIND_GIF;
        break;
    case FileFormat::Tiff:
        status = DecodeTiff(bytes.data(), bytes.size(), decoded, frames, orientation);
        newKind = KIND_TIFF;
        break;
    case FileFormat::Ico:
        status = DecodeIco(bytes.data(), bytes.size(), decoded);
        newKind = KIND_ICO;
        break;
    case FileFormat::Unknown:
        loadError = LOAD_ERROR_FORMAT;
        return 0;
    }
    if (status == DecodeStatus::Ok && decoded.Empty()) status = DecodeStatus::Damaged;
    if (status != DecodeStatus::Ok) {
        loadError = LoadErrorFor(status);
        return 0;
    }
    if (!reduced) {
        fullWidth = decoded.width;
        fullHeight = decoded.height;
    }
    transparent = zp::pict::HasTransparency(decoded);
    picture = std::move(decoded);
    width = fullWidth;
    height = fullHeight;
    if (reduced) {
        source = std::move(bytes);
        sourceFormat = format;
        sourceWidth = fullWidth;
        sourceHeight = fullHeight;
    }
    kind = newKind;
    frameCount = frames;
    finestScale = reduced && format == FileFormat::Jpeg ? finest : 1;
    for (const TransformStep& step : OrientationSteps(orientation)) AddStep(step);
    return 1;
}

extImage::extImage() : m_pImpl(std::make_unique<Impl>()) {}
extImage::~extImage() = default;
extImage::extImage(extImage&&) noexcept = default;
extImage& extImage::operator=(extImage&&) noexcept = default;

void extImage::Delete() {
    if (m_pImpl) m_pImpl->Reset();
}

void extImage::InitDataGroup() {
    if (!m_pImpl) m_pImpl = std::make_unique<Impl>();
}

int extImage::loadFile(LPCWSTR pszPath, int nFlags) {
    InitDataGroup();
    if (nFlags != 0) {
        m_pImpl->Reset();
        m_pImpl->loadError = LOAD_ERROR_FILE;
        return 0;
    }
    return m_pImpl->Load(pszPath, 0, 0);
}

int extImage::loadFileReduced(LPCWSTR pszPath, int nMinWidth, int nMinHeight) {
    InitDataGroup();
    return m_pImpl->Load(pszPath, std::max(nMinWidth, 1), std::max(nMinHeight, 1));
}

void extImage::SetViewSizeHint(int nWidth, int nHeight) {
    InitDataGroup();
    m_pImpl->hintWidth = std::max(nWidth, 0);
    m_pImpl->hintHeight = std::max(nHeight, 0);
}

int extImage::GetLoadError() const { return m_pImpl ? m_pImpl->loadError : LOAD_OK; }

int extImage::GetImageInfo(int* pnWidth, int* pnHeight) const {
    const bool has = m_pImpl && !m_pImpl->Empty();
    if (pnWidth) *pnWidth = has ? m_pImpl->width : 0;
    if (pnHeight) *pnHeight = has ? m_pImpl->height : 0;
    return has ? m_pImpl->kind : KIND_NONE;
}

BOOL extImage::IsAnimate() const {
    return m_pImpl && m_pImpl->kind == KIND_GIF && m_pImpl->frameCount > 1 ? TRUE : FALSE;
}

int extImage::GetFrameCount() const { return m_pImpl && !m_pImpl->Empty() ? m_pImpl->frameCount : 0; }

BOOL extImage::IsEmpty() const { return !m_pImpl || m_pImpl->Empty(); }
int extImage::GetWidth() const { return IsEmpty() ? 0 : m_pImpl->width; }
int extImage::GetHeight() const { return IsEmpty() ? 0 : m_pImpl->height; }

COLORREF extImage::GetPixelColor(int x, int y) const {
    if (IsEmpty() || x < 0 || y < 0 || x >= m_pImpl->width || y >= m_pImpl->height) return 0xFFFFFFFF;
    if (!m_pImpl->EnsureScale(1)) return 0xFFFFFFFF;
    // A picture held reduced for good (beyond the held-pixel bound) answers from its nearest pixel.
    const Picture& pic = m_pImpl->picture;
    const long long px = static_cast<long long>(x) * pic.width / m_pImpl->width;
    const long long py = static_cast<long long>(y) * pic.height / m_pImpl->height;
    const std::uint32_t p = pic.pixels[static_cast<std::size_t>(py) * pic.width + static_cast<std::size_t>(px)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

const BYTE* extImage::GetBits() const {
    // A picture that may never be held whole is not decoded again just to answer null.
    if (IsEmpty() || m_pImpl->finestScale > 1 || !m_pImpl->EnsureScale(1) || !m_pImpl->HoldsFullSize())
        return nullptr;
    return reinterpret_cast<const BYTE*>(m_pImpl->picture.pixels.data());
}

int extImage::Rotate(int nDegrees, BOOL bCounterClockwise) {
    if (IsEmpty() || nDegrees % 90 != 0) return 0;
    int quarters = ((nDegrees / 90) % 4 + 4) % 4;  // clockwise quarter turns
    if (bCounterClockwise) quarters = (4 - quarters) % 4;
    if (quarters == 0) return 1;
    m_pImpl->AddStep({Transform::RotateQuarters, quarters});
    return 1;
}

BOOL extImage::FlipVert() {
    if (IsEmpty()) return FALSE;
    m_pImpl->AddStep({Transform::FlipVert, 0});
    return TRUE;
}

BOOL extImage::FlipHorz() {
    if (IsEmpty()) return FALSE;
    m_pImpl->AddStep({Transform::FlipHorz, 0});
    return TRUE;
}

BOOL extImage::SetBackground(COLORREF clrBackground) {
    if ((clrBackground & 0xFF000000u) != 0 && clrBackground != BACKGROUND_CHECKERBOARD) return FALSE;
    InitDataGroup();
    m_pImpl->background = clrBackground;
    return TRUE;
}

COLORREF extImage::GetBackground() const { return m_pImpl ? m_pImpl->background : RGB(0, 0, 0); }

BOOL extImage::HasTransparency() const { return !IsEmpty() && m_pImpl->transparent ? TRUE : FALSE; }

BOOL extImage::DrawPart(HDC hdc, const RECT& rcSrc, const RECT& rcDst, int nFlag) {
    if (IsEmpty() || !hdc) return FALSE;
    Impl& im = *m_pImpl;
    const long long sw = static_cast<long long>(rcSrc.right) - rcSrc.left;
    const long long sh = static_cast<long long>(rcSrc.bottom) - rcSrc.top;
    const long long dw = static_cast<long long>(rcDst.right) - rcDst.left;
    const long long dh = static_cast<long long>(rcDst.bottom) - rcDst.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return FALSE;

    // The part of the source inside the picture, and the matching part of the destination.
    RECT src{std::max<LONG>(rcSrc.left, 0), std::max<LONG>(rcSrc.top, 0), std::min<LONG>(rcSrc.right, im.width),
             std::min<LONG>(rcSrc.bottom, im.height)};
    if (src.right <= src.left || src.bottom <= src.top) return FALSE;
    const double fx = static_cast<double>(dw) / sw, fy = static_cast<double>(dh) / sh;
    const long long x0 = rcDst.left + std::llround((src.left - rcSrc.left) * fx);
    const long long x1 = rcDst.left + std::llround((src.right - rcSrc.left) * fx);
    const long long y0 = rcDst.top + std::llround((src.top - rcSrc.top) * fy);
    const long long y1 = rcDst.top + std::llround((src.bottom - rcSrc.top) * fy);
    const long long w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0 || !SizeAllowed(w, h)) return FALSE;

    ScaledViewCache::Key key{src, static_cast<int>(w), static_cast<int>(h), nFlag ? 1 : 0};
    if (im.transparent) {
        // The checkerboard is laid from where the picture's own corner falls on the device, so
        // that it stays put as the visible part moves.
        key.background = im.background;
        const long long originX = rcDst.left - std::llround(rcSrc.left * fx);
        const long long originY = rcDst.top - std::llround(rcSrc.top * fy);
        key.phaseX = static_cast<int>(((x0 - originX) % 16 + 16) % 16);
        key.phaseY = static_cast<int>(((y0 - originY) % 16 + 16) % 16);
    }
    HBITMAP view = im.cache.Find(key);
    if (!view) {
        // The pixels held may be reduced. When they do not cover the destination, the coarsest
        // scale whose pixels still outnumber the destination's, so that a reduced view never
        // shows less detail than the full picture would give.
        const long long partWidth = src.right - src.left, partHeight = src.bottom - src.top;
        auto held = [&im](long long length, int heldLength, int fullLength) {
            return length * heldLength / fullLength;
        };
        if (held(partWidth, im.picture.width, im.width) + 1 < w || held(partHeight, im.picture.height, im.height) + 1 < h) {
            int d = 8;
            while (d > 1 && (partWidth / d < w || partHeight / d < h)) d /= 2;
            if (!im.EnsureScale(d)) return FALSE;
        }
        const Picture& pic = im.picture;
        // The source part in the held pixels' coordinates (a whole pixel at each edge).
        auto floorAt = [](long long v, int heldLength, int fullLength) {
            return static_cast<LONG>(v * heldLength / fullLength);
        };
        auto ceilAt = [](long long v, int heldLength, int fullLength) {
            return static_cast<LONG>((v * heldLength + fullLength - 1) / fullLength);
        };
        RECT part{floorAt(src.left, pic.width, im.width), floorAt(src.top, pic.height, im.height),
                  std::min<LONG>(ceilAt(src.right, pic.width, im.width), pic.width),
                  std::min<LONG>(ceilAt(src.bottom, pic.height, im.height), pic.height)};
        if (part.right <= part.left || part.bottom <= part.top) return FALSE;
        void* bits = nullptr;
        view = im.cache.Create(key, &bits);
        if (!view) return FALSE;
        PixelBlock from{reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(pic.pixels.data())), pic.width,
                        pic.height, static_cast<std::ptrdiff_t>(pic.width) * 4, 4};
        PixelBlock to{static_cast<std::uint8_t*>(bits), key.width, key.height, static_cast<std::ptrdiff_t>(key.width) * 4, 4};
        ScalePixels(from, part, to, nFlag ? ScaleFilter::Smooth : ScaleFilter::Nearest);
        if (im.transparent)
            ComposeOverBackground(static_cast<std::uint32_t*>(bits), key.width, key.height, key.background, key.phaseX,
                                  key.phaseY);
    }
    HDC memDC = CreateCompatibleDC(hdc);
    if (!memDC) return FALSE;
    HGDIOBJ old = SelectObject(memDC, view);
    const BOOL ok = old ? BitBlt(hdc, static_cast<int>(x0), static_cast<int>(y0), key.width, key.height, memDC, 0, 0, SRCCOPY)
                        : FALSE;
    if (old) SelectObject(memDC, old);
    DeleteDC(memDC);
    return ok;
}
