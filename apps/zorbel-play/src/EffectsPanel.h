// The video-effects panel: brightness, contrast and saturation sliders and a reset. Every change
// reaches the library at once as SetVideoEffect, so it shows on the playing video, and the parent
// hears of it (WM_APP_EFFECTS_CHANGED) to show a paused picture again with it.
#pragma once

#include <ZorbelPlayWnd.h>

#include "SliderPanel.h"

#define WM_APP_EFFECTS_CHANGED (WM_APP + 43)

class CEffectsPanel : public CSliderPanel {
public:
    BOOL Create(CWnd* pParent, UINT nID, CZorbelPlayWnd* pPlayer);
    // Shows values set elsewhere (--effect) without setting them again.
    void ShowValues(const int values[3]);

protected:
    void OnValuesChanged() override;

private:
    CZorbelPlayWnd* m_pPlayer = nullptr;
};
