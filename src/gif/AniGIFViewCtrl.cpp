#include "AniGIFViewCtrl.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "GifFitRect.h"
#include "GifFrameCache.h"
#include "GifFrameScaler.h"
#include "zp/PixelScaler.h"

namespace {

const int kBitmapSize = static_cast<int>(sizeof(IKBITMAP));  // 164

// A kit bitmap structure marked empty, as every handle is before its first use.
void InitEmpty(IKBITMAP& bmp)
{
    std::memset(&bmp, 0, sizeof bmp);
    ikInitBitmap(&bmp, kBitmapSize, 1, 1, 1);
}

void FillWith(HDC hdc, const RECT& rc, COLORREF cr)
{
    if (!hdc)
        return;
    HBRUSH hBrush = ::CreateSolidBrush(cr);
    if (!hBrush)
        return;
    ::FillRect(hdc, &rc, hBrush);
    ::DeleteObject(hBrush);
}

// Holds a critical section for one scope.
class CCanvasLock {
public:
    explicit CCanvasLock(CRITICAL_SECTION* pcs) : m_pcs(pcs) { ::EnterCriticalSection(m_pcs); }
    ~CCanvasLock() { ::LeaveCriticalSection(m_pcs); }
    CCanvasLock(const CCanvasLock&) = delete;
    CCanvasLock& operator=(const CCanvasLock&) = delete;

private:
    CRITICAL_SECTION* m_pcs;
};

// The pixels of a 24-bit top-down DIB section selected into a DC, as a block the scaler can write.
bool CanvasPixels(HDC hdc, zp::pict::PixelBlock& block)
{
    HGDIOBJ hBitmap = ::GetCurrentObject(hdc, OBJ_BITMAP);
    DIBSECTION ds{};
    if (!hBitmap || ::GetObjectW(hBitmap, sizeof ds, &ds) != static_cast<int>(sizeof ds))
        return false;
    if (!ds.dsBm.bmBits || ds.dsBmih.biBitCount != 24 || ds.dsBmih.biCompression != BI_RGB || ds.dsBmih.biHeight >= 0)
        return false;
    block = {static_cast<std::uint8_t*>(ds.dsBm.bmBits), static_cast<int>(ds.dsBm.bmWidth),
             static_cast<int>(ds.dsBm.bmHeight), static_cast<std::ptrdiff_t>(ds.dsBm.bmWidthBytes), 3};
    return true;
}

// Paints the working bitmap into the fit rectangle of the canvas, resized first when the fitted
// size differs from the animation's. bFull: the canvas was painted over since the last frame.
// Returns TRUE with the canvas rectangles painted in rgChanged when only those changed; FALSE
// means any part of the canvas may have. Runs with the canvas lock held.
BOOL PaintFrame(const GIFPLAYPARAM& p, IKBITMAP& working, CGifFrameScaler& scaler, BOOL bFull,
                std::vector<RECT>& rgChanged)
{
    HDC hdc = *p.phCanvasDC;
    const RECT rcFit = *p.prcFit;
    if (!hdc || rcFit.right <= rcFit.left || rcFit.bottom <= rcFit.top)
        return FALSE;
    if (*p.pbStretch) {
        // The smooth resize writes straight into the canvas's own pixels when the fit rectangle
        // lies inside them: the same pixels as resizing a copy and copying it in, without the
        // two bitmaps and the copy per frame. An enlargement recomputes only what the frame
        // changed.
        zp::pict::PixelBlock canvas;
        if (CanvasPixels(hdc, canvas) && rcFit.left >= 0 && rcFit.top >= 0 && rcFit.right <= canvas.width &&
            rcFit.bottom <= canvas.height && working.pBits && working.nWidth > 0 && working.nHeight > 0) {
            ::GdiFlush();
            const int nFitWidth = rcFit.right - rcFit.left, nFitHeight = rcFit.bottom - rcFit.top;
            BYTE* pFit = canvas.data + rcFit.top * canvas.stride + rcFit.left * 3;
            if (scaler.Scale(working.pBits, working.nStride, working.nWidth, working.nHeight, pFit,
                             static_cast<LONG>(canvas.stride), nFitWidth, nFitHeight, bFull, &rgChanged)) {
                for (RECT& rc : rgChanged)
                    ::OffsetRect(&rc, rcFit.left, rcFit.top);
                return !bFull;
            }
            scaler.Reset();
            const zp::pict::PixelBlock src{working.pBits, static_cast<int>(working.nWidth),
                                           static_cast<int>(working.nHeight), working.nStride, 3};
            const zp::pict::PixelBlock dst{pFit, nFitWidth, nFitHeight, canvas.stride, 3};
            const RECT all{0, 0, static_cast<LONG>(working.nWidth), static_cast<LONG>(working.nHeight)};
            if (zp::pict::ScalePixels(src, all, dst, zp::pict::ScaleFilter::Smooth))
                return FALSE;
        }
        scaler.Reset();
        IKBITMAP scaled;
        InitEmpty(scaled);
        if (ikCopyBitmap(&scaled, &working, kBitmapSize) == IK_OK &&
            ikResizeBitmap(&scaled, rcFit.right - rcFit.left, rcFit.bottom - rcFit.top, 2) == IK_OK)
            ikPaintBitmap(hdc, &scaled, nullptr, nullptr, &rcFit, &rcFit, SRCCOPY);
        ikFreeBitmap(&scaled);
    } else {
        scaler.Reset();
        ikPaintBitmap(hdc, &working, nullptr, nullptr, &rcFit, &rcFit, SRCCOPY);
    }
    return FALSE;
}

}  // namespace

