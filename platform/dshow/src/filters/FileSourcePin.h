// One output pin of the file source: its own demuxer and decoder for one stream, a streaming
// thread that decodes and delivers, and IMediaSeeking for frame-accurate seeks and rate changes.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "zp/dshow/SourceStream.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;
struct SwrContext;

namespace zp::dshow {

// Opens a local file with libavformat, reading it only as a file.
int OpenLocalFile(AVFormatContext** ctx, const std::string& utf8Path);

class FileSourcePin final : public SourceStream, public IMediaSeeking {
public:
    FileSourcePin(BaseFilter* filter, std::u16string name, bool video);
    ~FileSourcePin() override;

    // Opens the file for stream `index`; an error HRESULT when it cannot be demuxed or decoded.
    // Opens the file for this pin's stream. `analysed`, when given, is a demuxer of the same file
    // whose streams were analysed already; the pin takes it over instead of opening and analysing
    // the file again.
    HRESULT Open(const std::string& utf8Path, int index, AVFormatContext* analysed = nullptr);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return SourceStream::QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return SourceStream::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return SourceStream::Release(); }

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT GetMediaType(int index, MediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    void OnThreadStart() override;
    HRESULT Inactive() override;

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

    int Width() const { return m_width; }
    int Height() const { return m_height; }

protected:
    HRESULT QueryPinInterface(REFIID riid, void** ppv) override;

private:
    void Close();
    // Next decoded frame into m_frame: S_OK, S_FALSE at the end, or an error.
    HRESULT DecodeNext();
    HRESULT FillVideo(IMediaSample* sample);
    HRESULT FillAudio(IMediaSample* sample);
    LONGLONG FramePts100ns();
    // Seeks to the key frame before the segment start, `backoff` earlier still.
    void SeekDemuxer(LONGLONG backoff = 0);

    bool m_video;
    AVFormatContext* m_fmt = nullptr;
    AVCodecContext* m_dec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_sws = nullptr;
    SwrContext* m_swr = nullptr;
    int m_stream = -1;
    bool m_drained = false;    // the demuxer reached the end and the decoder was told
    int m_width = 0, m_height = 0;
    REFERENCE_TIME m_frameTime = 400000;  // 100 ns per frame
    int m_sampleRate = 0, m_channels = 0;
    LONGLONG m_duration = 0;

    std::mutex m_seekLock;     // guards the positions against the graph thread
    LONGLONG m_start = 0;      // segment start (media time)
    LONGLONG m_stopPos = -1;   // -1: to the end
    double m_rate = 1.0;
    bool m_seekPending = true;
    bool m_discardBefore = false;
    bool m_firstAfterSeek = false;  // no frame decoded since the last demuxer seek
    LONGLONG m_seekBackoff = 0;

    // Audio not yet delivered: interleaved 16-bit samples and the media time of the first one.
    std::vector<std::int16_t> m_pending;
    LONGLONG m_pendingTime = 0;
    bool m_audioEnd = false;
    LONGLONG m_lastPts = 0;    // for frames without a time stamp
};

}  // namespace zp::dshow
