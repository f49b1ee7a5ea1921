// One frame of the spectrum: the drawing thread composes it off-screen over the spectrum area and
// copies it to the window in one block; DrawSpectrum turns the samples into bars and peaks.
#include <algorithm>

#include "FixedFFT.h"
#include "SampleHandover.h"
#include "SpectrumLayout.h"
#include "VsualizationWnd.h"

namespace {

// The sample counts the bars and g_nPeaks have room for.
bool IsFrameSize(int nCount)
{
    return nCount >= 2 && nCount <= CFixedFFT::kMaxPoints && (nCount & (nCount - 1)) == 0;
}

// v / 2 rounded toward zero: a picture larger than the window overhangs on both sides.
int Half(int v) { return v / 2; }

// The bar bitmap selected into one memory DC for all the copies of a frame: the same transparent
// copies as CVisualBitmap::DrawTransparent, without a DC made and deleted for each bar and peak.
class CBarSource {
public:
    CBarSource(CDC* pDC, const CVisualBitmap& bitmap) : m_hdcDest(pDC->m_hDC)
    {
        if (!bitmap.m_hBitmap)
            return;
        m_hdc = ::CreateCompatibleDC(m_hdcDest);
        if (m_hdc)
            m_hOld = ::SelectObject(m_hdc, bitmap.m_hBitmap);
    }
    ~CBarSource()
    {
        if (!m_hdc)
            return;
        if (m_hOld)
            ::SelectObject(m_hdc, m_hOld);
        ::DeleteDC(m_hdc);
    }
    CBarSource(const CBarSource&) = delete;
    CBarSource& operator=(const CBarSource&) = delete;

    // Copies the source rectangle (left, top, right, bottom) unscaled to (x, y), magenta transparent.
    void Copy(int x, int y, int nLeft, int nTop, int nRight, int nBottom) const
    {
        if (m_hOld)
            ::TransparentBlt(m_hdcDest, x, y, nRight - nLeft, nBottom - nTop, m_hdc, nLeft, nTop, nRight - nLeft,
                             nBottom - nTop, RGB(255, 0, 255));
    }

private:
    HDC m_hdcDest;
    HDC m_hdc = nullptr;
    HGDIOBJ m_hOld = nullptr;
};

}  // namespace

DWORD WINAPI CVsualizationWnd::DrawThreadGraph(LPVOID pParam)
{
    auto* pWnd = static_cast<CVsualizationWnd*>(pParam);
    visual::CCriticalSectionLock lock(&g_csVisual);
    HWND hWnd = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    // Stopped while this frame waited for the lock: the idle picture stays.
    if (!hWnd || !pWnd->m_bRunning)
        return 0;
    return pWnd->DrawFrame(hWnd);
}