IMPLEMENT_DYNAMIC(CAniGIFViewCtrl, CWnd)

BEGIN_MESSAGE_MAP(CAniGIFViewCtrl, CWnd)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CAniGIFViewCtrl::CAniGIFViewCtrl()
    : m_pfnFramePainted(nullptr),
      m_pFramePaintedContext(nullptr),
      m_bLoaded(FALSE),
      m_bPlaying(FALSE),
      m_hFrameList(nullptr),
      m_crBack(0x00FFFFFF),
      m_hCanvasDC(nullptr),
      m_rcFit(0, 0, 0, 0),
      m_bStretch(FALSE),
      m_nCanvasGeneration(0),
      m_playParams{},
      m_pPlayThread(nullptr),
      m_hWake(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_nWakeups(0)
{
    std::memset(&m_fileInfo, 0, sizeof m_fileInfo);
    m_fileInfo.dwSize = sizeof(IKFILEINFO);
    InitEmpty(m_bmpCanvas);
    ::InitializeCriticalSection(&m_csCanvas);
}

CAniGIFViewCtrl::~CAniGIFViewCtrl()
{
    if (GetSafeHwnd())
        DestroyWindow();  // the tear-down runs in OnDestroy
    TearDown();           // also when the window never existed or was destroyed before
    ::DeleteCriticalSection(&m_csCanvas);
    if (m_hWake)
        ::CloseHandle(m_hWake);
}

BOOL CAniGIFViewCtrl::Create(CWnd* pParentWnd, UINT nID, COLORREF crBack)
{
    m_crBack = crBack;
    return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), pParentWnd,
                        nID);
}

