// Sample format, rate and channel conversion of audio with swresample.
#include "filters/AudioConverter.h"

#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "mmreg.h"

namespace zp::dshow {
namespace {

// Converts uncompressed audio between sample formats, rates and channel counts with swresample.
// AudioFormatOf turns a media type into an AudioFormat or refuses it, and the type checks,
// OpenResampler and Transform rest on its result. The base class opens the resampler through
// OnStartStreaming, feeds it through Transform, resets it after a flush and frees it on stop.
// Transform refuses to run while m_swr is null.
struct AudioFormat {
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int rate = 0;
    int channels = 0;
    int block = 0;
};

bool AudioFormatOf(const AM_MEDIA_TYPE& mt, AudioFormat& out) {
    if (mt.majortype != MEDIATYPE_Audio || mt.formattype != FORMAT_WaveFormatEx || mt.cbFormat < sizeof(WAVEFORMATEX) ||
        !mt.pbFormat)
        return false;
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    bool isFloat = wfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    // The size is checked before the longer structure is read. An extensible tag on a shorter
    // block falls to the last branch and is refused.
    if (wfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE && mt.cbFormat >= sizeof(WAVEFORMATEXTENSIBLE)) {
        const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mt.pbFormat);
        if (ext->SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) isFloat = true;
        else if (ext->SubFormat != KSDATAFORMAT_SUBTYPE_PCM) return false;
    } else if (wfx->wFormatTag != WAVE_FORMAT_PCM && !isFloat) {
        return false;
    }
    if (isFloat && wfx->wBitsPerSample == 32) out.format = AV_SAMPLE_FMT_FLT;
    else if (!isFloat && wfx->wBitsPerSample == 8) out.format = AV_SAMPLE_FMT_U8;
    else if (!isFloat && wfx->wBitsPerSample == 16) out.format = AV_SAMPLE_FMT_S16;
    else if (!isFloat && wfx->wBitsPerSample == 32) out.format = AV_SAMPLE_FMT_S32;
    else return false;
    out.rate = int(wfx->nSamplesPerSec);
    out.channels = wfx->nChannels;
    // Bytes per frame over all channels: 2 channels of 16 bits give 4. A header whose nBlockAlign
    // disagrees is refused below, since Transform converts between bytes and frames with this
    // value.
    out.block = out.channels * wfx->wBitsPerSample / 8;
    if (out.rate < 4000 || out.rate > 384000 || out.channels < 1 || out.channels > 8) return false;
    if (wfx->nBlockAlign != out.block) return false;
    return true;
}

}  // namespace

AudioConverter::AudioConverter() : TransformFilter(CLSID_ACMWrapper, u"Input", u"Output") {}
AudioConverter::~AudioConverter() { swr_free(&m_swr); }

HRESULT AudioConverter::Create(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<AudioConverter>(outer, riid, ppv);
}

HRESULT AudioConverter::CheckInputType(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    AudioFormat f;
    return AudioFormatOf(*pmt, f) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AudioConverter::CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) {
    if (!in || !out) return E_POINTER;
    AudioFormat a, b;
    if (!AudioFormatOf(*in, a) || !AudioFormatOf(*out, b)) return VFW_E_TYPE_NOT_ACCEPTED;
    if (a.format == b.format && a.rate == b.rate && a.channels == b.channels) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT AudioConverter::GetOutputType(int index, MediaType* mt) {
    if (!mt) return E_POINTER;
    AudioFormat in;
    if (!AudioFormatOf(InputType(), in)) return VFW_S_NO_MORE_ITEMS;
    struct Choice {
        int rate, channels, bits;
    };
    // index counts just the entries CheckTransform accepts. For 44,100 Hz stereo 16-bit input the
    // first, second and fourth equal the input and drop out, so index 0 is 48,000 Hz and index 1
    // the 32-bit type.
    const Choice choices[] = {{in.rate, in.channels, 16}, {in.rate, 2, 16}, {48000, 2, 16},
                              {44100, 2, 16},             {in.rate, in.channels, 32}};
    int n = 0;
    for (const Choice& c : choices) {
        MediaType t = MakePcmType(c.rate, c.channels, c.bits);
        if (CheckTransform(&InputType(), &t) != S_OK) continue;
        if (n++ == index) {
            *mt = t;
            return S_OK;
        }
    }
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT AudioConverter::OpenResampler() {
    swr_free(&m_swr);
    AudioFormat a, b;
    if (!AudioFormatOf(InputType(), a) || !AudioFormatOf(OutputType(), b)) return VFW_E_INVALIDMEDIATYPE;
    AVChannelLayout inLayout, outLayout;
    // Only the channel count is used, so the layout is the library's default for it, whatever
    // channel mask the format carries.
    av_channel_layout_default(&inLayout, a.channels);
    av_channel_layout_default(&outLayout, b.channels);
    int ret = swr_alloc_set_opts2(&m_swr, &outLayout, b.format, b.rate, &inLayout, a.format, a.rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (ret < 0 || swr_init(m_swr) < 0) {
        swr_free(&m_swr);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT AudioConverter::OnStartStreaming() { return OpenResampler(); }

void AudioConverter::OnStopStreaming() { swr_free(&m_swr); }

// EndFlush calls this with m_receiveLock held, so no swr_convert runs during the reset.
void AudioConverter::OnEndFlush() {
    if (m_swr) swr_init(m_swr);  // a seek starts without the old tail
}

HRESULT AudioConverter::Transform(IMediaSample* in, IMediaSample* out) {
    if (!m_swr) return VFW_E_WRONG_STATE;
    AudioFormat a, b;
    if (!AudioFormatOf(InputType(), a) || !AudioFormatOf(OutputType(), b)) return VFW_E_INVALIDMEDIATYPE;
    BYTE *src = nullptr, *dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    if (!src || !dst) return E_UNEXPECTED;
    // Bytes become frames: 4096 bytes with a block of 4 are 1024, and a trailing partial frame is
    // left out.
    int frames = in->GetActualDataLength() / a.block;
    int room = out->GetSize() / b.block;
    const uint8_t* srcPlanes[1] = {src};
    uint8_t* dstPlanes[1] = {dst};
    // Interleaved audio needs one plane pointer. Output that does not fit in room stays buffered
    // in the resampler and comes with a later call.
    int got = swr_convert(m_swr, dstPlanes, room, srcPlanes, frames);
    if (got < 0) return E_FAIL;
    out->SetActualDataLength(got * b.block);
    // No frames yet is normal while the resampler fills up; S_FALSE makes Receive skip the
    // delivery.
    return got > 0 ? S_OK : S_FALSE;
}

}  // namespace zp::dshow
