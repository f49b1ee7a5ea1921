// The imaging kit: frame lists read from animation files (GIF, animated PNG, animated WebP),
// 24-bit bitmaps that GDI can draw into and from, and animation playback that composes the frames of a list on a working bitmap at the
// pace the file sets.
//
// Every function returns IK_OK (1) on success and a negative IK_ERR_ code otherwise, unless noted.
// Handles are checked: a null, freed or foreign handle gives IK_ERR_HANDLE. The functions may be
// called from several threads; one playback is meant to be advanced by one thread at a time,
// while others paint its working bitmap or cancel its wait.
#pragma once

#include <cstddef>

#include "windef.h"
#include "wingdi.h"

#define IK_OK 1
#define IK_ERR_ARGUMENT (-1)     // a null pointer, a bad size or flag
#define IK_ERR_HANDLE (-2)       // a null, stale or foreign handle
#define IK_ERR_FILE (-3)         // the file is missing or unreadable
#define IK_ERR_FORMAT (-4)       // not an animation file the kit reads, or not one frame could be read
#define IK_ERR_MEMORY (-5)       // the pixels could not be allocated
#define IK_ERR_TOO_LARGE (-6)    // a bitmap beyond 16384 pixels a side or 100 megapixels, or an
                                 // animation beyond the animation bound below
#define IK_ERR_UNSUPPORTED (-7)  // a pixel layout the kit does not offer
#define IK_ERR_DEVICE (-8)       // a GDI call failed
#define IK_ERR_EMPTY (-9)        // the bitmap holds no pixels

// Pixel layout values of IKBITMAP, the only ones the kit offers.
#define IK_IMAGE_DIB 1        // device-independent pixels in memory
#define IK_ORDER_BGR 1        // blue, green, red bytes per pixel
#define IK_ROWS_TOP_DOWN 1    // the first row in memory is the top row

// Resize filters.
#define IK_RESIZE_NEAREST 0   // fastest, blocky
#define IK_RESIZE_BILINEAR 1  // smooth enlargement
#define IK_RESIZE_SMOOTH 2    // area averaging when shrinking, bilinear when enlarging

// Playback states written by ikAdvancePlayback. The caller writes IK_PLAY_CONTINUE over
// IK_PLAY_PASS_END to let the next pass begin.
#define IK_PLAY_IDLE 0        // nothing changed: the current frame's delay is running
#define IK_PLAY_FRAME 1       // a frame was composed on the working bitmap: show it
#define IK_PLAY_CONTINUE 2    // written by the caller: go on after the end of a pass
#define IK_PLAY_FINISHED 3    // every repetition has been played; the last frame stays
#define IK_PLAY_LAST_FRAME 4  // the last frame of the pass was composed: show it
#define IK_PLAY_WAIT_INPUT 5  // the frame asks for user input before its delay ends: cancel the
                              // wait (ikCancelPlaybackWait) to go on at once
#define IK_PLAY_PASS_END 10   // the pass has ended; the next begins once the caller continues

// ikDestroyPlayback flags.
#define IK_DESTROY_KEEP 0     // the working bitmap keeps the last composed frame
#define IK_DESTROY_RESTORE 1  // the working bitmap gets back what it held before the playback

#define IK_FORMAT_GIF 1
#define IK_FORMAT_PNG 2   // an animated PNG (or a still one, as one frame)
#define IK_FORMAT_WEBP 3  // an animated WebP (or a still one, as one frame)

// The animation bound: what a frame list and a playback may take, checked when the file is read,
// before frames are decoded. A larger animation is refused with IK_ERR_TOO_LARGE.
// - The canvas (the animation's own size) is at most IK_MAX_CANVAS_SIDE pixels a side and
//   IK_MAX_CANVAS_PIXELS pixels in area.
// - The frame data of a list is at most IK_MAX_FRAME_DATA bytes: a GIF's palette indices at the
//   frames' declared sizes plus IK_FRAME_OVERHEAD bytes a frame; an animated PNG's or WebP's file.
// - A playback (or ikGetFrame) holds at most 18 bytes per canvas pixel beside the frame list: the
//   working bitmap (3), its background when it is not one colour (3), and the composer's state (a
//   GIF's area saved for "previous" disposal, 3; an animated PNG's canvas with transparency, its
//   saved area and the frame being decoded, 4 + 4 + 4; the WebP decoder's two canvases, 4 + 4),
//   about 300 MB at the largest canvas.
#define IK_MAX_CANVAS_SIDE 16384
#define IK_MAX_CANVAS_PIXELS (4096LL * 4096LL)
#define IK_MAX_FRAME_DATA (256LL << 20)
#define IK_FRAME_OVERHEAD 1024

