// The graph's automation-style control interfaces: run state, events, position, audio and video.
// Integer arguments the system declares as `long` are 32 bits there, so they are LONG here.
#pragma once

#include "oaidl.h"
#include "strmif.h"

// Declares the interfaces through which an application drives a DirectShow filter graph. They are
// queried from the graph manager, which passes the calls on to the filters concerned:
// IMediaControl changes the run state, the event interfaces report what happens meanwhile, and the
// others set position, sound and picture. Each derives from IDispatch, directly or through
// IMediaEvent. The order of methods fixes their vtable slots, so reordering, inserting or removing
// one would send calls to the wrong function.
typedef LONG OAFilterState;
// Window and event handles travel as integers of pointer width; a 32-bit LONG would cut them on
// 64-bit systems.
typedef LONG_PTR OAHWND;
typedef LONG_PTR OAEVENT;
// Automation's true has all bits set, so test a returned flag against OAFALSE and not against 1.
#define OATRUE (-1)
#define OAFALSE (0)

// These ids differ only in the last byte of the first field, B1 to B6 and then C0, so a slip here
// asks for another interface.
DEFINE_GUID(IID_IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaPosition, 0x56A868B2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IBasicAudio, 0x56A868B3, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IVideoWindow, 0x56A868B4, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IBasicVideo, 0x56A868B5, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaEventEx, 0x56A868C0, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);

// State changes can finish after the call returns: Run, Pause and Stop may report S_FALSE, and
// GetState then waits up to msTimeout milliseconds for the change to end. StopWhenReady first lets
// the graph pause, so the frame at a new position is shown before it stops.
interface DECLSPEC_NOVTABLE IMediaControl : public IDispatch {
    STDMETHOD(Run)() PURE;
    STDMETHOD(Pause)() PURE;
    STDMETHOD(Stop)() PURE;
    STDMETHOD(GetState)(LONG msTimeout, OAFilterState* pfs) PURE;
    STDMETHOD(RenderFile)(BSTR strFilename) PURE;
    STDMETHOD(AddSourceFilter)(BSTR strFilename, IDispatch** ppUnk) PURE;
    STDMETHOD(get_FilterCollection)(IDispatch** ppUnk) PURE;
    STDMETHOD(get_RegFilterCollection)(IDispatch** ppUnk) PURE;
    STDMETHOD(StopWhenReady)() PURE;
};
ZP_UUIDOF(IMediaControl, IID_IMediaControl);

// Events wait in a queue that GetEvent empties one at a time. The two parameters may hold strings
// or interface references depending on the event code, so each successful GetEvent needs a
// FreeEventParams with the same three values. The handle from GetEventHandle belongs to the graph
// and must not be closed by the caller.
interface DECLSPEC_NOVTABLE IMediaEvent : public IDispatch {
    STDMETHOD(GetEventHandle)(OAEVENT* hEvent) PURE;
    STDMETHOD(GetEvent)(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) PURE;
    STDMETHOD(WaitForCompletion)(LONG msTimeout, LONG* pEvCode) PURE;
    STDMETHOD(CancelDefaultHandling)(LONG lEvCode) PURE;
    STDMETHOD(RestoreDefaultHandling)(LONG lEvCode) PURE;
    STDMETHOD(FreeEventParams)(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) PURE;
};
ZP_UUIDOF(IMediaEvent, IID_IMediaEvent);

// Passed to SetNotifyFlags to turn event notification off; zero turns it on again.
#define AM_MEDIAEVENT_NONOTIFY 0x01

// Has the graph post lMsg to a window when events arrive, with lInstanceData as its lParam. The
// message carries no event, so the handler calls GetEvent until it fails. Pass a null window
// before the window or the graph goes away.
interface DECLSPEC_NOVTABLE IMediaEventEx : public IMediaEvent {
    STDMETHOD(SetNotifyWindow)(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) PURE;
    STDMETHOD(SetNotifyFlags)(LONG lNoNotifyFlags) PURE;
    STDMETHOD(GetNotifyFlags)(LONG* lplNoNotifyFlags) PURE;
};
ZP_UUIDOF(IMediaEventEx, IID_IMediaEventEx);

