// The video-effects panel.
#include "EffectsPanel.h"

BOOL CEffectsPanel::Create(CWnd* pParent, UINT nID, CZorbelPlayWnd* pPlayer) {
    m_pPlayer = pPlayer;
    m_bRightSide = true;
    // Ranges both renderers accept: the Overlay Mixer's brightness 5 units and contrast and
    // saturation 10 units a step around their neutral values, the VMR-9's a tenth and a thousandth.
    Slider brightness;
    brightness.strLabel = u"Brightness";
    brightness.nMin = -100;
    brightness.nMax = 100;
    brightness.nStep = 5;
    brightness.nPage = 25;
    AddSlider(brightness);
    Slider contrast;
    contrast.strLabel = u"Contrast";
    contrast.nMin = -500;
    contrast.nMax = 500;
    contrast.nStep = 25;
    contrast.nPage = 100;
    AddSlider(contrast);
    Slider saturation = contrast;
    saturation.strLabel = u"Saturation";
    AddSlider(saturation);
    AddButton(kResetButton, u"Reset");
    return CSliderPanel::Create(pParent, nID, u"Video effects", false);
}

void CEffectsPanel::ShowValues(const int values[3]) {
    for (int i = 0; i < 3; ++i) SetValue(i, values[i]);
}

void CEffectsPanel::OnValuesChanged() {
    if (!m_pPlayer) return;
    int values[3] = {Value(0), Value(1), Value(2)};
    m_pPlayer->SetVideoEffect(values, 3);
    if (CWnd* pParent = GetParent()) pParent->PostMessage(WM_APP_EFFECTS_CHANGED, 0, 0);
}
