// Video format blocks of media types.
#pragma once

#include "strmif.h"
#include "wingdi.h"

// Describes a video stream by source and target rectangles, bit rates, frame time in
// 100-nanosecond units and a bitmap header. VIDEOINFOHEADER2 puts interlace, copy protection and
// aspect ratio fields before that header, while the macros find the header and compute buffer
// sizes from it.
typedef struct tagVIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;

typedef struct tagVIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    union {
        DWORD dwControlFlags;
        DWORD dwReserved1;
    };
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER2;

// Fits VIDEOINFOHEADER only; in VIDEOINFOHEADER2 the bitmap header lies further on.
#define HEADER(pVideoInfo) (&(((VIDEOINFOHEADER*)(pVideoInfo))->bmiHeader))
// Rows are padded to whole 32-bit units: 5 pixels of 24 bits make 120 bits, rounded up to 128, so
// 16 bytes.
#define DIBWIDTHBYTES(bi) ((DWORD)((((bi).biWidth * (bi).biBitCount) + 31) & ~31) / 8)
// A negative height marks a top-down bitmap, so the sign is dropped.
#define GetBitmapSize(bi) (DIBWIDTHBYTES(*(bi)) * (DWORD)((bi)->biHeight < 0 ? -(bi)->biHeight : (bi)->biHeight))

typedef enum { AM_ARMODE_STRETCHED, AM_ARMODE_LETTER_BOX, AM_ARMODE_CROP, AM_ARMODE_STRETCHED_AS_PRIMARY } AM_ASPECT_RATIO_MODE;

// The quality figures of a video renderer: frames drawn and frames it dropped for being late.
DEFINE_GUID(IID_IQualProp, 0x1BD0ECB0, 0xF8E2, 0x11CE, 0xAA, 0xC6, 0x00, 0x20, 0xAF, 0x0B, 0x99, 0xA3);

interface DECLSPEC_NOVTABLE IQualProp : public IUnknown {
    STDMETHOD(get_FramesDroppedInRenderer)(int* pcFrames) PURE;
    STDMETHOD(get_FramesDrawn)(int* pcFramesDrawn) PURE;
    STDMETHOD(get_AvgFrameRate)(int* piAvgFrameRate) PURE;
    STDMETHOD(get_Jitter)(int* iJitter) PURE;
    STDMETHOD(get_AvgSyncOffset)(int* piAvg) PURE;
    STDMETHOD(get_DevSyncOffset)(int* piDev) PURE;
};
ZP_UUIDOF(IQualProp, IID_IQualProp);