DECLARE_HANDLE(HIKFRAMES);
DECLARE_HANDLE(HIKPLAY);

#pragma pack(push, 4)

// A bitmap of the kit, owned by the caller's variable: initialise it with ikInitBitmap, give it
// pixels with ikCreateBitmap, ikCopyBitmap or ikGetFrame, and end with ikFreeBitmap. Copying the
// structure does not copy the pixels: only one copy may be freed.
typedef struct tagIKBITMAP {
    DWORD dwSize;          // sizeof(IKBITMAP), 164
    LONG nWidth;
    LONG nHeight;
    LONG nBitsPerPixel;    // 24
    LONG nStride;          // bytes from one row to the next
    LONG nImageType;       // IK_IMAGE_DIB
    LONG nByteOrder;       // IK_ORDER_BGR
    LONG nRowOrder;        // IK_ROWS_TOP_DOWN
    LONG nXResolution;     // dots per inch, 0 when unknown
    LONG nYResolution;
    HBITMAP hBitmap;       // the DIB section holding the pixels, null when empty
    BYTE* pBits;           // its first row
    DWORD dwReserved[27];
} IKBITMAP;

// What ikLoadFrameList tells about a file.
typedef struct tagIKFILEINFO {
    DWORD dwSize;             // 0 or sizeof(IKFILEINFO), 1176; set to 1176 when filled
    LONG nFormat;             // IK_FORMAT_GIF
    LONG nFrameCount;
    LONG nLoopCount;          // -1 plays once, 0 repeats forever, n repeats n times after the first pass
    LONG nBitsPerPixel;       // bits of the palette indices (1 to 8)
    LONG nBackgroundIndex;
    COLORREF crBackground;    // the background colour of the file's palette, black without one
    LONG nPassDuration;       // milliseconds of one pass, delays of 0 or 1 counted as 10
    LONGLONG llFileSize;
    LONG bDamaged;            // the file broke off or was damaged after the frames that were read
    WCHAR szFormat[16];       // the signature, "GIF87a" or "GIF89a"
    BYTE byReserved1[56];
    LONG nWidth;              // the animation's size (its logical screen), at byte 132
    LONG nHeight;             // at byte 136
    BYTE byReserved2[1036];
} IKFILEINFO;

#pragma pack(pop)

static_assert(sizeof(IKBITMAP) == 164, "IKBITMAP keeps its size");
static_assert(sizeof(IKFILEINFO) == 1176, "IKFILEINFO keeps its size");
static_assert(offsetof(IKFILEINFO, nWidth) == 132 && offsetof(IKFILEINFO, nHeight) == 136,
              "the animation size sits where callers read it");