// Times are REFTIME, a double in seconds, so 1.5 is one and a half seconds, unlike the
// 100-nanosecond units of REFERENCE_TIME. A rate of 1.0 is normal speed.
interface DECLSPEC_NOVTABLE IMediaPosition : public IDispatch {
    STDMETHOD(get_Duration)(REFTIME* plength) PURE;
    STDMETHOD(put_CurrentPosition)(REFTIME llTime) PURE;
    STDMETHOD(get_CurrentPosition)(REFTIME* pllTime) PURE;
    STDMETHOD(get_StopTime)(REFTIME* pllTime) PURE;
    STDMETHOD(put_StopTime)(REFTIME llTime) PURE;
    STDMETHOD(get_PrerollTime)(REFTIME* pllTime) PURE;
    STDMETHOD(put_PrerollTime)(REFTIME llTime) PURE;
    STDMETHOD(put_Rate)(double dRate) PURE;
    STDMETHOD(get_Rate)(double* pdRate) PURE;
    STDMETHOD(CanSeekForward)(LONG* pCanSeekForward) PURE;
    STDMETHOD(CanSeekBackward)(LONG* pCanSeekBackward) PURE;
};
ZP_UUIDOF(IMediaPosition, IID_IMediaPosition);

// Volume runs from -10000, silence, to 0, full, in hundredths of a decibel: -600 lowers the sound
// by 6 dB. Balance runs from -10000 to 10000, and 0 is the centre.
interface DECLSPEC_NOVTABLE IBasicAudio : public IDispatch {
    STDMETHOD(put_Volume)(LONG lVolume) PURE;
    STDMETHOD(get_Volume)(LONG* plVolume) PURE;
    STDMETHOD(put_Balance)(LONG lBalance) PURE;
    STDMETHOD(get_Balance)(LONG* plBalance) PURE;
};
ZP_UUIDOF(IBasicAudio, IID_IBasicAudio);

// Controls the renderer's window. To embed it, set the owner, give it a child style and then place
// it in the owner's client coordinates. Before the graph is released, hide the window and set the
// owner back to null, or messages may still go to the former owner. put_MessageDrain names a
// window that receives the mouse and keyboard messages.
interface DECLSPEC_NOVTABLE IVideoWindow : public IDispatch {
    STDMETHOD(put_Caption)(BSTR strCaption) PURE;
    STDMETHOD(get_Caption)(BSTR* strCaption) PURE;
    STDMETHOD(put_WindowStyle)(LONG WindowStyle) PURE;
    STDMETHOD(get_WindowStyle)(LONG* WindowStyle) PURE;
    STDMETHOD(put_WindowStyleEx)(LONG WindowStyleEx) PURE;
    STDMETHOD(get_WindowStyleEx)(LONG* WindowStyleEx) PURE;
    STDMETHOD(put_AutoShow)(LONG AutoShow) PURE;
    STDMETHOD(get_AutoShow)(LONG* AutoShow) PURE;
    STDMETHOD(put_WindowState)(LONG WindowState) PURE;
    STDMETHOD(get_WindowState)(LONG* WindowState) PURE;
    STDMETHOD(put_BackgroundPalette)(LONG BackgroundPalette) PURE;
    STDMETHOD(get_BackgroundPalette)(LONG* pBackgroundPalette) PURE;
    STDMETHOD(put_Visible)(LONG Visible) PURE;
    STDMETHOD(get_Visible)(LONG* pVisible) PURE;
    STDMETHOD(put_Left)(LONG Left) PURE;
    STDMETHOD(get_Left)(LONG* pLeft) PURE;
    STDMETHOD(put_Width)(LONG Width) PURE;
    STDMETHOD(get_Width)(LONG* pWidth) PURE;
    STDMETHOD(put_Top)(LONG Top) PURE;
    STDMETHOD(get_Top)(LONG* pTop) PURE;
    STDMETHOD(put_Height)(LONG Height) PURE;
    STDMETHOD(get_Height)(LONG* pHeight) PURE;
    STDMETHOD(put_Owner)(OAHWND Owner) PURE;
    STDMETHOD(get_Owner)(OAHWND* Owner) PURE;
    STDMETHOD(put_MessageDrain)(OAHWND Drain) PURE;
    STDMETHOD(get_MessageDrain)(OAHWND* Drain) PURE;
    STDMETHOD(get_BorderColor)(LONG* Color) PURE;
    STDMETHOD(put_BorderColor)(LONG Color) PURE;
    STDMETHOD(get_FullScreenMode)(LONG* FullScreenMode) PURE;
    STDMETHOD(put_FullScreenMode)(LONG FullScreenMode) PURE;
    STDMETHOD(SetWindowForeground)(LONG Focus) PURE;
    STDMETHOD(NotifyOwnerMessage)(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) PURE;
    STDMETHOD(SetWindowPosition)(LONG Left, LONG Top, LONG Width, LONG Height) PURE;
    STDMETHOD(GetWindowPosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) PURE;
    STDMETHOD(GetMinIdealImageSize)(LONG* pWidth, LONG* pHeight) PURE;
    STDMETHOD(GetMaxIdealImageSize)(LONG* pWidth, LONG* pHeight) PURE;
    STDMETHOD(GetRestorePosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) PURE;
    STDMETHOD(HideCursor)(LONG HideCursor) PURE;
    STDMETHOD(IsCursorHidden)(LONG* CursorHidden) PURE;
};
ZP_UUIDOF(IVideoWindow, IID_IVideoWindow);

