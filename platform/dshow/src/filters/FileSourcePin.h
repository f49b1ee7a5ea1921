// One output pin of the file source: its own demuxer and decoder for one stream, a streaming
// thread that decodes and delivers, and IMediaSeeking for frame-accurate seeks and rate changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filters/FirstPicture.h"
#include "filters/FrameOrientation.h"
#include "filters/SliceWorkers.h"
#include "zp/dshow/SourceStream.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;
struct SwrContext;

namespace zp::dshow {

class FileSourcePin final : public SourceStream, public IMediaSeeking {
public:
    FileSourcePin(BaseFilter* filter, std::u16string name, bool video);
    ~FileSourcePin() override;

    // Opens the file for this pin's stream; an error HRESULT when it cannot be demuxed or decoded.
    // `analysed`, when given, is a demuxer of the same file whose streams were analysed already;
    // the pin takes it over instead of opening and analysing the file again. `origin` is the
    // file's start time (AV_TIME_BASE units, AV_NOPTS_VALUE when unknown) that every pin of the
    // file counts its media times from, so that its streams keep in step.
    // `first`, when given, is decoding the file's first picture (FirstPicture) for a video pin.
    HRESULT Open(const std::string& utf8Path, int index, AVFormatContext* analysed = nullptr,
                 int64_t origin = INT64_MIN, std::unique_ptr<FirstPicture> first = nullptr);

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
    // Seeks to the first packet of the stream.
    void SeekToStart();
    // Whether the segment start lies ahead of every picture that came out of the decoder, with no
    // key frame between it and the packets sent: then decoding on from where the decoder is (the
    // pictures it holds included) reaches it sooner than the demuxer's seek back to the key frame
    // and decoding from there, which would decode the same pictures again. The decoder must hold
    // all it was sent (not drained, no decoder change under way).
    bool DecodesOnToStart();
    // What the demuxer gave the decoder, and what came out of it, since its last seek.
    void NoteSent(const AVPacket* packet);
    void NoteOut(const AVFrame* frame);
    // DecodeNext without the note of what came out.
    HRESULT DecodeNextFrame();
    // Media time (100 ns from the file's origin) of a time stamp of this stream.
    LONGLONG ToMediaTime(int64_t ts) const;
    // After a seek that landed on a packet that is not a key frame (demuxers without an index of
    // key frames): whether this packet starts decoding. Packets before the first key frame are
    // dropped; passing the segment start without one seeks further back.
    bool StartsDecoding(const AVPacket* packet);
    // Before the packet goes to the decoders: a picture before the seek target that no other
    // picture needs is skipped.
    void SkipUnreferencedBeforeStart(const AVPacket* packet);
    // Copies the decoded picture into the sample's planes: scaled to the stored size with square
    // pixels, then turned as the display matrix says.
    HRESULT CopyPicture(uint8_t* const dst[4], const int dstStride[4], int dstFormat, int pixelBytes);
    // The media time a delivered picture or sound ends at: the duration grows to reach it.
    void ReachedTime(LONGLONG end);
    // Waits for the frame-threaded decoder opening in the background; when it could not be
    // opened the quick decoder becomes the only one.
    void JoinMainDecoder();
    // At the first packet after a seek: whether the quick decoder starts.
    void ChooseStartDecoder(const AVPacket* first);
    // Sends the packet to the main decoder running behind the quick one; it takes over at once
    // should it have a picture the quick decoder has not delivered yet.
    void FeedShadow(const AVPacket* packet);
    // Whether the packet holds the first picture FillVideo shows after the seek.
    bool HoldsStart(const AVPacket* packet);
    // Whether a picture of the main decoder comes after the quick decoder's last one.
    bool FollowsQuick(const AVFrame* frame);
    // Stops decoding with the quick decoder; the main decoder carries on alone, its pictures
    // up to the quick decoder's last one dropped.
    void EndQuickStart();
    // Whether the decoder is drained after this packet: a seek of the paused graph wants the one
    // picture it holds now, not after the packets that follow it (frame reordering and the frame
    // threads hold a picture back until they have those).
    bool DrainsForStill(const AVPacket* packet);
    // A decoder drained for a still picture has lost its references: m_catchUp decodes again from
    // the key frame, while the graph stays paused, up to the picture after the one shown (held in
    // m_spare), and the streaming thread takes over from there once the graph runs.
    void StartCatchUp(LONGLONG shownPts);
    void CatchUp(LONGLONG shownPts);
    // Waits for the catch-up to end, told to stop first when `cancel` (the pin seeks or closes).
    void JoinCatchUp(bool cancel);
    // The first picture of the stream, decoded while the file was analysed and the graph built
    // (m_firstPicture): the streaming thread starting at the beginning delivers it at once and
    // hands its packet to the main decoder, once it made sure the packet is the first this pin's
    // demuxer reads. Started anywhere else, it drops both.
    bool UsePrefetched();
    void SendPrefetchedPacket();

