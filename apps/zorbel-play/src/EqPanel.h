// The equaliser panel: ten vertical sliders, one per band, with the band's centre under it and its
// gain above it, the control bar's presets and a reset. Every change reaches the library at once
// as SetEQParam, so it is heard while the audio plays. P steps through the presets.
#pragma once

#include <ZorbelPlayWnd.h>

#include "SliderPanel.h"

class CEqPanel : public CSliderPanel {
public:
    // The preset buttons' ids: kFirstPreset + the preset's index.
    static constexpr UINT kFirstPreset = 100;

    BOOL Create(CWnd* pParent, UINT nID, CZorbelPlayWnd* pPlayer);
    // Shows bands set elsewhere (the control bar's preset button, --eq) without setting them again.
    void ShowBands(const float freq[10], const float gain[10], const CString& strName);
    // Sets the sliders to a preset and applies it.
    void SelectPreset(int nIndex);
    float Centre(int nBand) const { return m_fCentre[nBand]; }
    // The gain entry of a band, in half-decibel steps as SetEQParam takes it.
    float GainEntry(int nBand) const { return static_cast<float>(Value(nBand)); }
    const CString& PresetName() const { return m_strName; }
    bool HandleKey(UINT nKey) override;
    // Sets the bands shown on the player: a newly opened sound file's bands start flat.
    void Apply();

protected:
    void OnValuesChanged() override;
    void OnButton(UINT nID) override;
    CString ValueText(int nIndex) const override;
    CString Subtitle() const override;

private:
    CZorbelPlayWnd* m_pPlayer = nullptr;
    float m_fCentre[10] = {};
    CString m_strName;   // the preset shown, or "custom" once a slider moved
    int m_nPreset = 0;
};