extern "C" {

// Frame lists.
// Reads every frame of a GIF, animated PNG or animated WebP file (told apart by their first bytes).
// The file is opened only when it is a regular file: a FIFO, device, socket or folder gives
// IK_ERR_FILE at once, with the thread's last error ERROR_BAD_FILE_TYPE (or ERROR_ACCESS_DENIED for
// a folder, ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when missing). nMaxFrames limits the
// frames kept (0 keeps all); dwFlags and nReserved must be 0. pInfo (may be null) receives the file's properties.
ZP_EXPORT int ikLoadFrameList(LPCWSTR pszPath, HIKFRAMES* phFrames, int nMaxFrames, DWORD dwFlags, int nReserved,
                              IKFILEINFO* pInfo);
ZP_EXPORT int ikGetFrameCount(HIKFRAMES hFrames, int* pnCount);
ZP_EXPORT int ikFreeFrameList(HIKFRAMES hFrames);
// Frame nFrame (1 = the first) as the whole animation shows it then, composed over the file's
// background colour, into a new 24-bit bitmap (what pBitmap held is freed first).
ZP_EXPORT int ikGetFrame(HIKFRAMES hFrames, int nFrame, IKBITMAP* pBitmap, int nStructSize);
// The delay after frame nFrame in milliseconds; a GIF's delays of 0 or 1 hundredths, and other
// formats' delays of 10 ms or less, count as 100 ms, as browsers show them.
ZP_EXPORT int ikGetFrameDelay(HIKFRAMES hFrames, int nFrame, int* pnDelayMs);

// Bitmaps.
// Marks the structure empty and records its layout (all three must be 1).
ZP_EXPORT int ikInitBitmap(IKBITMAP* pBitmap, int nStructSize, int nImageType, int nByteOrder, int nRowOrder);
// Gives the bitmap new black pixels of the size (what it held is freed first). nBitsPerPixel
// must be 24, nPaletteColors 0, the layout values 1.
ZP_EXPORT int ikCreateBitmap(IKBITMAP* pBitmap, int nStructSize, int nImageType, int nWidth, int nHeight,
                             int nBitsPerPixel, int nByteOrder, int nPaletteColors, int nRowOrder, int nXResolution,
                             int nYResolution);
ZP_EXPORT int ikFreeBitmap(IKBITMAP* pBitmap);
ZP_EXPORT int ikFillBitmap(IKBITMAP* pBitmap, COLORREF crColor);
// Makes pDst an independent copy of pSrc.
ZP_EXPORT int ikCopyBitmap(IKBITMAP* pDst, const IKBITMAP* pSrc, int nStructSize);
ZP_EXPORT int ikResizeBitmap(IKBITMAP* pBitmap, int nWidth, int nHeight, int nFilter);

// A memory DC that draws into the bitmap (null on failure); release it before freeing the bitmap.
ZP_EXPORT HDC ikGetBitmapDC(IKBITMAP* pBitmap);
ZP_EXPORT int ikReleaseBitmapDC(HDC hdc);
// A palette for showing the bitmap on a palette device; null on true-colour devices, which need none.
ZP_EXPORT HPALETTE ikCreatePaintPalette(HDC hdc, const IKBITMAP* pBitmap);
// Draws prcSrc of the bitmap (null: all of it), limited to prcSrcClip when given, stretched into
// prcDst of the DC, touching only prcDstClip when given.
ZP_EXPORT int ikPaintBitmap(HDC hdc, const IKBITMAP* pBitmap, const RECT* prcSrc, const RECT* prcSrcClip,
                            const RECT* prcDst, const RECT* prcDstClip, DWORD dwRop);

// Animation playback.
// A playback of the list's frames on the working bitmap, which must stay allocated (and keep its
// size) until the playback is destroyed. The bitmap's content is what transparent pixels show.
ZP_EXPORT int ikCreatePlayback(HIKPLAY* phPlay, IKBITMAP* pWorking, HIKFRAMES hFrames);
// Never blocks: composes the next frame when its time has come and writes an IK_PLAY_ state.
ZP_EXPORT int ikAdvancePlayback(HIKPLAY hPlay, int* pnState);
// The area of the working bitmap changed since it was last cleared (empty when none).
ZP_EXPORT int ikGetChangedArea(HIKPLAY hPlay, RECT* prcChanged, BOOL bClear);
// Ends the wait of the current frame: the next advance composes the next frame.
ZP_EXPORT int ikCancelPlaybackWait(HIKPLAY hPlay);
ZP_EXPORT int ikDestroyPlayback(HIKPLAY hPlay, int nFlags);
// Milliseconds until the next advance has something to do (0: at once), INFINITE (0xFFFFFFFF)
// when the playback has finished. A caller waits this long instead of polling.
ZP_EXPORT int ikGetPlaybackWait(HIKPLAY hPlay, DWORD* pdwMs);
// The frame shown now (1 = the first; 0 before the first advance).
ZP_EXPORT int ikGetPlaybackFrame(HIKPLAY hPlay, int* pnFrame);
// With bCompose FALSE the playback keeps its time, frames and passes but leaves the working
// bitmap alone (for a caller that shows frames it kept); TRUE again composes the frame shown now
// on the working bitmap at once, and every frame after it as before.
ZP_EXPORT int ikSetPlaybackCompose(HIKPLAY hPlay, BOOL bCompose);

}  // extern "C"
