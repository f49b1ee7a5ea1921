// A video renderer with its own window: the window lives on a thread of its own that pumps its
// messages; put_Owner makes it a child of the owner window. Each frame is kept, converted and
// scaled with swscale straight into the window's area of its top-level surface, and painted
// again when the window is painted. IVideoWindow and IBasicVideo work on that window.
#pragma once

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "amvideo.h"
#include "renderers/ThreadedScaler.h"
#include "renderers/VideoFormat.h"
#include "base/NoTypeInfo.h"
#include "zp/dshow/RendererBase.h"

struct SwsContext;

namespace zp::dshow {

class VideoWindowRenderer : public RendererBase,
                            public NoTypeInfo<IVideoWindow>,
                            public NoTypeInfo<IBasicVideo>,
                            public IQualProp {
public:
    VideoWindowRenderer(REFCLSID clsid, std::u16string caption);
    ~VideoWindowRenderer() override;

    // Starts the window thread and creates the window; a renderer without a window is useless.
    HRESULT CreateVideoWindow();
    // Destroys the window and joins its thread. The most derived renderer calls it first in its
    // destructor: the window thread's repaint calls the renderer's hooks, which must not run while
    // the renderer is half destroyed.
    void EndWindowThread();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return BaseFilter::QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return BaseFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return BaseFilter::Release(); }


