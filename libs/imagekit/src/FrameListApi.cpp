// Frame lists: reading GIF files and handing out their frames.
#include <algorithm>
#include <cstring>

#include "FrameList.h"
#include "GifCanvas.h"
#include "KitBitmap.h"
#include "KitHandles.h"
#include "imagekit.h"
#include "zp/FileBytes.h"

using namespace zp::ik;

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t(512) << 20;

COLORREF BackgroundOf(const zp::pict::GifFile& gif) {
    if (gif.backgroundIndex >= 0 && gif.backgroundIndex < static_cast<int>(gif.globalPalette.size())) {
        const auto& c = gif.globalPalette[gif.backgroundIndex];
        return RGB(c.r, c.g, c.b);
    }
    return RGB(0, 0, 0);
}

void FillInfo(const FrameList& list, const std::uint8_t* signature, IKFILEINFO* info) {
    std::memset(info, 0, sizeof(IKFILEINFO));
    info->dwSize = sizeof(IKFILEINFO);
    info->nFormat = IK_FORMAT_GIF;
    const auto& gif = list.gif;
    info->nFrameCount = static_cast<LONG>(gif.frames.size());
    info->nLoopCount = gif.loopCount;
    int bits = 1;
    while ((1 << bits) < static_cast<int>(gif.globalPalette.size()) && bits < 8) ++bits;
    info->nBitsPerPixel = bits;
    info->nBackgroundIndex = gif.backgroundIndex;
    info->crBackground = BackgroundOf(gif);
    long long total = 0;
    for (const auto& f : gif.frames) total += FrameDelayMs(f);
    info->nPassDuration = static_cast<LONG>(std::min<long long>(total, 0x7FFFFFFF));
    info->llFileSize = list.fileSize;
    info->bDamaged = gif.damaged ? TRUE : FALSE;
    for (int i = 0; i < 6; ++i) info->szFormat[i] = signature[i];
    info->nWidth = gif.width;
    info->nHeight = gif.height;
}

}  // namespace

extern "C" {

int ikLoadFrameList(LPCWSTR pszPath, HIKFRAMES* phFrames, int nMaxFrames, DWORD dwFlags, int nReserved,
                    IKFILEINFO* pInfo) {
    if (phFrames) *phFrames = nullptr;
    if (!pszPath || !phFrames || nMaxFrames < 0 || dwFlags != 0 || nReserved != 0) return IK_ERR_ARGUMENT;
    if (pInfo && pInfo->dwSize != 0 && pInfo->dwSize != sizeof(IKFILEINFO)) return IK_ERR_ARGUMENT;
    std::vector<std::uint8_t> bytes;
    if (!zp::pict::ReadFileBytes(pszPath, bytes, kMaxFileBytes)) return IK_ERR_FILE;
    if (!zp::pict::IsGifSignature(bytes.data(), bytes.size())) return IK_ERR_FORMAT;
    auto list = std::make_shared<FrameList>();
    list->fileSize = static_cast<std::int64_t>(bytes.size());
    if (!zp::pict::ReadGif(bytes.data(), bytes.size(), zp::pict::GifReadMode::AllFrames, list->gif)) {
        // Tell an oversized screen apart from a broken file.
        if (bytes.size() >= 10) {
            const int w = bytes[6] | (bytes[7] << 8), h = bytes[8] | (bytes[9] << 8);
            if (w > kMaxSide || h > kMaxSide || static_cast<long long>(w) * h > kMaxPixels) return IK_ERR_TOO_LARGE;
        }
        return IK_ERR_FORMAT;
    }
    if (nMaxFrames > 0 && static_cast<int>(list->gif.frames.size()) > nMaxFrames) {
        list->gif.frames.resize(static_cast<std::size_t>(nMaxFrames));
        list->gif.frameCount = nMaxFrames;
    }
    if (pInfo) FillInfo(*list, bytes.data(), pInfo);
    *phFrames = FrameLists().Add(std::move(list));
    return IK_OK;
}

int ikGetFrameCount(HIKFRAMES hFrames, int* pnCount) {
    if (!pnCount) return IK_ERR_ARGUMENT;
    *pnCount = 0;
    auto list = FrameLists().Find(hFrames);
    if (!list) return IK_ERR_HANDLE;
    *pnCount = static_cast<int>(list->gif.frames.size());
    return IK_OK;
}

int ikFreeFrameList(HIKFRAMES hFrames) { return FrameLists().Remove(hFrames) ? IK_OK : IK_ERR_HANDLE; }

int ikGetFrame(HIKFRAMES hFrames, int nFrame, IKBITMAP* pBitmap, int nStructSize) {
    if (!pBitmap || nStructSize != static_cast<int>(sizeof(IKBITMAP))) return IK_ERR_ARGUMENT;
    auto list = FrameLists().Find(hFrames);
    if (!list) return IK_ERR_HANDLE;
    if (nFrame < 1 || nFrame > static_cast<int>(list->gif.frames.size())) return IK_ERR_ARGUMENT;
    if (!IsBitmapStruct(pBitmap)) {
        std::memset(pBitmap, 0, sizeof(IKBITMAP));
        pBitmap->dwSize = sizeof(IKBITMAP);
    }
    const int rc = AllocatePixels(pBitmap, list->gif.width, list->gif.height);
    if (rc != IK_OK) return rc;
    ikFillBitmap(pBitmap, BackgroundOf(list->gif));
    GifCanvas canvas(list, BlockOf(pBitmap));
    canvas.CaptureBackground();
    for (int i = 0; i < nFrame; ++i) canvas.Compose(i);
    return IK_OK;
}

int ikGetFrameDelay(HIKFRAMES hFrames, int nFrame, int* pnDelayMs) {
    if (!pnDelayMs) return IK_ERR_ARGUMENT;
    *pnDelayMs = 0;
    auto list = FrameLists().Find(hFrames);
    if (!list) return IK_ERR_HANDLE;
    if (nFrame < 1 || nFrame > static_cast<int>(list->gif.frames.size())) return IK_ERR_ARGUMENT;
    *pnDelayMs = FrameDelayMs(list->gif.frames[static_cast<std::size_t>(nFrame) - 1]);
    return IK_OK;
}

}  // extern "C"
