// Subtitles and video effects: showing or hiding the subtitle filter's text, handing it a source
// and a style (putting it into the chain first when needed), and the renderers' colour controls.
#include <algorithm>
#include <limits>
#include <cstring>

#include "MPPlayWnd.h"

int CMPPlayWnd::SetEnableSubtitle(BOOL bShow) {
    m_bShowSubtitle = bShow ? TRUE : FALSE;
    if (!m_pSubTitleFilter) return 0;
    CComPtr<ISubTitleCtrl> pCtrl;
    if (SUCCEEDED(m_pSubTitleFilter->QueryInterface(IID_ISubTitleCtrl, reinterpret_cast<void**>(&pCtrl))) && pCtrl)
        pCtrl->ShowSubtitle(m_bShowSubtitle);
    return 1;
}

// The filter put in at open shows the subtitle file that the search found under its real name,
// and starts shown or hidden as the player's switch says, whatever was set before the open.
void CMPPlayWnd::HandSubtitleToFilter() {
    if (!m_pSubTitleFilter) return;
    CComPtr<ISubTitleCtrl> pCtrl;
    if (FAILED(m_pSubTitleFilter->QueryInterface(IID_ISubTitleCtrl, reinterpret_cast<void**>(&pCtrl))) || !pCtrl)
        return;
    if (!m_strSubtitleFile.IsEmpty()) pCtrl->SetSubtitleFile(m_strSubtitleFile);
    pCtrl->ShowSubtitle(m_bShowSubtitle);
}

int CMPPlayWnd::SetSubtitleFont(zorbel_subtitle_style* pStyle) {
    double dRate = 1.0;
    bool bWasPaused = false, bWasRunning = false, bRebuilt = false;
    LONGLONG llPos = 0;
    if (m_FilterState == 1) {
        if (m_pSeeking) m_pSeeking->GetCurrentPosition(&llPos);
        bWasPaused = true;
    }
    if (m_pSeeking && FAILED(m_pSeeking->GetRate(&dRate))) dRate = 1.0;

    bool bApply = pStyle != nullptr;
    if (!m_pSubTitleFilter && pStyle) {
        if (m_FilterState == 2) bWasRunning = true;
        if (m_pMediaControl) m_pMediaControl->Stop();
        if (!pStyle->strSource.IsEmpty()) m_bSmi = TRUE;
        if (m_bUseVMR9)
            BuildVideoChainVMR9(0);
        else
            BuildVideoChain(0);
        bRebuilt = true;
        if (!m_pSubTitleFilter) bApply = false;
    }

    HRESULT hrResult = 0;
    if (bApply && m_pSubTitleFilter) {
        CComPtr<ISubTitleCtrl> pCtrl;
        HRESULT hr = m_pSubTitleFilter->QueryInterface(IID_ISubTitleCtrl, reinterpret_cast<void**>(&pCtrl));
        if (FAILED(hr) || !pCtrl)
            hrResult = FAILED(hr) ? hr : E_NOINTERFACE;
        else
            ApplySubtitleStyle(pCtrl, *pStyle);
    }

    // Whatever happened above, the player goes on as it was: placed, paused where it was or
    // running, at its rate.
    if (bRebuilt) CPlayWnd::SetVideoPosition();
    if (bWasPaused) {
        if (m_pMediaControl) m_pMediaControl->Pause();
        SetCurrentPos(llPos);
    }
    if (bWasRunning) Play();
    if (dRate != 1.0 && m_pSeeking) m_pSeeking->SetRate(dRate);
    return hrResult;
}

// Hands the filter the source, its first entry and the text style; hidden subtitles stay hidden.
void CMPPlayWnd::ApplySubtitleStyle(ISubTitleCtrl* pCtrl, const zorbel_subtitle_style& style) {
    SUBTITLE_ENTRY_LIST list{};
    HRESULT hr = pCtrl->LoadSubtitle(style.strSource, &list);
    if (FAILED(hr)) {
        pCtrl->SetSubtitleFile(style.strSource);
        list.count = 0;
    }
    if (list.count > 10) list.count = 10;
    if (list.count < 0) list.count = 0;
    if (list.count >= 1) pCtrl->SelectEntry(0);

    SUBTITLE_STYLE_RECORD record;
    std::memset(&record, 0, sizeof record);
    FaceNameToAnsi(style.strFace, record.szFace, 99);
    record.nParam1 = style.nParam1;
    record.nParam2 = style.nParam2;
    std::memcpy(record.abyParam, style.abyParam, 3);
    record.nParam3 = style.nParam3;
    record.nParam4 = style.nParam4;
    pCtrl->SetStyle(&record);

    for (int i = 0; i < list.count; ++i) {
        CoTaskMemFree(list.pszClass[i]);
        CoTaskMemFree(list.pszName[i]);
        CoTaskMemFree(list.pszLanguage[i]);
    }
    if (!m_bShowSubtitle) pCtrl->ShowSubtitle(FALSE);
}