    // IVideoWindow
    STDMETHODIMP put_Caption(BSTR strCaption) override;
    STDMETHODIMP get_Caption(BSTR* strCaption) override;
    STDMETHODIMP put_WindowStyle(LONG WindowStyle) override;
    STDMETHODIMP get_WindowStyle(LONG* WindowStyle) override;
    STDMETHODIMP put_WindowStyleEx(LONG WindowStyleEx) override;
    STDMETHODIMP get_WindowStyleEx(LONG* WindowStyleEx) override;
    STDMETHODIMP put_AutoShow(LONG AutoShow) override;
    STDMETHODIMP get_AutoShow(LONG* AutoShow) override;
    STDMETHODIMP put_WindowState(LONG WindowState) override;
    STDMETHODIMP get_WindowState(LONG* WindowState) override;
    STDMETHODIMP put_BackgroundPalette(LONG BackgroundPalette) override;
    STDMETHODIMP get_BackgroundPalette(LONG* pBackgroundPalette) override;
    STDMETHODIMP put_Visible(LONG Visible) override;
    STDMETHODIMP get_Visible(LONG* pVisible) override;
    STDMETHODIMP put_Left(LONG Left) override;
    STDMETHODIMP get_Left(LONG* pLeft) override;
    STDMETHODIMP put_Width(LONG Width) override;
    STDMETHODIMP get_Width(LONG* pWidth) override;
    STDMETHODIMP put_Top(LONG Top) override;
    STDMETHODIMP get_Top(LONG* pTop) override;
    STDMETHODIMP put_Height(LONG Height) override;
    STDMETHODIMP get_Height(LONG* pHeight) override;
    STDMETHODIMP put_Owner(OAHWND Owner) override;
    STDMETHODIMP get_Owner(OAHWND* Owner) override;
    STDMETHODIMP put_MessageDrain(OAHWND Drain) override;
    STDMETHODIMP get_MessageDrain(OAHWND* Drain) override;
    STDMETHODIMP get_BorderColor(LONG* Color) override;
    STDMETHODIMP put_BorderColor(LONG Color) override;
    STDMETHODIMP get_FullScreenMode(LONG* FullScreenMode) override;
    STDMETHODIMP put_FullScreenMode(LONG FullScreenMode) override;
    STDMETHODIMP SetWindowForeground(LONG Focus) override;
    STDMETHODIMP NotifyOwnerMessage(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) override;
    STDMETHODIMP SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
    STDMETHODIMP GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
    STDMETHODIMP GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) override;
    STDMETHODIMP GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) override;
    STDMETHODIMP GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
    STDMETHODIMP HideCursor(LONG HideCursor) override;
    STDMETHODIMP IsCursorHidden(LONG* CursorHidden) override;

    // IBasicVideo
    STDMETHODIMP get_AvgTimePerFrame(REFTIME* pAvgTimePerFrame) override;
    STDMETHODIMP get_BitRate(LONG* pBitRate) override;
    STDMETHODIMP get_BitErrorRate(LONG* pBitErrorRate) override;
    STDMETHODIMP get_VideoWidth(LONG* pVideoWidth) override;
    STDMETHODIMP get_VideoHeight(LONG* pVideoHeight) override;
    STDMETHODIMP put_SourceLeft(LONG SourceLeft) override;
    STDMETHODIMP get_SourceLeft(LONG* pSourceLeft) override;
    STDMETHODIMP put_SourceWidth(LONG SourceWidth) override;
    STDMETHODIMP get_SourceWidth(LONG* pSourceWidth) override;
    STDMETHODIMP put_SourceTop(LONG SourceTop) override;
    STDMETHODIMP get_SourceTop(LONG* pSourceTop) override;
    STDMETHODIMP put_SourceHeight(LONG SourceHeight) override;
    STDMETHODIMP get_SourceHeight(LONG* pSourceHeight) override;
    STDMETHODIMP put_DestinationLeft(LONG DestinationLeft) override;
    STDMETHODIMP get_DestinationLeft(LONG* pDestinationLeft) override;
    STDMETHODIMP put_DestinationWidth(LONG DestinationWidth) override;
    STDMETHODIMP get_DestinationWidth(LONG* pDestinationWidth) override;
    STDMETHODIMP put_DestinationTop(LONG DestinationTop) override;
    STDMETHODIMP get_DestinationTop(LONG* pDestinationTop) override;
    STDMETHODIMP put_DestinationHeight(LONG DestinationHeight) override;
    STDMETHODIMP get_DestinationHeight(LONG* pDestinationHeight) override;
    STDMETHODIMP SetSourcePosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
    STDMETHODIMP GetSourcePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
    STDMETHODIMP SetDefaultSourcePosition() override;
    STDMETHODIMP SetDestinationPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
    STDMETHODIMP GetDestinationPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
    STDMETHODIMP SetDefaultDestinationPosition() override;
    STDMETHODIMP GetVideoSize(LONG* pWidth, LONG* pHeight) override;
    STDMETHODIMP GetVideoPaletteEntries(LONG StartIndex, LONG Entries, LONG* pRetrieved, LONG* pPalette) override;
    STDMETHODIMP GetCurrentImage(LONG* pBufferSize, LONG* pDIBImage) override;
    STDMETHODIMP IsUsingDefaultSource() override;
    STDMETHODIMP IsUsingDefaultDestination() override;

    // IQualProp: frames drawn and dropped since streaming started, the rate they were drawn at
    // (frames per 100 s), the spread of the time between them and how far from their time they
    // were drawn (milliseconds).
    STDMETHODIMP get_FramesDroppedInRenderer(int* pcFrames) override;
    STDMETHODIMP get_FramesDrawn(int* pcFramesDrawn) override;
    STDMETHODIMP get_AvgFrameRate(int* piAvgFrameRate) override;
    STDMETHODIMP get_Jitter(int* iJitter) override;
    STDMETHODIMP get_AvgSyncOffset(int* piAvg) override;
    STDMETHODIMP get_DevSyncOffset(int* piDev) override;

    // RendererBase hooks
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT OnConnect(const AM_MEDIA_TYPE& mt) override;
    void OnDisconnect() override;
    void OnStartStreaming() override;
    void OnStopStreaming() override;
    void OnFlush() override;
    // Draws the last late frame that was dropped when nothing newer was drawn after it, so the
    // stream ends on its own last picture.
    void OnEndOfStream() override;

    HWND Window() const { return m_hwnd.load(); }

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override;
    // True when the window interface is offered (a windowless VMR-9 has none).
    virtual bool HasWindowInterface() { return true; }
    // Formats the renderer takes beyond a valid layout (the VMR-9 needs ones it can adjust).
    virtual bool AcceptsFormat(const VideoFormat&) { return true; }
    // A renderer that changes the picture does it here, on a copy of the kept frame; the default
    // leaves it alone. Return false to present the kept frame itself. Called with the frame lock.
    virtual bool AdjustFrame(const uint8_t* /*frame*/, uint8_t* /*out*/, const VideoFormat&) { return false; }
    // The part of the destination rectangle the picture fills (the VMR-9's output rectangle).
    virtual RECT PictureRect(const RECT& destination) { return destination; }
    // The colour around the picture (COLORREF).
    virtual COLORREF BackgroundColour() { return m_crBorder; }
    // Draws the kept frame (or the background when there is none) into the window now.
    void Repaint();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void ThreadMain(std::promise<HWND>* created);
    void PresentLocked();
    // One try at PresentLocked; false when the window layout changed under it (nothing drawn).
    bool PresentOnceLocked();
    // Whether a sample is dropped rather than drawn: its time has passed on the running clock by
    // more than a frame. Counts it either way; a dropped one's due time goes to *due.
    bool DropsLate(IMediaSample* sample, REFERENCE_TIME* due);
    // Counts a frame drawn now; `offset` is how late it was (ms), when there is a running clock.
    // Called with the quality lock.
    void CountDrawnLocked(bool clocked, double offset);
    // The dropped frame kept for the end of stream is drawn after all: it counts as drawn instead.
    void CountLateDrawn(REFERENCE_TIME due);
    // Keeps a dropped sample's picture for the end of stream: the sample itself when samples are
    // held, a copy otherwise.
    // Called with the frame lock, as is ForgetLateLocked, which lets the kept one go.
    void KeepLateLocked(IMediaSample* sample, const uint8_t* data, REFERENCE_TIME due);
    void ForgetLateLocked();
    // Moves the plane pointers of the shown frame to the pixel (left, top); both even for YUV.
    void OffsetPlanes(const uint8_t* src[4], const int srcStride[4], int left, int top) const;
    // Moves a held sample's picture into the renderer's own copy and lets the sample go.
    void KeepCopyLocked();
    RECT DestinationLocked();
    HRESULT CheckSourceRect(const RECT& rc) const;
    HRESULT CheckWindow() const;

    // A rectangle read as left, top, width and height, and written back the same way: the
    // window's, the source's or the destination's.
    using PositionGetter = HRESULT (VideoWindowRenderer::*)(LONG*, LONG*, LONG*, LONG*);
    using PositionSetter = HRESULT (VideoWindowRenderer::*)(LONG, LONG, LONG, LONG);
    enum PositionPart { kPartLeft, kPartTop, kPartWidth, kPartHeight };
    // Changes one part of a rectangle and keeps the other three.
    HRESULT PutPositionPart(PositionGetter get, PositionSetter set, PositionPart part, LONG value);
    // Reads one part of a rectangle.
    HRESULT GetPositionPart(PositionGetter get, PositionPart part, LONG* value);
    // Reads a value of the connected format under the frame lock.
    template <class T, class Read>
    HRESULT ReadFormat(T* out, Read read) {
        if (!out) return E_POINTER;
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (!m_bConnected) return VFW_E_NOT_CONNECTED;
        *out = read(m_format);
        return S_OK;
    }

    std::u16string m_strCaption;
    std::thread m_thread;
    std::atomic<HWND> m_hwnd{nullptr};
    std::atomic<HWND> m_hwndOwner{nullptr};
    std::atomic<HWND> m_hwndDrain{nullptr};
    std::atomic<bool> m_bAutoShow{true};
    std::atomic<bool> m_bCursorHidden{false};
    LONG m_lBackgroundPalette = OAFALSE;
    COLORREF m_crBorder = 0;

    std::mutex m_frameLock;  // frame, format, rectangles and scaler
    bool m_bConnected = false;
    VideoFormat m_format;
    std::vector<uint8_t> m_frame;     // the last frame as it came, when it is not held below
    // With enough buffers upstream the last sample itself is kept instead of a copy of it.
    CComPtr<IMediaSample> m_heldSample;
    const uint8_t* m_pShown = nullptr;  // the last frame: the held sample's data or m_frame
    bool m_bHoldSamples = false;
    std::vector<uint8_t> m_adjusted;  // the last frame after AdjustFrame
    // The last frame dropped as late with nothing drawn after it: the held sample or m_lateFrame.
    CComPtr<IMediaSample> m_lateSample;
    std::vector<uint8_t> m_lateFrame;
    const uint8_t* m_pLate = nullptr;
    REFERENCE_TIME m_lateDue = 0;  // its time on the stream, for its sync offset when drawn
    bool m_bHaveFrame = false;
    RECT m_rcSource{0, 0, 0, 0};
    bool m_bDefaultSource = true;
    RECT m_rcDest{0, 0, 0, 0};  // client coordinates
    bool m_bDefaultDest = true;
    ThreadedScaler m_scaler;          // frames into the window's area, on slice threads
    std::vector<uint32_t> m_scratch;  // scaled picture when the window is partly covered
    std::vector<uint32_t> m_overrun;  // the pixels right of the picture, kept while it is scaled

    // What IQualProp reports, since streaming last started.
    struct Quality {
        int drawn = 0, dropped = 0, lateInARow = 0;
        double firstDraw = 0, lastDraw = 0;         // seconds on a steady clock
        double intervalSum = 0, intervalSquares = 0;  // between draws, ms
        double offsetSum = 0, offsetSquares = 0;    // draw time minus the sample's time, ms
    };
    std::mutex m_qualityLock;
    Quality m_quality;
};

}  // namespace zp::dshow
