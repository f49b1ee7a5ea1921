// Configuration of an Overlay Mixer input pin: position, colour key and colour controls.
#pragma once

#include "amvideo.h"
#include "ddraw.h"

// Controls how one input pin's picture is placed and combined with the others: its rectangle,
// stacking order, blending, aspect ratio handling and colour key. The settings belong to the pin,
// so each stream is adjusted through its own interface pointer. Brightness and similar colour
// controls come with the second interface, which extends the first.
DEFINE_GUID(IID_IMixerPinConfig, 0x593CDDE1, 0x0759, 0x11D1, 0x9E, 0x69, 0x00, 0xC0, 0x4F, 0xD7, 0xC1, 0x5B);
DEFINE_GUID(IID_IMixerPinConfig2, 0xEBF47182, 0x8764, 0x11D1, 0x9E, 0x69, 0x00, 0xC0, 0x4F, 0xD7, 0xC1, 0x5B);

interface DECLSPEC_NOVTABLE IMixerPinConfig : public IUnknown {
    STDMETHOD(SetRelativePosition)(DWORD dwLeft, DWORD dwTop, DWORD dwRight, DWORD dwBottom) PURE;
    STDMETHOD(GetRelativePosition)(DWORD* pdwLeft, DWORD* pdwTop, DWORD* pdwRight, DWORD* pdwBottom) PURE;
    STDMETHOD(SetZOrder)(DWORD dwZOrder) PURE;
    STDMETHOD(GetZOrder)(DWORD* pdwZOrder) PURE;
    STDMETHOD(SetColorKey)(COLORKEY* pColorKey) PURE;
    STDMETHOD(GetColorKey)(COLORKEY* pColorKey, DWORD* pColor) PURE;
    STDMETHOD(SetBlendingParameter)(DWORD dwBlendingParameter) PURE;
    STDMETHOD(GetBlendingParameter)(DWORD* pdwBlendingParameter) PURE;
    STDMETHOD(SetAspectRatioMode)(AM_ASPECT_RATIO_MODE amAspectRatioMode) PURE;
    STDMETHOD(GetAspectRatioMode)(AM_ASPECT_RATIO_MODE* pamAspectRatioMode) PURE;
    STDMETHOD(SetStreamTransparent)(BOOL bStreamTransparent) PURE;
    STDMETHOD(GetStreamTransparent)(BOOL* pbStreamTransparent) PURE;
};
ZP_UUIDOF(IMixerPinConfig, IID_IMixerPinConfig);

// Its method table starts with the base interface's methods, so a pointer to it also serves as an
// IMixerPinConfig. Adding a method to the base would move the two declared here.
interface DECLSPEC_NOVTABLE IMixerPinConfig2 : public IMixerPinConfig {
    STDMETHOD(SetOverlaySurfaceColorControls)(LPDDCOLORCONTROL pColorControl) PURE;
    STDMETHOD(GetOverlaySurfaceColorControls)(LPDDCOLORCONTROL pColorControl) PURE;
};
ZP_UUIDOF(IMixerPinConfig2, IID_IMixerPinConfig2);