// The source rectangle picks a part of the video in video pixels, and the destination rectangle
// says where in the window it is drawn; different sizes stretch the picture. GetCurrentImage is
// called twice, first with a null image to learn the buffer size. The two IsUsingDefault methods
// answer with S_OK or S_FALSE, so SUCCEEDED cannot tell them apart.
interface DECLSPEC_NOVTABLE IBasicVideo : public IDispatch {
    STDMETHOD(get_AvgTimePerFrame)(REFTIME* pAvgTimePerFrame) PURE;
    STDMETHOD(get_BitRate)(LONG* pBitRate) PURE;
    STDMETHOD(get_BitErrorRate)(LONG* pBitErrorRate) PURE;
    STDMETHOD(get_VideoWidth)(LONG* pVideoWidth) PURE;
    STDMETHOD(get_VideoHeight)(LONG* pVideoHeight) PURE;
    STDMETHOD(put_SourceLeft)(LONG SourceLeft) PURE;
    STDMETHOD(get_SourceLeft)(LONG* pSourceLeft) PURE;
    STDMETHOD(put_SourceWidth)(LONG SourceWidth) PURE;
    STDMETHOD(get_SourceWidth)(LONG* pSourceWidth) PURE;
    STDMETHOD(put_SourceTop)(LONG SourceTop) PURE;
    STDMETHOD(get_SourceTop)(LONG* pSourceTop) PURE;
    STDMETHOD(put_SourceHeight)(LONG SourceHeight) PURE;
    STDMETHOD(get_SourceHeight)(LONG* pSourceHeight) PURE;
    STDMETHOD(put_DestinationLeft)(LONG DestinationLeft) PURE;
    STDMETHOD(get_DestinationLeft)(LONG* pDestinationLeft) PURE;
    STDMETHOD(put_DestinationWidth)(LONG DestinationWidth) PURE;
    STDMETHOD(get_DestinationWidth)(LONG* pDestinationWidth) PURE;
    STDMETHOD(put_DestinationTop)(LONG DestinationTop) PURE;
    STDMETHOD(get_DestinationTop)(LONG* pDestinationTop) PURE;
    STDMETHOD(put_DestinationHeight)(LONG DestinationHeight) PURE;
    STDMETHOD(get_DestinationHeight)(LONG* pDestinationHeight) PURE;
    STDMETHOD(SetSourcePosition)(LONG Left, LONG Top, LONG Width, LONG Height) PURE;
    STDMETHOD(GetSourcePosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) PURE;
    STDMETHOD(SetDefaultSourcePosition)() PURE;
    STDMETHOD(SetDestinationPosition)(LONG Left, LONG Top, LONG Width, LONG Height) PURE;
    STDMETHOD(GetDestinationPosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) PURE;
    STDMETHOD(SetDefaultDestinationPosition)() PURE;
    STDMETHOD(GetVideoSize)(LONG* pWidth, LONG* pHeight) PURE;
    STDMETHOD(GetVideoPaletteEntries)(LONG StartIndex, LONG Entries, LONG* pRetrieved, LONG* pPalette) PURE;
    STDMETHOD(GetCurrentImage)(LONG* pBufferSize, LONG* pDIBImage) PURE;
    STDMETHOD(IsUsingDefaultSource)() PURE;
    STDMETHOD(IsUsingDefaultDestination)() PURE;
};
ZP_UUIDOF(IBasicVideo, IID_IBasicVideo);