DWORD CVsualizationWnd::DrawFrame(HWND hWnd)
{
    const int nGrid = VisualGridIndex(m_nGridIndex);
    const SPECTRUM_LAYOUT& layout = g_spectrumLayouts[nGrid];

    // The background centred in the client area, the spectrum area inside it less the margins.
    RECT rcClient{};
    ::GetClientRect(hWnd, &rcClient);
    const int wb = m_bmpBack.m_nWidth, hb = m_bmpBack.m_nHeight;
    const int x0 = rcClient.left + Half(rcClient.right - rcClient.left - wb);
    const int y0 = rcClient.top + Half(rcClient.bottom - rcClient.top - hb);
    const bool bMargins = m_bUseMargins != FALSE;
    const int nLeft = bMargins ? layout.nMarginLeft : 0, nTop = bMargins ? layout.nMarginTop : 0;
    const int nRight = bMargins ? layout.nMarginRight : 0, nBottom = bMargins ? layout.nMarginBottom : 0;
    const CRect rcArea(x0 + nLeft, y0 + nTop, x0 + wb - nRight, y0 + hb - nBottom);
    const int aw = rcArea.Width(), ah = rcArea.Height();

    // The callback wrote these bytes before it started this thread and writes again only after it ended.
    POINT points[256];
    const int nCount = std::min(m_nFrameSamples, 256);
    for (int i = 0; i < nCount; ++i) {
        points[i].x = m_cLeft[i];
        points[i].y = m_cRight[i];
    }

    HDC hdcWnd = ::GetDC(hWnd);
    CDC dcWnd;
    if (hdcWnd)
        dcWnd.Attach(hdcWnd);
    m_bmpBack.DrawTransparent(&dcWnd, x0, y0, 0, 0, wb, hb);

    DWORD dwResult = 0;
    if (hdcWnd) {
        HDC hdcMem = ::CreateCompatibleDC(hdcWnd);
        HBITMAP hbmMem = hdcMem ? ::CreateCompatibleBitmap(hdcWnd, aw, ah) : nullptr;
        if (!hdcMem || !hbmMem) {
            if (hdcMem)
                ::DeleteDC(hdcMem);
            dwResult = 1;
        } else {
            HGDIOBJ hOldMem = ::SelectObject(hdcMem, hbmMem);
            // The background's inner part under the bars.
            HDC hdcBack = ::CreateCompatibleDC(hdcWnd);
            if (hdcBack) {
                HGDIOBJ hOldBack = m_bmpBack.m_hBitmap ? ::SelectObject(hdcBack, m_bmpBack.m_hBitmap) : nullptr;
                ::BitBlt(hdcMem, 0, 0, aw, ah, hdcBack, nLeft, nTop, SRCCOPY);
                if (hOldBack)
                    ::SelectObject(hdcBack, hOldBack);
                ::DeleteDC(hdcBack);
            }
            CDC dcMem;
            dcMem.Attach(hdcMem);
            DrawSpectrum(&dcMem, CSize(aw, ah), points, nCount);
            dcMem.Detach();
            ::BitBlt(hdcWnd, rcArea.left, rcArea.top, aw, ah, hdcMem, 0, 0, SRCCOPY);
            ::SelectObject(hdcMem, hOldMem);
            ::DeleteObject(hbmMem);
            ::DeleteDC(hdcMem);
        }
        dcWnd.Detach();
        ::ReleaseDC(hWnd, hdcWnd);
    }
    return dwResult;
}

void CVsualizationWnd::DrawSpectrum(CDC* pDC, SIZE size, POINT* pPoints, int nCount)
{
    if (!pDC || !pPoints || !IsFrameSize(nCount))
        return;
    const int nGrid = VisualGridIndex(m_nGridIndex);
    const SPECTRUM_LAYOUT& layout = g_spectrumLayouts[nGrid];
    const int nStep = g_nBarGeometry[nGrid][0];
    const int nWidth = g_nBarGeometry[nGrid][1];
    const int h = std::max(static_cast<int>(size.cy), 0);
    const int hB = m_bmpBar.m_nHeight;
    const int nBars = nCount / 2;

    signed char input[256];
    short magnitude[128];
    int bar[128];
    for (int i = 0; i < nCount; ++i)
        input[i] = static_cast<signed char>((pPoints[i].x + pPoints[i].y) / 2);
    CFixedFFT fft(nCount, 1);
    fft.Transform(input, magnitude);
    for (int k = 0; k < nBars; ++k)
        bar[k] = std::min(magnitude[k] * layout.nHeightMultiplier, h);

    // A bar that starts right of the area cannot show; its peak still moves.
    auto visible = [&](int k) { return size.cx <= 0 || nStep * k < size.cx; };
    const CBarSource bars(pDC, m_bmpBar);

    // Peaks follow the unquantised heights and are drawn first: the bars go over them.
    if (m_bShowPeaks) {
        for (int k = 0; k < nBars; ++k) {
            if (g_nPeaks[k] < bar[k]) {
                g_nPeaks[k] = bar[k];
            } else {
                g_nPeaks[k] -= layout.nPeakFall;
                if (g_nPeaks[k] < bar[k])
                    g_nPeaks[k] = bar[k];
            }
            if (visible(k))
                bars.Copy(nStep * k, h - 2 - g_nPeaks[k], 0, 2, nWidth, 4);
        }
    }

    for (int k = 0; k < nBars; ++k) {
        // A multiple of the quantum, rounded up when the remainder is at least quantum - bias.
        const int q = (bar[k] + layout.nQuantumBias) / layout.nQuantum * layout.nQuantum;
        // A bar taller than the bar bitmap cannot be cut from it.
        if (q <= 0 || q > hB || !visible(k))
            continue;
        bars.Copy(nStep * k, h - q, 0, hB - q, nWidth, hB);
    }
}
