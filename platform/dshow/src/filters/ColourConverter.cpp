// Colour space conversion of video samples with swscale.
#include "filters/ColourConverter.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include "amvideo.h"
#include "filters/VideoLayout.h"

namespace zp::dshow {
namespace {

// The order is the order of offer: GetOutputType walks this list and leaves out the input's own
// subtype, so with YV12 input index 2 gives I420.
const GUID* const kOutputs[] = {&MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_YV12,
                                &MEDIASUBTYPE_I420,  &MEDIASUBTYPE_YUY2,  &MEDIASUBTYPE_RGB565};

}  // namespace

ColourConverter::ColourConverter() : TransformFilter(CLSID_Colour, u"Input", u"XForm Out") {}
ColourConverter::~ColourConverter() { sws_freeContext(m_sws); }

HRESULT ColourConverter::Create(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<ColourConverter>(outer, riid, ppv);
}

HRESULT ColourConverter::CheckInputType(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    VideoLayout l;
    return LayoutOf(*pmt, nullptr, l) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Sizes must match, as nothing here is meant to resize. An equal subtype passes only when the
// first plane's strides differ in sign, which lets RGB32 be flipped between bottom-up and top-down
// rows.
HRESULT ColourConverter::CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) {
    if (!in || !out) return E_POINTER;
    VideoLayout a, b;
    if (!LayoutOf(*in, nullptr, a) || !LayoutOf(*out, nullptr, b)) return VFW_E_TYPE_NOT_ACCEPTED;
    if (a.width != b.width || a.height != b.height) return VFW_E_TYPE_NOT_ACCEPTED;
    // Passing a type through unchanged is the direct connection's job, not a converter's.
    if (in->subtype == out->subtype && (a.stride[0] < 0) == (b.stride[0] < 0)) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT ColourConverter::GetOutputType(int index, MediaType* mt) {
    if (!mt) return E_POINTER;
    const auto* vih = InputType().Format<VIDEOINFOHEADER>();
    if (!vih) return VFW_S_NO_MORE_ITEMS;
    int n = 0;
    for (const GUID* g : kOutputs) {
        if (*g == InputType().subtype) continue;
        if (n++ == index) {
            // A negative biHeight marks top-down rows; the offer carries the magnitude, so -480
            // becomes 480.
            LONG h = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
            *mt = MakeVideoType(*g, vih->bmiHeader.biWidth, h, vih->AvgTimePerFrame);
            return S_OK;
        }
    }
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT ColourConverter::Transform(IMediaSample* in, IMediaSample* out) {
    BYTE *src = nullptr, *dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    if (!src || !dst) return E_UNEXPECTED;
    VideoLayout a, b;
    if (!LayoutOf(InputType(), src, a) || !LayoutOf(OutputType(), dst, b)) return VFW_E_INVALIDMEDIATYPE;
    // swscale gets only pointers and strides, no buffer lengths, so both buffers are measured
    // against their layouts before it runs.
    if (in->GetActualDataLength() < a.bytes) return VFW_E_BUFFER_UNDERFLOW;
    if (out->GetSize() < b.bytes) return VFW_E_BUFFER_OVERFLOW;
    // Returns the same context while sizes and formats stay the same, otherwise frees it and makes
    // another, so the result must replace m_sws.
    m_sws = sws_getCachedContext(m_sws, a.width, a.height, a.format, b.width, b.height, b.format, SWS_BILINEAR, nullptr,
                                 nullptr, nullptr);
    if (!m_sws) return E_FAIL;
    sws_scale(m_sws, a.data, a.stride, 0, a.height, b.data, b.stride);
    out->SetActualDataLength(b.bytes);
    return S_OK;
}

void ColourConverter::OnStopStreaming() {
    sws_freeContext(m_sws);
    // The destructor and the next Transform both use this pointer again: null makes the free a
    // no-op and the next call allocate afresh.
    m_sws = nullptr;
}

}  // namespace zp::dshow