// The subtitle filter's class interface; null without a filter, when the filter has none, or once
// the medium was cleaned up (the filter left in the member belongs to no graph then).
CComPtr<ISubTitleClasses> CMPPlayWnd::SubtitleClasses() {
    CComPtr<ISubTitleClasses> pClasses;
    if (m_pGraph && m_pSubTitleFilter &&
        FAILED(m_pSubTitleFilter->QueryInterface(IID_ISubTitleClasses, reinterpret_cast<void**>(&pClasses))))
        pClasses = nullptr;
    return pClasses;
}

int CMPPlayWnd::GetSubtitleClassCount() {
    CComPtr<ISubTitleClasses> pClasses = SubtitleClasses();
    int nCount = 0;
    if (!pClasses || FAILED(pClasses->GetClassCount(&nCount)) || nCount < 0) return 0;
    return nCount;
}

BOOL CMPPlayWnd::GetSubtitleClassInfo(int nIndex, CString& strName, CString& strLang) {
    CComPtr<ISubTitleClasses> pClasses = SubtitleClasses();
    LPWSTR pszName = nullptr, pszLang = nullptr;
    if (!pClasses || FAILED(pClasses->GetClassEntry(nIndex, &pszName, &pszLang))) return FALSE;
    strName = pszName ? pszName : u"";
    strLang = pszLang ? pszLang : u"";
    CoTaskMemFree(pszName);
    CoTaskMemFree(pszLang);
    return TRUE;
}

int CMPPlayWnd::GetSubtitleClass() {
    CComPtr<ISubTitleClasses> pClasses = SubtitleClasses();
    int nIndex = -1;
    if (!pClasses || FAILED(pClasses->GetShownClass(&nIndex))) return -1;
    return nIndex;
}

HRESULT CMPPlayWnd::SetSubtitleClass(int nIndex) {
    CComPtr<ISubTitleClasses> pClasses = SubtitleClasses();
    if (!pClasses) return E_NOINTERFACE;
    return pClasses->ShowClass(nIndex);
}

// The face name in the ANSI code page, cut after the last whole character that fits in nMaxBytes
// bytes (never inside a multi-byte character or a surrogate pair) and always zero-terminated:
// pszOut holds nMaxBytes + 1 bytes.
void CMPPlayWnd::FaceNameToAnsi(LPCWSTR pszFace, char* pszOut, int nMaxBytes) {
    pszOut[0] = 0;
    if (!pszFace || nMaxBytes <= 0) return;
    int nUnits = 0, nBytes = 0;
    for (const WCHAR* p = pszFace; *p;) {
        const int nCharUnits = (p[0] >= 0xD800 && p[0] <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ? 2 : 1;
        const int nCharBytes = WideCharToMultiByte(CP_ACP, 0, p, nCharUnits, nullptr, 0, nullptr, nullptr);
        if (nCharBytes <= 0 || nBytes + nCharBytes > nMaxBytes) break;
        nBytes += nCharBytes;
        nUnits += nCharUnits;
        p += nCharUnits;
    }
    if (nUnits == 0) return;
    const int nWritten = WideCharToMultiByte(CP_ACP, 0, pszFace, nUnits, pszOut, nMaxBytes, nullptr, nullptr);
    pszOut[nWritten > 0 && nWritten <= nMaxBytes ? nWritten : 0] = 0;
}

namespace {

// value * factor + offset without overflow: the host's values are any int, and the colour
// controls take them to their own range anyway.
LONG ScaledControl(int nValue, int nFactor, int nOffset) {
    const long long v = static_cast<long long>(nValue) * nFactor + nOffset;
    return static_cast<LONG>(std::clamp<long long>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

}  // namespace

int CMPPlayWnd::SetVideoEffect(int nBrightness, int nContrast, int nSaturation) {
    if (m_pMixerPinConfig) {
        int nSat = nSaturation > 0 ? nSaturation / 10 : nSaturation;
        DDCOLORCONTROL cc{};
        cc.dwSize = sizeof(DDCOLORCONTROL);
        cc.dwFlags = 0x6F;
        m_pMixerPinConfig->GetOverlaySurfaceColorControls(&cc);
        cc.lBrightness = ScaledControl(nBrightness, 5, 750);
        cc.lContrast = ScaledControl(nContrast, 10, 10000);
        cc.lHue = 0;
        cc.lSaturation = ScaledControl(nSat, 10, 10000);
        cc.lSharpness = 5;
        cc.lGamma = 1;
        cc.lColorEnable = 1;
        m_pMixerPinConfig->SetOverlaySurfaceColorControls(&cc);
    }
    if (m_pVMRMixerControl) {
        m_pVMRMixerControl->SetZOrder(0, 0);
        VMR9ProcAmpControl pa{};
        pa.dwSize = sizeof(VMR9ProcAmpControl);
        pa.dwFlags = 0x0B;
        pa.Brightness = static_cast<float>(nBrightness) * 0.1f;
        pa.Contrast = static_cast<float>(static_cast<long long>(nContrast) + 1000) * 0.001f;
        pa.Hue = 0.0f;
        pa.Saturation = static_cast<float>(static_cast<long long>(nSaturation) + 1000) * 0.001f;
        m_pVMRMixerControl->SetProcAmpControl(0, &pa);
    }
    return 0;
}