int CAniGIFViewCtrl::Load(CString strPath)
{
    // A new file replaces the frames a running play thread uses: end it first.
    Stop();
    if (m_hFrameList) {
        ikFreeFrameList(m_hFrameList);
        m_hFrameList = nullptr;
    }
    m_bLoaded = FALSE;
    std::memset(&m_fileInfo, 0, sizeof m_fileInfo);
    CRect rcClient;
    GetClientRect(&rcClient);
    if (ikLoadFrameList(strPath, &m_hFrameList, 0, 0, 0, &m_fileInfo) != IK_OK) {
        m_hFrameList = nullptr;
        m_bLoaded = FALSE;
        return 0;
    }
    int nFrames = 0;
    ikGetFrameCount(m_hFrameList, &nFrames);
    if (nFrames <= 0) {
        ikFreeFrameList(m_hFrameList);
        m_hFrameList = nullptr;
        m_bLoaded = FALSE;
        return 0;
    }
    {
        CCanvasLock lock(&m_csCanvas);
        m_rcFit = CGifFitRect::Compute(rcClient, m_fileInfo.nWidth, m_fileInfo.nHeight);
        m_bStretch = m_rcFit.Width() != m_fileInfo.nWidth || m_rcFit.Height() != m_fileInfo.nHeight;
    }
    m_bLoaded = TRUE;
    return 1;
}

void CAniGIFViewCtrl::Play()
{
    if (!m_bLoaded || !m_hFrameList || m_pPlayThread)
        return;
    m_playParams.hFrameList = m_hFrameList;
    m_playParams.pFileInfo = &m_fileInfo;
    m_playParams.pCtrl = this;
    m_playParams.phCanvasDC = &m_hCanvasDC;
    m_playParams.pbStretch = &m_bStretch;
    m_playParams.pbPlaying = &m_bPlaying;
    m_playParams.crBack = m_crBack;
    m_playParams.prcFit = &m_rcFit;
    m_playParams.pcsCanvas = &m_csCanvas;
    m_playParams.pnCanvasGeneration = &m_nCanvasGeneration;
    m_playParams.hWake = m_hWake;
    m_nWakeups = 0;
    if (m_hWake)
        ::ResetEvent(m_hWake);
    m_bPlaying = TRUE;
    // The thread object is kept until it has been waited for, so it must not delete itself.
    CWinThread* pThread =
        AfxBeginThread(&CAniGIFViewCtrl::PlayThreadProc, &m_playParams, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!pThread) {
        m_bPlaying = FALSE;
        return;
    }
    pThread->m_bAutoDelete = FALSE;
    m_pPlayThread = pThread;
    pThread->ResumeThread();
}

void CAniGIFViewCtrl::WaitForPlayThread()
{
    if (!m_pPlayThread)
        return;
    ::WaitForSingleObject(m_pPlayThread->m_hThread, INFINITE);
    delete m_pPlayThread;
    m_pPlayThread = nullptr;
}

void CAniGIFViewCtrl::Stop()
{
    m_bPlaying = FALSE;
    if (m_hWake)
        ::SetEvent(m_hWake);
    WaitForPlayThread();
}

void CAniGIFViewCtrl::TearDown()
{
    m_bPlaying = FALSE;
    if (m_hWake)
        ::SetEvent(m_hWake);
    WaitForPlayThread();
    if (m_hFrameList) {
        ikFreeFrameList(m_hFrameList);
        m_hFrameList = nullptr;
    }
    m_bLoaded = FALSE;
    CCanvasLock lock(&m_csCanvas);
    if (m_hCanvasDC) {
        ikReleaseBitmapDC(m_hCanvasDC);
        m_hCanvasDC = nullptr;
    }
    ikFreeBitmap(&m_bmpCanvas);
}

void CAniGIFViewCtrl::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (cx < 1 || cy < 1)
        return;
    CCanvasLock lock(&m_csCanvas);
    if (m_hFrameList)
        m_rcFit = CGifFitRect::Compute(CRect(0, 0, cx, cy), m_fileInfo.nWidth, m_fileInfo.nHeight);
    m_bStretch = m_rcFit.Width() != m_fileInfo.nWidth || m_rcFit.Height() != m_fileInfo.nHeight;
    ++m_nCanvasGeneration;
    if (m_hCanvasDC) {
        ikReleaseBitmapDC(m_hCanvasDC);
        m_hCanvasDC = nullptr;
    }
    ikFreeBitmap(&m_bmpCanvas);
    if (ikCreateBitmap(&m_bmpCanvas, kBitmapSize, 1, cx, cy, 24, 1, 0, 1, 0, 0) == IK_OK) {
        ikFillBitmap(&m_bmpCanvas, m_crBack);
        m_hCanvasDC = ikGetBitmapDC(&m_bmpCanvas);
    }
    // A playing thread paints the new canvas now rather than at its next frame.
    if (m_hWake && m_pPlayThread)
        ::SetEvent(m_hWake);
}

void CAniGIFViewCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rcClient;
    GetClientRect(&rcClient);
    CCanvasLock lock(&m_csCanvas);
    if (m_hCanvasDC)
        ::BitBlt(dc.GetSafeHdc(), 0, 0, rcClient.Width(), rcClient.Height(), m_hCanvasDC, 0, 0, SRCCOPY);
    else
        FillWith(dc.GetSafeHdc(), rcClient, m_crBack);
}

COLORREF CAniGIFViewCtrl::GetCanvasPixel(int x, int y)
{
    CCanvasLock lock(&m_csCanvas);
    if (!m_bmpCanvas.pBits || x < 0 || y < 0 || x >= m_bmpCanvas.nWidth || y >= m_bmpCanvas.nHeight)
        return CLR_INVALID;
    ::GdiFlush();
    const BYTE* p = m_bmpCanvas.pBits + y * m_bmpCanvas.nStride + x * 3;
    return RGB(p[2], p[1], p[0]);
}

void CAniGIFViewCtrl::OnTimer(UINT_PTR nIDEvent) { CWnd::OnTimer(nIDEvent); }

void CAniGIFViewCtrl::OnDestroy()
{
    CWnd::OnDestroy();
    TearDown();
}

void CAniGIFViewCtrl::SendToParent(UINT nMessage, UINT nFlags, CPoint point)
{
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(nMessage, nFlags, MAKELPARAM(point.x, point.y));
}

void CAniGIFViewCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    SendToParent(WM_LBUTTONDOWN, nFlags, point);
    CWnd::OnLButtonDown(nFlags, point);
}

void CAniGIFViewCtrl::OnLButtonUp(UINT nFlags, CPoint point)
{
    SendToParent(WM_LBUTTONUP, nFlags, point);
    CWnd::OnLButtonUp(nFlags, point);
}

void CAniGIFViewCtrl::OnRButtonDown(UINT nFlags, CPoint point)
{
    SendToParent(WM_RBUTTONDOWN, nFlags, point);
    CWnd::OnRButtonDown(nFlags, point);
}

void CAniGIFViewCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    if (CWnd* pParent = GetParent())
        pParent->PostMessage(WM_MOUSEMOVE, nFlags, MAKELPARAM(point.x, point.y));
    CWnd::OnMouseMove(nFlags, point);
}

