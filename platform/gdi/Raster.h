// Pixel work shared by all drawing calls: ternary raster operations, rectangle fills, and blits
// with nearest, smooth (area average / bilinear), colour-keyed and alpha-blended resampling.
#pragma once

#include <cstdint>

#include "Canvas.h"

namespace zp::gdi {

// The truth-table byte of a ternary raster operation (bits 16..23 of the ROP code).
inline std::uint8_t RopIndex(DWORD rop) { return std::uint8_t((rop >> 16) & 0xFF); }
inline bool RopUsesSource(std::uint8_t r) { return ((r >> 2) & 0x33) != (r & 0x33); }
inline bool RopUsesPattern(std::uint8_t r) { return ((r >> 4) & 0x0F) != (r & 0x0F); }
std::uint32_t ApplyRop(std::uint8_t rop, std::uint32_t d, std::uint32_t s, std::uint32_t p);

// Fills a device rectangle within the canvas clip with a pattern colour through a raster operation.
void FillDevice(Canvas& canvas, const RECT& rc, std::uint32_t colour, std::uint8_t rop = 0xF0);

struct BlitParams {
    int dx = 0, dy = 0, dw = 0, dh = 0;  // device coordinates; negative sizes mirror
    int sx = 0, sy = 0, sw = 0, sh = 0;
    std::uint8_t rop = 0xCC;
    bool smooth = false;                 // HALFTONE
    bool keyed = false;                  // TransparentBlt
    COLORREF key = 0;
    bool blend = false;                  // AlphaBlend
    BLENDFUNCTION blendFn{};
    bool hasPattern = false;
    std::uint32_t pattern = 0;
    // Colours used when a monochrome bitmap meets a colour one.
    COLORREF dstText = 0, dstBk = 0xFFFFFF, srcBk = 0xFFFFFF;
};

// Copies src (may be null for operations without a source) into dst.
void Blit(Canvas& dst, const Canvas* src, const BlitParams& p);

}  // namespace zp::gdi
