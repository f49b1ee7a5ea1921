// extImage: one still picture in memory, loaded from a JPEG, PNG, BMP, GIF, WebP, TIFF, icon or
// cursor file,
// rotated or flipped in place and drawn (any part of it, scaled) into a device context.
//
// Pixels are stored as 32-bit BGRA premultiplied by alpha, rows top to bottom: the colours are the
// picture composed over black and the alpha byte its coverage (255 everywhere for a picture without
// transparency). DrawPart composes a transparent picture over the chosen background (SetBackground):
// black, as the stored colours are, unless another colour or a checkerboard is chosen. The format is recognised from the file's first bytes. A
// JPEG's EXIF orientation (or a TIFF's orientation tag) is applied when it loads: the picture, its
// size and every turn and flip after it are those of the picture standing the right way up.
#pragma once

#include <memory>

#include "windef.h"

class ZP_EXPORT extImage {
public:
    // What GetImageInfo returns: the kind of file the picture came from.
    enum ImageKind {
        KIND_NONE = 0,  // no picture
        KIND_JPEG = 1,
        KIND_GIF = 2,   // may be animated: ask IsAnimate
        KIND_PNG = 3,
        KIND_BMP = 4,
        KIND_WEBP = 5,  // a still one, or the first frame of an animated one
        KIND_TIFF = 6,  // the first page
        KIND_ICO = 7,   // the largest image of an icon or cursor file
    };

    /// Why the last load failed (GetLoadError). The numbers are those the photo window reports
    /// through CZorbelPlayWnd::GetErrorCode.
    enum LoadError {
        /// The picture loaded.
        LOAD_OK = 0,
        /// Missing, unreadable, a folder, or not a regular file (a FIFO, a device, a socket); also a
        /// null or empty path.
        LOAD_ERROR_FILE = 1,
        /// Not a kind of picture read here, or a layout of one that is not read.
        LOAD_ERROR_FORMAT = 2,
        /// The file or the picture is beyond the limits below.
        LOAD_ERROR_TOO_LARGE = 5,
        /// A known kind whose data is cut short or corrupt.
        LOAD_ERROR_DAMAGED = 6,
    };

    // Limits. A picture wider or taller than MAX_SIDE is refused before any pixel is allocated.
    // The pixels held for one picture never exceed MAX_PIXELS (400 MB of BGRA): other formats are
    // refused beyond it. A JPEG may be up to MAX_JPEG_PIXELS (300 megapixels, 16384 a side), for
    // libjpeg decodes it straight at 1/2, 1/4 or 1/8: one larger than MAX_PIXELS is held at most
    // at the finest of those scales that fits MAX_PIXELS (1/2 up to 400 megapixels), so a
    // 108-megapixel JPEG takes at most 108 MB of pixels (at 1/2, when zoomed in) beside its file
    // bytes, and 7 MB for a fitted view (1/8). A quarter turn briefly needs the held pixels twice.
    // A progressive JPEG also needs its coefficients while it decodes (2 bytes a sample: 325 MB for
    // a 108-megapixel 4:2:0 file); libjpeg's work memory is capped at 1 GB, and a file that would
    // need more is refused as too large.
    static constexpr int MAX_SIDE = 16384;
    static constexpr long long MAX_PIXELS = 100LL * 1000 * 1000;
    static constexpr long long MAX_JPEG_PIXELS = 300LL * 1000 * 1000;
    // The background that draws a checkerboard of 8x8 light and dark grey squares (SetBackground).
    static constexpr COLORREF BACKGROUND_CHECKERBOARD = 0x01000000;
    // Files beyond this size are not read at all.
    static constexpr long long MAX_FILE_BYTES = 512LL << 20;

    extImage();
    ~extImage();
    extImage(const extImage&) = delete;
    extImage& operator=(const extImage&) = delete;
    extImage(extImage&&) noexcept;
    extImage& operator=(extImage&&) noexcept;