UINT CAniGIFViewCtrl::PlayThreadProc(LPVOID pParam)
{
    const GIFPLAYPARAM& p = *static_cast<const GIFPLAYPARAM*>(pParam);
    CAniGIFViewCtrl* pCtrl = p.pCtrl;
    CRect rcClient;
    pCtrl->GetClientRect(&rcClient);
    HDC hPaintedDC = nullptr;
    int nPaintedGeneration = 0;
    {
        CCanvasLock lock(p.pcsCanvas);
        FillWith(*p.phCanvasDC, rcClient, p.crBack);
        hPaintedDC = *p.phCanvasDC;
        nPaintedGeneration = *p.pnCanvasGeneration;
    }
    CGifFrameScaler scaler;         // the fitted frame, kept up to date between frames
    CGifFrameCache cache;           // the frames as drawn at the fitted size
    std::vector<RECT> rgChanged;    // the canvas rectangles the last frame painted
    std::vector<RECT> rgCopied;     // the parts of the fitted frame the last copy from the cache wrote
    int nOnCanvas = 0;              // the kept frame the canvas's fit rectangle holds (0: none known)
    int nFrames = 0;
    ikGetFrameCount(p.hFrameList, &nFrames);

    IKBITMAP working;
    InitEmpty(working);
    if (ikCreateBitmap(&working, kBitmapSize, 1, p.pFileInfo->nWidth, p.pFileInfo->nHeight, 24, 1, 0, 1, 0, 0) !=
        IK_OK)
        return 0;
    ikFillBitmap(&working, p.crBack);

    HPALETTE hPalette = nullptr;
    HPALETTE hOldPalette = nullptr;
    HDC hPaletteDC = nullptr;
    {
        // Only a palette device needs a palette for the first frame; a true-colour canvas gets
        // none, and the frame is not composed for nothing.
        CCanvasLock lock(p.pcsCanvas);
        if (*p.phCanvasDC && (::GetDeviceCaps(*p.phCanvasDC, RASTERCAPS) & RC_PALETTE)) {
            IKBITMAP first;
            InitEmpty(first);
            if (ikGetFrame(p.hFrameList, 1, &first, kBitmapSize) == IK_OK) {
                hPalette = ikCreatePaintPalette(*p.phCanvasDC, &first);
                if (hPalette) {
                    hPaletteDC = *p.phCanvasDC;
                    hOldPalette = ::SelectPalette(hPaletteDC, hPalette, TRUE);
                    ::RealizePalette(hPaletteDC);
                }
            }
            ikFreeBitmap(&first);
        }
    }

    HIKPLAY hPlay = nullptr;
    if (ikCreatePlayback(&hPlay, &working, p.hFrameList) == IK_OK) {
        int nState = 0;
        BOOL bComposing = TRUE;
        while (p.pbPlaying->load()) {
            ikAdvancePlayback(hPlay, &nState);
            bool bShow = nState == IK_PLAY_FRAME || nState == IK_PLAY_LAST_FRAME;
            if (bShow) {
                RECT rcChanged;
                ikGetChangedArea(hPlay, &rcChanged, TRUE);
            }
            int nFrame = 0;
            ikGetPlaybackFrame(hPlay, &nFrame);
            BOOL bPartial = FALSE;
            BOOL bCached = FALSE;
            BOOL bFull = FALSE;
            RECT rcFit{};
            {
                CCanvasLock lock(p.pcsCanvas);
                // A resize replaced the canvas: it gets the background and the frame shown last.
                if (*p.phCanvasDC != hPaintedDC || *p.pnCanvasGeneration != nPaintedGeneration) {
                    CRect rcNow;
                    pCtrl->GetClientRect(&rcNow);
                    FillWith(*p.phCanvasDC, rcNow, p.crBack);
                    hPaintedDC = *p.phCanvasDC;
                    nPaintedGeneration = *p.pnCanvasGeneration;
                    bShow = nFrame > 0;
                    bFull = TRUE;
                    nOnCanvas = 0;
                }
                rcFit = *p.prcFit;
                const int nFitWidth = rcFit.right - rcFit.left, nFitHeight = rcFit.bottom - rcFit.top;
                if (!cache.Matches(nFitWidth, nFitHeight)) {
                    // Another fitted size: the kept frames are of no use, the frames are composed again.
                    cache.Reset(nFrames, nFitWidth, nFitHeight);
                    nOnCanvas = 0;
                    if (!bComposing)
                        bComposing = ikSetPlaybackCompose(hPlay, TRUE) == IK_OK;
                    scaler.Reset();
                }
                zp::pict::PixelBlock canvas;
                BYTE* pFit = nullptr;
                if (*p.phCanvasDC && CanvasPixels(*p.phCanvasDC, canvas) && rcFit.left >= 0 && rcFit.top >= 0 &&
                    rcFit.right <= canvas.width && rcFit.bottom <= canvas.height && nFitWidth > 0 && nFitHeight > 0)
                    pFit = canvas.data + rcFit.top * canvas.stride + rcFit.left * 3;
                if (bShow) {
                    if (pFit && cache.Has(nFrame)) {
                        ::GdiFlush();
                        // Over the frame before it only what differs is copied, and shown again.
                        bCached = cache.Draw(nFrame, pFit, static_cast<LONG>(canvas.stride), nOnCanvas, &rgCopied);
                        scaler.Reset();  // the scaler's target no longer holds the frame it made
                    }
                    if (!bCached) {
                        if (!bComposing)
                            bComposing = ikSetPlaybackCompose(hPlay, TRUE) == IK_OK;
                        const int nUnder = nOnCanvas;  // the frame the paint draws over
                        bPartial = PaintFrame(p, working, scaler, bFull, rgChanged);
                        if (pFit) {
                            ::GdiFlush();
                            // Drawn over the frame before it, a partial paint tells the cache
                            // where the two differ: outside the rectangles it painted.
                            std::vector<RECT> rgFrame;
                            const bool bKnown = bPartial && nUnder > 0 && nUnder == (nFrame > 1 ? nFrame - 1 : nFrames);
                            if (bKnown)
                                for (RECT rc : rgChanged) {
                                    ::OffsetRect(&rc, -rcFit.left, -rcFit.top);
                                    rgFrame.push_back(rc);
                                }
                            cache.Store(nFrame, pFit, static_cast<LONG>(canvas.stride), bKnown ? &rgFrame : nullptr);
                        }
                    }
                    nOnCanvas = pFit ? nFrame : 0;
                    if (pCtrl->m_pfnFramePainted)
                        pCtrl->m_pfnFramePainted(pCtrl, nFrame, bCached, pCtrl->m_pFramePaintedContext);
                }
                // Every frame is kept: the playback only keeps the time from now on.
                if (bComposing && cache.Complete() && pFit)
                    bComposing = ikSetPlaybackCompose(hPlay, FALSE) != IK_OK;
            }
            if (bShow && bCached && !bFull) {
                RECT rcBox{0, 0, 0, 0};
                for (const RECT& rc : rgCopied)
                    ::UnionRect(&rcBox, &rcBox, &rc);
                if (!::IsRectEmpty(&rcBox)) {
                    ::OffsetRect(&rcBox, rcFit.left, rcFit.top);
                    pCtrl->InvalidateRect(&rcBox, FALSE);
                }
            } else if (bShow && bPartial) {
                // Only the part of the canvas that the frame changed is shown again.
                RECT rcBox{0, 0, 0, 0};
                for (const RECT& rc : rgChanged)
                    ::UnionRect(&rcBox, &rcBox, &rc);
                if (!::IsRectEmpty(&rcBox))
                    pCtrl->InvalidateRect(&rcBox, FALSE);
            } else if (bShow) {
                pCtrl->Invalidate(FALSE);
            }
            if (nState == IK_PLAY_WAIT_INPUT)
                ikCancelPlaybackWait(hPlay);
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            if (nState == IK_PLAY_PASS_END)
                nState = IK_PLAY_CONTINUE;
            if (!p.pbPlaying->load())
                break;
            // Asleep until the next frame is due, a stop or a resize; nothing else sends this
            // thread work, so its queue is looked at once a frame, as before.
            DWORD dwWait = 0;
            if (nState != IK_PLAY_CONTINUE && ikGetPlaybackWait(hPlay, &dwWait) != IK_OK)
                dwWait = 10;
            if (dwWait > 0) {
                if (p.hWake)
                    ::WaitForSingleObject(p.hWake, dwWait);
                else
                    ::Sleep(dwWait);
            }
            ++pCtrl->m_nWakeups;
        }
    }

    if (hPalette) {
        CCanvasLock lock(p.pcsCanvas);
        if (hPaletteDC == *p.phCanvasDC) {
            ::SelectPalette(hPaletteDC, hOldPalette, TRUE);
            ::RealizePalette(hPaletteDC);
        }
    }
    if (hPlay)
        ikDestroyPlayback(hPlay, 0);
    if (hPalette)
        ::DeleteObject(hPalette);
    ikFreeBitmap(&working);
    return 0;
}
