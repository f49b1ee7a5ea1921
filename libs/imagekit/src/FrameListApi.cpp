// Frame lists: reading animation files and handing out their frames.
#include <algorithm>
#include <cstring>

#include "FrameComposer.h"
#include "FrameList.h"
#include "FrameLoaders.h"
#include "KitBitmap.h"
#include "KitHandles.h"
#include "imagekit.h"
#include "winbase.h"
#include "zp/FileBytes.h"

using namespace zp::ik;

namespace {

// 512 MiB, or 536870912 bytes.
constexpr std::size_t kMaxFileBytes = std::size_t(512) << 20;

// Overwrites the whole structure, dwSize included, so the caller's size word has to be checked
// before this runs.
void FillInfo(const FrameList& list, IKFILEINFO* info) {
    std::memset(info, 0, sizeof(IKFILEINFO));
    info->dwSize = sizeof(IKFILEINFO);
    info->nFormat = list.format == FrameFormat::Gif ? IK_FORMAT_GIF
                    : list.format == FrameFormat::Png ? IK_FORMAT_PNG
                                                      : IK_FORMAT_WEBP;
    info->nFrameCount = list.Count();
    info->nLoopCount = list.loopCount;
    info->nBitsPerPixel = list.bitsPerPixel;
    info->nBackgroundIndex = list.backgroundIndex;
    info->crBackground = list.background;
    // Summed in 64 bits and capped afterwards, because two very long delays alone could overflow a
    // LONG.
    long long total = 0;
    for (const FrameTiming& t : list.timing) total += t.delayMs;
    info->nPassDuration = static_cast<LONG>(std::min<long long>(total, 0x7FFFFFFF));
    info->llFileSize = list.fileSize;
    info->bDamaged = list.damaged ? TRUE : FALSE;
    for (int i = 0; i < 6 && list.signature[i]; ++i) info->szFormat[i] = static_cast<unsigned char>(list.signature[i]);
    info->nWidth = list.width;
    info->nHeight = list.height;
}

}  // namespace

extern "C" {

int ikLoadFrameList(LPCWSTR pszPath, HIKFRAMES* phFrames, int nMaxFrames, DWORD dwFlags, int nReserved,
                    IKFILEINFO* pInfo) {
    // Cleared before the checks, so that each failure below leaves the caller with a null handle.
    if (phFrames) *phFrames = nullptr;
    if (!pszPath || !phFrames || nMaxFrames < 0 || dwFlags != 0 || nReserved != 0) return IK_ERR_ARGUMENT;
    // A size of 0 is accepted as a structure the caller has not filled in.
    if (pInfo && pInfo->dwSize != 0 && pInfo->dwSize != sizeof(IKFILEINFO)) return IK_ERR_ARGUMENT;
    std::vector<std::uint8_t> bytes;
    // The picture library's whole-file read: a FIFO, a device, a socket or a folder fails at once
    // with the platform's error, and a file over the limit is too large.
    if (!zp::pict::ReadFileBytes(pszPath, bytes, kMaxFileBytes))
        return ::GetLastError() == ERROR_FILE_TOO_LARGE ? IK_ERR_TOO_LARGE : IK_ERR_FILE;
    auto list = std::make_shared<FrameList>();
    list->fileSize = static_cast<std::int64_t>(bytes.size());
    // Stays as it is when no signature matches, which makes an unknown file a format error.
    int rc = IK_ERR_FORMAT;
    if (zp::pict::IsGifSignature(bytes.data(), bytes.size()))
        rc = LoadGifFrames(bytes, *list);
    else if (IsPngSignature(bytes.data(), bytes.size()))
        rc = LoadApngFrames(std::move(bytes), *list);
    else if (IsWebPSignature(bytes.data(), bytes.size()))
        rc = LoadWebPFrames(std::move(bytes), *list);
    if (rc != IK_OK) return rc;
    // A limit of 0 means no limit. Count() is the length of timing, so the format's own frame
    // array is cut to the same length to keep the two in step.
    if (nMaxFrames > 0 && list->Count() > nMaxFrames) {
        list->timing.resize(static_cast<std::size_t>(nMaxFrames));
        if (list->format == FrameFormat::Gif) {
            list->gif.frames.resize(static_cast<std::size_t>(nMaxFrames));
            list->gif.frameCount = nMaxFrames;
        } else if (list->format == FrameFormat::Png) {
            list->apng.frames.resize(static_cast<std::size_t>(nMaxFrames));
        }
    }
    // Filled after the cut, so the frame count and pass duration describe the frames kept, and
    // before the list is moved into the table.
    if (pInfo) FillInfo(*list, pInfo);
    *phFrames = FrameLists().Add(std::move(list));
    return IK_OK;
}

int ikGetFrameCount(HIKFRAMES hFrames, int* pnCount) {
    if (!pnCount) return IK_ERR_ARGUMENT;
    *pnCount = 0;
    auto list = FrameLists().Find(hFrames);
    if (!list) return IK_ERR_HANDLE;
    *pnCount = list->Count();
    return IK_OK;
}

// Drops only the table's reference: a playback or a running call that holds the list keeps it
// alive.
int ikFreeFrameList(HIKFRAMES hFrames) { return FrameLists().Remove(hFrames) ? IK_OK : IK_ERR_HANDLE; }

// Frames are numbered from 1. Each call builds a new composer, so for a GIF frame n all n frames
// are drawn again from the first.
int ikGetFrame(HIKFRAMES hFrames, int nFrame, IKBITMAP* pBitmap, int nStructSize) {
    if (!pBitmap || nStructSize != static_cast<int>(sizeof(IKBITMAP))) return IK_ERR_ARGUMENT;
    auto list = FrameLists().Find(hFrames);
    if (!list) return IK_ERR_HANDLE;
    if (nFrame < 1 || nFrame > list->Count()) return IK_ERR_ARGUMENT;
    // AllocatePixels frees what the structure held, so one the kit never initialised is zeroed
    // first, lest stray values be taken for pixels.
    if (!IsBitmapStruct(pBitmap)) {
        std::memset(pBitmap, 0, sizeof(IKBITMAP));
        pBitmap->dwSize = sizeof(IKBITMAP);
    }
    const int rc = AllocatePixels(pBitmap, list->width, list->height);
    if (rc != IK_OK) return rc;
    // Has to precede CaptureBackground, which takes these pixels as what transparent areas show.
    ikFillBitmap(pBitmap, list->background);
    auto composer = MakeComposer(list, BlockOf(pBitmap));
    composer->CaptureBackground();
    composer->Compose(nFrame - 1);
    return IK_OK;
}

// Reports the delay as stored at loading, with the minimum already applied: a GIF delay of 0
// hundredths reads 100, one of 5 reads 50.
int ikGetFrameDelay(HIKFRAMES hFrames, int nFrame, int* pnDelayMs) {
    if (!pnDelayMs) return IK_ERR_ARGUMENT;
    *pnDelayMs = 0;
    auto list = FrameLists().Find(hFrames);
    if (!list) return IK_ERR_HANDLE;
    if (nFrame < 1 || nFrame > list->Count()) return IK_ERR_ARGUMENT;
    *pnDelayMs = list->timing[static_cast<std::size_t>(nFrame) - 1].delayMs;
    return IK_OK;
}

}  // extern "C"
