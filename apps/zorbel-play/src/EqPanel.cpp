// The equaliser panel.
#include "EqPanel.h"

#include "Options.h"
#include "Text.h"

namespace {

// A centre of 1000 Hz or more is shown in thousands, with a decimal only below 10000 and when it
// is not a whole thousand: 2500 gives "2.5k", 16000 gives "16k", 500 gives "500".
CString CentreLabel(float hz) {
    CString s;
    if (hz >= 1000.0f)
        s.Format(hz >= 10000.0f || static_cast<int>(hz) % 1000 == 0 ? u"%.0fk" : u"%.1fk", static_cast<double>(hz) / 1000.0);
    else
        s.Format(u"%.0f", static_cast<double>(hz));
    return s;
}

}  // namespace

BOOL CEqPanel::Create(CWnd* pParent, UINT nID, CZorbelPlayWnd* pPlayer) {
    m_pPlayer = pPlayer;
    float freq[10], gain[10];
    EqPreset("flat", freq, gain);
    for (int i = 0; i < 10; ++i) {
        // The slider added for band i is read back as Value(i), so sliders must be added in band
        // order.
        m_fCentre[i] = freq[i];
        Slider s;
        s.strLabel = CentreLabel(freq[i]);
        s.nMin = -30;  // -15 dB, the bands' lowest gain
        s.nMax = 30;
        s.nStep = 1;
        s.nPage = 6;
        AddSlider(s);
    }
    const auto& names = EqPresetNames();
    for (size_t i = 0; i < names.size(); ++i) AddButton(kFirstPreset + static_cast<UINT>(i), Wide(names[i]));
    AddButton(kResetButton, u"Reset");
    m_strName = u"flat";
    return CSliderPanel::Create(pParent, nID, u"Equaliser", true);
}

void CEqPanel::ShowBands(const float freq[10], const float gain[10], const CString& strName) {
    for (int i = 0; i < 10; ++i) {
        m_fCentre[i] = freq[i];
        // The cast truncates towards zero, so half a step is added away from zero first: 2.6
        // becomes 3 and -2.6 becomes -3.
        SetValue(i, static_cast<int>(gain[i] >= 0 ? gain[i] + 0.5f : gain[i] - 0.5f));
    }
    m_strName = strName;
    // Bands may be set before the window is created, when there is nothing to repaint.
    if (m_hWnd) Invalidate(FALSE);
}

void CEqPanel::SelectPreset(int nIndex) {
    const auto& names = EqPresetNames();
    if (names.empty()) return;
    const int n = static_cast<int>(names.size());
    // Wraps in both directions, since % keeps the sign of a negative index: with 5 presets, -1
    // gives 4 and 5 gives 0.
    m_nPreset = ((nIndex % n) + n) % n;
    float freq[10], gain[10];
    if (!EqPreset(names[static_cast<size_t>(m_nPreset)], freq, gain)) return;
    ShowBands(freq, gain, Wide(names[static_cast<size_t>(m_nPreset)]));
    Apply();
}

// Sends all ten bands together, each gain paired with the centre last stored by Create or
// ShowBands; without a player it does nothing.
void CEqPanel::Apply() {
    if (!m_pPlayer) return;
    float freq[10], gain[10];
    for (int i = 0; i < 10; ++i) {
        freq[i] = m_fCentre[i];
        gain[i] = GainEntry(i);
    }
    m_pPlayer->SetEQParam(freq, gain, 10);
}

void CEqPanel::OnValuesChanged() {
    m_strName = u"custom";
    Apply();
    if (m_hWnd) Invalidate(FALSE);
}

void CEqPanel::OnButton(UINT nID) {
    if (nID >= kFirstPreset && nID < kFirstPreset + EqPresetNames().size()) {
        SelectPreset(static_cast<int>(nID - kFirstPreset));
        return;
    }
    CSliderPanel::OnButton(nID);
    // The name is set after the base class has handled the reset, so a "custom" left by
    // OnValuesChanged does not stay. Index 0 makes the next P select preset 1.
    if (nID == kResetButton) {
        m_strName = u"flat";
        m_nPreset = 0;
        Invalidate(FALSE);
    }
}

CString CEqPanel::ValueText(int nIndex) const {
    CString s;
    // Slider steps are half decibels, so 7 is shown as "+3.5".
    s.Format(u"%+.1f", static_cast<double>(GainEntry(nIndex)) * 0.5);
    return s;
}

CString CEqPanel::Subtitle() const {
    // The library equalises sound files only: over a video the settings wait for the next one.
    if (m_pPlayer && m_pPlayer->m_nMediaType == 3)
        return u"preset: " + m_strName + u"   (for sound files, not a video)";
    return u"preset: " + m_strName + u"   (dB above, Hz below)";
}

bool CEqPanel::HandleKey(UINT nKey) {
    if (nKey == 'P') {
        SelectPreset(m_nPreset + 1);
        return true;
    }
    if (nKey == VK_HOME) {
        OnButton(kResetButton);
        return true;
    }
    return CSliderPanel::HandleKey(nKey);
}
