#include "VisualSkin.h"

#include <VsualizationWnd.h>
#include <zp/Resources.h>

#include <algorithm>
#include <cmath>

namespace {

// The library's bar layouts as its documentation gives them: bar step and width, the rounding
// quantum of the drawn heights, and the margins of the spectrum area inside the background.
struct Layout {
    int step, width, quantum;
    int left, top, right, bottom;
};
constexpr Layout kLayouts[2] = {{9, 6, 7, 25, 16, 16, 22}, {7, 5, 3, 6, 1, 5, 5}};
constexpr int kSampleCounts[4] = {32, 64, 128, 256};

constexpr COLORREF kTransparent = RGB(255, 0, 255);
constexpr COLORREF kBackground = RGB(14, 17, 24);
constexpr COLORREF kGuide = RGB(24, 29, 40);
constexpr COLORREF kBorder = RGB(42, 50, 66);
constexpr COLORREF kFrame = RGB(92, 108, 136);
constexpr COLORREF kPeak = RGB(236, 240, 248);

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

COLORREF Mix(COLORREF a, COLORREF b, double t) {
    auto lerp = [t](int x, int y) { return static_cast<BYTE>(std::lround(x + (y - x) * t)); };
    return RGB(lerp(GetRValue(a), GetRValue(b)), lerp(GetGValue(a), GetGValue(b)), lerp(GetBValue(a), GetBValue(b)));
}

// Green at the bottom, yellow half way, red at the top (t from 0 to 1).
COLORREF BarShade(double t) {
    const COLORREF green = RGB(40, 200, 64), yellow = RGB(240, 220, 40), red = RGB(236, 44, 36);
    t = std::max(0.0, std::min(t, 1.0));
    return t < 0.5 ? Mix(green, yellow, t * 2) : Mix(yellow, red, (t - 0.5) * 2);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A bitmap resource: BITMAPINFOHEADER and 24-bit rows, bottom row first, each padded to 4 bytes.
template <class Colour>
std::vector<std::uint8_t> DibResource(int width, int height, Colour colour) {
    const int stride = (width * 3 + 3) & ~3;
    std::vector<std::uint8_t> out;
    out.reserve(40 + static_cast<size_t>(stride) * static_cast<size_t>(height));
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, BI_RGB);
    Put32(out, static_cast<std::uint32_t>(stride * height));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colour(x, y);
            out.push_back(GetBValue(c));
            out.push_back(GetGValue(c));
            out.push_back(GetRValue(c));
        }
        for (int pad = width * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

// Height of the spectrum area in the background of a grid.
int AreaHeight(int nGrid) { return CVisualSkin::kBackHeight - kLayouts[nGrid].top - kLayouts[nGrid].bottom; }

}  // namespace

CSize CVisualSkin::BackgroundSize(int nGrid, int nSampleIndex) {
    const Layout& l = kLayouts[Clamp(nGrid, 0, 1)];
    const int bars = kSampleCounts[Clamp(nSampleIndex, 0, 3)] / 2;
    return CSize(l.left + bars * l.step - (l.step - l.width) + l.right, kBackHeight);
}

std::vector<std::uint8_t> CVisualSkin::BackgroundResource(int nGrid, int nSampleIndex) {
    nGrid = Clamp(nGrid, 0, 1);
    const Layout& l = kLayouts[nGrid];
    const CSize size = BackgroundSize(nGrid, nSampleIndex);
    const int w = size.cx, h = size.cy;
    const CRect area(l.left, l.top, w - l.right, h - l.bottom);
    const int radius = 6;
    return DibResource(w, h, [&](int x, int y) -> COLORREF {
        // Rounded corners: what lies outside the arc is transparent.
        const int cx = x < radius ? radius : (x >= w - radius ? w - 1 - radius : x);
        const int cy = y < radius ? radius : (y >= h - radius ? h - 1 - radius : y);
        const int dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy > radius * radius) return kTransparent;
        if (dx * dx + dy * dy > (radius - 1) * (radius - 1) || x == 0 || y == 0 || x == w - 1 || y == h - 1)
            return kBorder;
        // The frame just outside the spectrum area.
        const bool onFrameRow = (y == area.top - 1 || y == area.bottom) && x >= area.left - 1 && x <= area.right;
        const bool onFrameColumn = (x == area.left - 1 || x == area.right) && y >= area.top - 1 && y <= area.bottom;
        if (onFrameRow || onFrameColumn) return kFrame;
        // Faint guide lines every four segments inside the area, counted from its bottom.
        if (area.PtInRect(CPoint(x, y)) && (area.bottom - 1 - y) % (l.quantum * 4) == l.quantum * 4 - 1) return kGuide;
        return kBackground;
    });
}

