// The base of filters with one input and one output that turn each input sample into an output
// sample (converters, effects, mixers). The protocol lives here once: type negotiation (the output
// offers types only once the input is connected), allocators, streaming state, flush, new segment
// and end of stream passed downstream, and seeking passed upstream. A concrete filter fills the
// hooks: CheckInputType, CheckTransform, GetOutputType, Transform (or Receive for in-place work).
#pragma once

#include <memory>
#include <mutex>

#include "zp/dshow/BaseFilter.h"
#include "zp/dshow/InputPin.h"
#include "zp/dshow/OutputPin.h"
#include "zp/dshow/SeekingPassThru.h"

namespace zp::dshow {

class TransformFilter : public BaseFilter {
public:
    TransformFilter(REFCLSID clsid, std::u16string inputName = u"In", std::u16string outputName = u"Out");
    ~TransformFilter() override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    int GetPinCount() override { return 2; }
    BasePin* GetPin(int index) override;

    // --- Hooks of a concrete filter -------------------------------------------------------------
    // S_OK when the input pin can take this type.
    virtual HRESULT CheckInputType(const AM_MEDIA_TYPE* pmt) = 0;
    // S_OK when the filter can turn the input type into this output type.
    virtual HRESULT CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) = 0;
    // The index-th output type the filter proposes for the connected input (S_OK), or
    // VFW_S_NO_MORE_ITEMS. The default offers the input type itself (a filter that keeps the type).
    virtual HRESULT GetOutputType(int index, MediaType* mt);
    // Buffer count and size for the output. The default asks for the output type's sample size
    // (the video image size for video), and at least the input's buffer size when unknown.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request);
    // Fills `out` from `in`; the base has copied times and flags and sets nothing else. Return
    // S_OK to deliver `out`, S_FALSE to drop it, an error to stop the stream.
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);
    // One input sample on the upstream streaming thread. The default gets an output buffer, copies
    // the sample properties, calls Transform and delivers. In-place filters override this and call
    // DeliverOutput with the input sample.
    virtual HRESULT Receive(IMediaSample* in);
    // Connection and streaming notifications.
    virtual HRESULT OnSetInputType(const AM_MEDIA_TYPE&) { return S_OK; }
    virtual HRESULT OnSetOutputType(const AM_MEDIA_TYPE&) { return S_OK; }
    virtual void OnBreakInput() {}
    virtual void OnBreakOutput() {}
    // Called by Pause from the stopped state before it takes the filter's lock. Work that calls
    // into other filters (asking the source for its file, say) belongs here, not in
    // OnStartStreaming: locks are taken upstream before downstream, as a connection takes them, and
    // never the other way round.
    virtual void OnBeforeStreaming() {}
    virtual HRESULT OnStartStreaming() { return S_OK; }
    virtual void OnStopStreaming() {}
    virtual void OnBeginFlush() {}
    virtual void OnEndFlush() {}
    virtual void OnNewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {}
    // End of stream from upstream; the default passes it on (a filter holding data flushes it first).
    virtual HRESULT OnEndOfStream();

    // --- Helpers for concrete filters -----------------------------------------------------------
    const MediaType& InputType() const;
    const MediaType& OutputType() const;
    bool IsInputConnected() const;
    bool IsOutputConnected() const;
    HRESULT GetDeliveryBuffer(IMediaSample** sample);
    HRESULT DeliverOutput(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    // Copies times, sync point, preroll, discontinuity and media time from one sample to another.
    static void CopySampleProperties(IMediaSample* from, IMediaSample* to);
    // Number of bytes an output sample of this type holds (0 when the type says nothing).
    static LONG SampleSizeOf(const AM_MEDIA_TYPE& mt);

    BasePin& InputPinRef();
    BasePin& OutputPinRef();

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override;

private:
    class In;
    class Out;
    friend class In;
    friend class Out;
    std::unique_ptr<In> m_input;
    std::unique_ptr<Out> m_output;
    bool m_streaming = false;
    // Held while a sample is transformed on the streaming thread: Stop and the end of a flush wait
    // for that sample before they free or reset what the transform uses.
    std::mutex m_receiveLock;
};

}  // namespace zp::dshow
