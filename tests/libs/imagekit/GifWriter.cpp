/*
 * Turns a GifPlan into a GIF file by calling giflib in the order the format stores its blocks:
 * version, screen descriptor, optional loop extension, then for each frame its control block,
 * descriptor and rows. The flag ok carries the first failure forward, so later writes are skipped
 * while the file is still closed. Palettes become temporary giflib colour maps that are freed as
 * soon as they have been handed over.
 */
#include "GifWriter.h"

#include <gif_lib.h>

namespace zptest {
namespace {

// An empty palette gives null, which giflib takes as no colour map. The caller frees the result.
ColorMapObject* MakeMap(const std::vector<GifRgb>& palette)
{
    if (palette.empty())
        return nullptr;
    std::vector<GifColorType> colors(palette.size());
    for (size_t i = 0; i < palette.size(); ++i)
        colors[i] = {palette[i].r, palette[i].g, palette[i].b};
    return GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
}

}  // namespace

// Each frame's indices must hold width * height entries, because rows are passed on as bare
// pointers.
bool WriteGif(const std::string& path, const GifPlan& plan)
{
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    if (!gif)
        return false;
    // Must come before the screen descriptor, which writes the version into the header. Extensions
    // need GIF89a.
    EGifSetGifVersion(gif, true);
    bool ok = true;
    ColorMapObject* global = MakeMap(plan.globalPalette);
    ok = EGifPutScreenDesc(gif, plan.width, plan.height, 8, plan.backgroundIndex, global) == GIF_OK;
    // giflib has made its own copy by now, and freeing null is allowed.
    GifFreeMapObject(global);
    if (ok && plan.loopCount >= 0) {
        const unsigned char app[] = "NETSCAPE2.0";
        // The count is stored low byte first: 300 becomes 0x2C, 0x01. The leading 1 is the
        // sub-block number.
        const unsigned char loop[3] = {1, static_cast<unsigned char>(plan.loopCount & 0xFF),
                                       static_cast<unsigned char>(plan.loopCount >> 8)};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, app) == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
             EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    for (const GifFramePlan& f : plan.frames) {
        if (!ok)
            break;
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.UserInputFlag = f.userInput;
        gcb.DelayTime = f.delayCs;
        gcb.TransparentColor = f.transparent >= 0 ? f.transparent : NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // A control block applies to the image that follows, so it goes out before the descriptor.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
        ColorMapObject* local = MakeMap(f.localPalette);
        if (!local && gif->Image.ColorMap) {
            // giflib forgets the previous frame's local palette instead of freeing it.
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local) == GIF_OK;
        GifFreeMapObject(local);
        if (f.interlaced) {
            // Rows are sent in four interlace passes. For a height of 10 the order is 0, 8, then
            // 4, then 2, 6, then 1, 3, 5, 7, 9.
            static const int start[] = {0, 4, 2, 1};
            static const int step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4 && ok; ++pass)
                for (int y = start[pass]; y < f.height && ok; y += step[pass])
                    ok = EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + y * f.width), f.width) == GIF_OK;
        } else {
            for (int y = 0; y < f.height && ok; ++y)
                ok = EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + y * f.width), f.width) == GIF_OK;
        }
    }
    // Runs after a failure too, since it also releases the file handle.
    if (EGifCloseFile(gif, &err) != GIF_OK)
        ok = false;
    return ok;
}

GifFramePlan SolidFrame(int left, int top, int width, int height, std::uint8_t index)
{
    GifFramePlan f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    // Widening before the multiplication keeps the product out of int range limits.
    f.indices.assign(static_cast<size_t>(width) * height, index);
    return f;
}

}  // namespace zptest
