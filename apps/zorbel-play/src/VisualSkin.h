// The skin of the audio spectrum and the user's choice of its layout. The skin is drawn here for
// the layout in use and registered as the program's two bitmap resources: a dark background with
// the spectrum area framed, and a bar of lit segments shading from green through yellow to red
// (magenta, the transparent colour, between the segments). G switches between wide and narrow bars,
// N steps through the sample counts (32, 64, 128, 256 samples: half as many bars).
#pragma once

#include <afxwin.h>

#include <ZorbelPlayWnd.h>

#include <cstdint>
#include <vector>

#include "ContextMenu.h"

enum VisualCommand : UINT {
    ID_VISUAL_GRID = 40301,
    ID_VISUAL_SAMPLES,
};

class CVisualSkin {
public:
    static constexpr UINT kBackID = 7301;
    static constexpr UINT kBarID = 7302;
    static constexpr int kBackHeight = 150;

    // Registers the skin and hands it, the grid and the sample index to the host; before the first
    // audio file, since the host passes them on when it creates its visualization window.
    void Install(CZorbelPlayWnd& host, int nGrid, int nSampleIndex);
    // After an audio file is opened: a visualization window that exists gets the layout too (the
    // host gives a window it creates for a file only the images and the grid).
    void Apply(CZorbelPlayWnd& host);
    // G and N; the status text says what the spectrum shows now.
    bool HandleKey(CZorbelPlayWnd& host, UINT nKey, CString& strStatus);
    bool Command(CZorbelPlayWnd& host, UINT nID, CString& strStatus);
    // The spectrum's two menu items, added at the end.
    void AddMenuItems(std::vector<CContextMenu::Item>& items) const;

    int Grid() const { return m_nGrid; }
    int SampleIndex() const { return m_nSampleIndex; }
    CString Describe() const;

    // The skin's bitmaps for a layout, as bitmap resources (a DIB: header and 24-bit rows).
    static std::vector<std::uint8_t> BackgroundResource(int nGrid, int nSampleIndex);
    static std::vector<std::uint8_t> BarResource(int nGrid);
    // Size of the background: the spectrum area holds every bar of the layout.
    static CSize BackgroundSize(int nGrid, int nSampleIndex);

private:
    void RegisterBitmaps() const;

    int m_nGrid = 0;
    int m_nSampleIndex = 1;
};