std::vector<std::uint8_t> CVisualSkin::BarResource(int nGrid) {
    nGrid = Clamp(nGrid, 0, 1);
    const Layout& l = kLayouts[nGrid];
    const int area = AreaHeight(nGrid);
    // Taller than the area: a bar as high as the area, rounded up to the quantum, still fits, and the
    // top rows (the peak marker is cut from rows 2 and 3) never show as a bar.
    const int h = area + 8;
    return DibResource(l.width, h, [&](int, int y) -> COLORREF {
        if (y < 4) return y >= 2 ? kPeak : kTransparent;
        const int fromBottom = h - 1 - y;
        // Bars are drawn in whole quanta from the bottom: the top row of each is a gap.
        if (fromBottom % l.quantum == l.quantum - 1) return kTransparent;
        return BarShade(static_cast<double>(fromBottom) / (area - 1));
    });
}

void CVisualSkin::RegisterBitmaps() const {
    const HMODULE module = AfxGetResourceHandle();
    const std::vector<std::uint8_t> back = BackgroundResource(m_nGrid, m_nSampleIndex);
    const std::vector<std::uint8_t> bar = BarResource(m_nGrid);
    zp::RegisterResource(module, RT_BITMAP, MAKEINTRESOURCEW(kBackID), back.data(), back.size());
    zp::RegisterResource(module, RT_BITMAP, MAKEINTRESOURCEW(kBarID), bar.data(), bar.size());
}

void CVisualSkin::Install(CZorbelPlayWnd& host, int nGrid, int nSampleIndex) {
    m_nGrid = Clamp(nGrid, 0, 1);
    m_nSampleIndex = Clamp(nSampleIndex, 0, 3);
    RegisterBitmaps();
    host.SetVisualImages(kBackID, kBarID);
    host.SetVisualGridIndex(m_nGrid);
    host.SetVisualSampleIndex(m_nSampleIndex);
}

void CVisualSkin::Apply(CZorbelPlayWnd& host) {
    CVsualizationWnd* pVisual = host.m_pVisualWnd;
    if (!pVisual) return;
    host.SetVisualGridIndex(m_nGrid);
    host.SetVisualSampleIndex(m_nSampleIndex);
    pVisual->SetImages(kBackID, kBarID);
    pVisual->m_nGridIndex = m_nGrid;
    pVisual->m_nSampleIndex = m_nSampleIndex;
    // As the host sets up a window it creates for a file: margins on, no peaks on narrow bars.
    pVisual->m_bUseMargins = TRUE;
    pVisual->m_bShowPeaks = m_nGrid == 0 ? TRUE : FALSE;
    if (pVisual->GetSafeHwnd()) pVisual->Invalidate(TRUE);
}

CString CVisualSkin::Describe() const {
    CString s;
    s.Format(u"spectrum: %s bars, %d of them", m_nGrid == 0 ? u"wide" : u"narrow", kSampleCounts[m_nSampleIndex] / 2);
    return s;
}

bool CVisualSkin::Command(CZorbelPlayWnd& host, UINT nID, CString& strStatus) {
    if (nID == ID_VISUAL_GRID) {
        m_nGrid = 1 - m_nGrid;
    } else if (nID == ID_VISUAL_SAMPLES) {
        m_nSampleIndex = (m_nSampleIndex + 1) % 4;
    } else {
        return false;
    }
    // The background follows the number of bars; the window that shows the spectrum takes both.
    RegisterBitmaps();
    Apply(host);
    strStatus = Describe();
    return true;
}

bool CVisualSkin::HandleKey(CZorbelPlayWnd& host, UINT nKey, CString& strStatus) {
    if (nKey == 'G') return Command(host, ID_VISUAL_GRID, strStatus);
    if (nKey == 'N') return Command(host, ID_VISUAL_SAMPLES, strStatus);
    return false;
}

void CVisualSkin::AddMenuItems(std::vector<CContextMenu::Item>& items) const {
    CString strSamples;
    strSamples.Format(u"Spectrum: %d bars\tN", kSampleCounts[(m_nSampleIndex + 1) % 4] / 2);
    items.push_back({ID_VISUAL_GRID, m_nGrid == 0 ? u"Spectrum: narrow bars\tG" : u"Spectrum: wide bars\tG"});
    items.push_back({ID_VISUAL_SAMPLES, strSamples});
}