    // Forgets the picture and everything cached for drawing it.
    void Delete();
    // Resets the loader's settings to their defaults (no reduced decoding).
    void InitDataGroup();

    // Loads the whole picture from a file. nFlags must be 0. Returns 1 on success; on failure (a
    // missing, truncated, corrupt, unknown or oversized file) returns 0, the picture is empty and
    // GetLoadError says why. The file is opened only when it is a regular file (or a symbolic
    // link to one): a FIFO, a device or a socket fails at once, without blocking.
    int loadFile(LPCWSTR pszPath, int nFlags);
    // Loads a JPEG at a reduced size when that is cheaper: the picture is decoded at the smallest
    // scale 1/1, 1/2, 1/4 or 1/8 that still covers nMinWidth x nMinHeight; other formats load whole.
    int loadFileReduced(LPCWSTR pszPath, int nMinWidth, int nMinHeight);

    // The size of the view the next loads are first shown in (0, 0: unknown, the default). A large
    // JPEG then loads straight at the coarsest scale that still fills a fit into that view, a large
    // still WebP straight at the size of that fit; without it, both at 1/8 first. Finer pixels are
    // decoded whenever a view, a turn or a pixel access needs them.
    void SetViewSizeHint(int nWidth, int nHeight);

    // The LoadError of the last load (LOAD_OK after a successful one, and before any).
    int GetLoadError() const;

    // Writes the picture's size (either pointer may be null) and returns its ImageKind.
    int GetImageInfo(int* pnWidth, int* pnHeight) const;
    // TRUE when the picture came from a GIF file holding more than one frame.
    BOOL IsAnimate() const;
    // TRUE when the file is an animated PNG or an animated WebP of two frames or more (read from
    // its chunk headers; a file that is not a regular file is not opened and gives FALSE).
    static BOOL IsAnimatedFile(LPCWSTR pszPath);
    // Number of frames of the file: the frames of a GIF or a WebP, the pages of a TIFF, 1 for the
    // other formats, 0 when empty. Only the first is shown.
    int GetFrameCount() const;

    // Draws rcSrc (picture pixels; clipped to the picture) stretched into rcDst (device pixels)
    // of hdc. nFlag 1 scales smoothly (area averaging / bilinear), 0 quickly (nearest pixel).
    // The scaled pixels are kept, so painting the same view again is a single copy.
    // Returns FALSE when there is nothing to draw or an argument is bad.
    BOOL DrawPart(HDC hdc, const RECT& rcSrc, const RECT& rcDst, int nFlag);

    // What DrawPart shows behind the transparent parts of a picture: an RGB colour (black, the
    // default) or BACKGROUND_CHECKERBOARD, whose squares stand still on the device whatever the
    // zoom, turn or flip. Kept across loads. FALSE for any other value, which changes nothing.
    BOOL SetBackground(COLORREF clrBackground);
    COLORREF GetBackground() const;
    // TRUE when some pixel of the picture is not fully opaque.
    BOOL HasTransparency() const;

    // Rotates by a multiple of 90 degrees, clockwise for positive angles (counter-clockwise when
    // bCounterClockwise is TRUE). Returns 1 when the angle was a multiple of 90 (0 and 360 too),
    // 0 for any other angle or an empty picture, which leave the picture unchanged.
    int Rotate(int nDegrees, BOOL bCounterClockwise);
    // Mirrors the picture top to bottom / left to right. FALSE when the picture is empty.
    BOOL FlipVert();
    BOOL FlipHorz();

    BOOL IsEmpty() const;
    int GetWidth() const;
    int GetHeight() const;
    // The colour at a pixel, CLR_INVALID (0xFFFFFFFF) outside the picture.
    COLORREF GetPixelColor(int x, int y) const;
    // The premultiplied BGRA rows (stride = width * 4) or null when empty or when the whole picture is larger
    // than MAX_PIXELS (a JPEG held reduced); valid until the picture changes.
    const BYTE* GetBits() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_pImpl;
};
