// The video-effects panel: brightness, contrast and saturation sliders and a reset. Every change
// reaches the library at once as SetVideoEffect, so it shows on the playing video.
#pragma once

#include <ZorbelPlayWnd.h>

#include "SliderPanel.h"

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