    bool m_video;
    AVFormatContext* m_fmt = nullptr;
    // Video of codecs with frame threads can start on two decoders: frame threading holds back
    // its first picture until every thread has a packet. When the first picture to show is the
    // key frame itself (the start of the stream, a seek onto a key frame), a single-threaded
    // decoder (m_quick) is drained after that packet and delivers it at once, while the
    // frame-threaded one (m_dec) is given the same packets; from the next picture on m_dec
    // delivers, its pictures up to the one shown dropped, and m_quick waits for the next seek.
    AVCodecContext* m_dec = nullptr;
    AVCodecContext* m_quick = nullptr;   // null when this pin decodes with m_dec alone
    AVCodecContext* m_active = nullptr;  // the decoder frames are taken from
    AVCodecContext* m_shadow = nullptr;  // m_dec while it runs behind m_quick, else null
    std::thread m_opener;                // opens m_dec off the first-frame path
    int m_openResult = 0;
    std::atomic<bool> m_openerDone{false};  // m_opener has nothing left to do but be joined
    AVFrame* m_spare = nullptr;          // m_dec's first picture at the takeover, not yet delivered
    bool m_spareHeld = false;
    bool m_quickServed = false;          // the quick decoder's picture to show went out
    bool m_skipOld = false;              // m_dec's pictures up to the quick decoder's last are dropped
    bool m_chooseStart = false;          // the next packet of the stream is the first after a seek
    int64_t m_quickFrames = 0, m_shadowFrames = 0;  // pictures of each since the seek
    int64_t m_quickLastPts = 0;          // best-effort time stamp of the quick decoder's last one
    // The catch-up after a still picture owns the demuxer, the decoders and the decoding state
    // while it runs: the streaming thread joins it before it decodes or seeks again.
    std::thread m_catchUp;
    std::atomic<bool> m_catchUpCancel{false};
    bool m_drainedForStill = false;      // m_dec was drained after the packet of the picture to show
    bool m_stillDrainSpent = false;      // no drain for a still until the next seek from outside
    std::unique_ptr<FirstPicture> m_firstPicture;  // until the streaming thread first starts
    AVFrame* m_prefetched = nullptr;     // the first picture taken from it
    AVPacket* m_prefetchedPacket = nullptr;  // the packet it was decoded from
    bool m_prefetchedToSend = false;     // the main decoder is yet to get m_prefetchedPacket
    // The packets sent to the decoder since the demuxer's last seek: whether any was, whether all
    // told their times, the first and latest decoding times (stream time base) and the latest end
    // (media time).
    bool m_sentAny = false;
    bool m_sentUntimed = false;
    int64_t m_sentFirstDts = 0, m_sentLastDts = 0;
    LONGLONG m_skippedEnd = INT64_MIN;   // latest end of a picture sent to be skipped (not needed)
    LONGLONG m_sentEnd = 0;
    bool m_outAny = false, m_outUntimed = false;  // pictures that came out since, and their latest end
    LONGLONG m_outEnd = 0;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_sws = nullptr;
    SwrContext* m_swr = nullptr;
    // What m_swr was set up for: a stream whose frames change rate, format or channel count gets
    // a new resampler rather than planes it does not have.
    int m_swrInRate = 0, m_swrInFormat = -1, m_swrInChannels = 0;
    int m_stream = -1;
    bool m_drained = false;    // the demuxer reached the end and the decoder was told
    int m_width = 0, m_height = 0;       // the picture as shown (the media type's size)
    int m_storedWidth = 0, m_storedHeight = 0;  // the same before it is turned, in square pixels
    Orientation m_orientation;           // from the stream's display matrix
    AVFrame* m_scaled = nullptr;         // a scaled picture on its way to being turned
    std::unique_ptr<SliceWorkers> m_workers;  // turn large pictures in bands on a few threads
    REFERENCE_TIME m_frameTime = 400000;  // 100 ns per frame
    int m_sampleRate = 0, m_channels = 0;
    int64_t m_origin = INT64_MIN;        // the file's start time (AV_TIME_BASE), INT64_MIN: none
    LONGLONG m_streamStart = 0;          // media time of the stream's first picture or sound
    // The demuxer's estimate of the length, which grows when the stream plays on past it.
    std::atomic<LONGLONG> m_duration{0};
    LONGLONG m_estimate = 0;             // the duration as first reported
    bool m_lengthRead = false;           // it was read from the packets, not estimated

    std::mutex m_seekLock;     // guards the positions against the graph thread
    LONGLONG m_start = 0;      // segment start (media time)
    LONGLONG m_stopPos = -1;   // -1: to the end
    double m_rate = 1.0;
    bool m_seekPending = true;
    bool m_discardBefore = false;
    bool m_firstAfterSeek = false;  // no frame decoded since the last demuxer seek
    bool m_keySearch = false;       // the demuxer seeked; no key frame of the stream read since
    int m_keySearchSkipped = 0;     // packets passed over since
    LONGLONG m_seekBackoff = 0;

    // Audio not yet delivered: interleaved 16-bit samples and the media time of the first one.
    std::vector<std::int16_t> m_pending;
    LONGLONG m_pendingTime = 0;
    bool m_audioEnd = false;
    LONGLONG m_lastPts = 0;    // for frames without a time stamp
};

}  // namespace zp::dshow
