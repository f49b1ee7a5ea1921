// The control interface of a third-party subtitle filter that a graph may pull in for a video
// with subtitles. The player only hides that filter's subtitles, so only the method order up to
// put_HideSubtitles matters here.
#pragma once

#include <unknwn.h>

DEFINE_GUID(IID_IDirectVobSub, 0xEBE1FB08, 0x3957, 0x47CA, 0xAF, 0x13, 0x58, 0x27, 0xE5, 0x44, 0x2E, 0x56);

interface DECLSPEC_NOVTABLE IDirectVobSub : public IUnknown {
    STDMETHOD(get_FileName)(WCHAR* fn) PURE;
    STDMETHOD(put_FileName)(WCHAR* fn) PURE;
    STDMETHOD(get_LanguageCount)(int* nLangs) PURE;
    STDMETHOD(get_LanguageName)(int iLanguage, WCHAR** ppName) PURE;
    STDMETHOD(get_SelectedLanguage)(int* iSelected) PURE;
    STDMETHOD(put_SelectedLanguage)(int iSelected) PURE;
    STDMETHOD(get_HideSubtitles)(bool* fHideSubtitles) PURE;
    STDMETHOD(put_HideSubtitles)(bool fHideSubtitles) PURE;
};
ZP_UUIDOF(IDirectVobSub, IID_IDirectVobSub);
