// The Video Mixing Renderer 9's configuration and mixer interfaces.
#pragma once

#include "strmif.h"

// The modes are single bits, and the mask is their union: 1 | 2 | 4 = 7. IVMRFilterConfig9 passes
// the mode as a plain DWORD, to which these enumerators convert implicitly.
typedef enum _VMR9Mode {
    VMR9Mode_Windowed = 0x1,
    VMR9Mode_Windowless = 0x2,
    VMR9Mode_Renderless = 0x4,
    VMR9Mode_Mask = 0x7,
} VMR9Mode;

typedef enum _VMR9RenderPrefs {
    RenderPrefs9_DoNotRenderBorder = 0x1,
    RenderPrefs9_Mask = 0x1,
} VMR9RenderPrefs;

typedef enum _VMR9ProcAmpControlFlags {
    ProcAmpControl9_Brightness = 0x1,
    ProcAmpControl9_Contrast = 0x2,
    ProcAmpControl9_Hue = 0x4,
    ProcAmpControl9_Saturation = 0x8,
    ProcAmpControl9_Mask = 0xF,
} VMR9ProcAmpControlFlags;

// The caller sets dwSize to the size of the structure before passing it. dwFlags combines
// ProcAmpControl9_ bits that say which of the four floats count, so one setting can change while
// the others are left alone.
typedef struct _VMR9ProcAmpControl {
    DWORD dwSize;
    DWORD dwFlags;
    float Brightness;
    float Contrast;
    float Hue;
    float Saturation;
} VMR9ProcAmpControl;
// Two DWORDs and four floats make 6 * 4 = 24 bytes. The check stops the build if DWORD is ever
// wider than 32 bits.
static_assert(sizeof(VMR9ProcAmpControl) == 24, "VMR9ProcAmpControl is 24 bytes");

// Describes one property per call: dwProperty names a single ProcAmpControl9_ bit, and the floats
// give its limits, default and step.
typedef struct _VMR9ProcAmpControlRange {
    DWORD dwSize;
    VMR9ProcAmpControlFlags dwProperty;
    float MinValue;
    float MaxValue;
    float DefaultValue;
    float StepSize;
} VMR9ProcAmpControlRange;

// Edges are fractions of the output area rather than pixels, so {0, 0, 1, 1} covers all of it and
// {0.5, 0, 1, 1} its right half.
typedef struct _VMR9NormalizedRect {
    float left;
    float top;
    float right;
    float bottom;
} VMR9NormalizedRect;

// A forward declaration is enough, since the type is used here just as a pointer parameter.
interface IVMRImageCompositor9;

DEFINE_GUID(IID_IVMRFilterConfig9, 0x5A804648, 0x4F66, 0x4867, 0x9C, 0x43, 0x4F, 0x5C, 0x82, 0x2C, 0xF1, 0xB8);
DEFINE_GUID(IID_IVMRMixerControl9, 0x1A777EAA, 0x47C8, 0x4930, 0xB2, 0xC9, 0x8F, 0xEE, 0x1C, 0x1B, 0x0F, 0x3B);

// The order of the methods is the binary contract: after the three IUnknown slots,
// SetImageCompositor is slot 3 and GetRenderingMode slot 9.
interface DECLSPEC_NOVTABLE IVMRFilterConfig9 : public IUnknown {
    STDMETHOD(SetImageCompositor)(IVMRImageCompositor9* lpVMRImgCompositor) PURE;
    STDMETHOD(SetNumberOfStreams)(DWORD dwMaxStreams) PURE;
    STDMETHOD(GetNumberOfStreams)(DWORD* pdwMaxStreams) PURE;
    STDMETHOD(SetRenderingPrefs)(DWORD dwRenderFlags) PURE;
    STDMETHOD(GetRenderingPrefs)(DWORD* pdwRenderFlags) PURE;
    STDMETHOD(SetRenderingMode)(DWORD Mode) PURE;
    STDMETHOD(GetRenderingMode)(DWORD* pMode) PURE;
};
ZP_UUIDOF(IVMRFilterConfig9, IID_IVMRFilterConfig9);

// Methods that take dwStreamID act on one input stream. The background colour and the mixing
// preferences have no stream argument and apply to the mixer as a whole.
interface DECLSPEC_NOVTABLE IVMRMixerControl9 : public IUnknown {
    STDMETHOD(SetAlpha)(DWORD dwStreamID, float Alpha) PURE;
    STDMETHOD(GetAlpha)(DWORD dwStreamID, float* pAlpha) PURE;
    STDMETHOD(SetZOrder)(DWORD dwStreamID, DWORD dwZ) PURE;
    STDMETHOD(GetZOrder)(DWORD dwStreamID, DWORD* pZ) PURE;
    STDMETHOD(SetOutputRect)(DWORD dwStreamID, const VMR9NormalizedRect* pRect) PURE;
    STDMETHOD(GetOutputRect)(DWORD dwStreamID, VMR9NormalizedRect* pRect) PURE;
    STDMETHOD(SetBackgroundClr)(COLORREF ClrBkg) PURE;
    STDMETHOD(GetBackgroundClr)(COLORREF* lpClrBkg) PURE;
    STDMETHOD(SetMixingPrefs)(DWORD dwMixerPrefs) PURE;
    STDMETHOD(GetMixingPrefs)(DWORD* pdwMixerPrefs) PURE;
    STDMETHOD(SetProcAmpControl)(DWORD dwStreamID, VMR9ProcAmpControl* lpClrControl) PURE;
    STDMETHOD(GetProcAmpControl)(DWORD dwStreamID, VMR9ProcAmpControl* lpClrControl) PURE;
    STDMETHOD(GetProcAmpControlRange)(DWORD dwStreamID, VMR9ProcAmpControlRange* lpClrControl) PURE;
};
ZP_UUIDOF(IVMRMixerControl9, IID_IVMRMixerControl9);
