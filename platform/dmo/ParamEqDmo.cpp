// The ParamEq media object's streaming and parameters.
#include "ParamEqDmo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "atlbase.h"

#include "mmreg.h"
#include "uuids.h"
#include "zp/com/ClassRegistry.h"

namespace zp::dmo {

// Runs one peaking band over audio in two ways. ProcessInput parks a single buffer that
// ProcessOutput copies and filters in one or more portions, while Process filters the caller's
// memory directly. SetInputType has to succeed before SetOutputType, because the output must
// repeat the input format byte for byte; one layout therefore serves both sides. The types, the
// parameters, the parked buffer and the band's history are shared state, which the methods touch
// under one recursive lock.
ParamEqDmo::ParamEqDmo() { m_band.SetParameters(m_params.fCenter, m_params.fBandwidth, m_params.fGain); }

// Gives back what the object still owns: the reference ProcessInput took on a buffer that was
// never drained, and the format blocks of whichever types are set. The flags matter because a
// cleared type has already been freed.
ParamEqDmo::~ParamEqDmo() {
    if (m_pPending) m_pPending->Release();
    if (m_bInSet) MoFreeMediaType(&m_inType);
    if (m_bOutSet) MoFreeMediaType(&m_outType);
}

HRESULT ParamEqDmo::Create(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<ParamEqDmo>(outer, riid, ppv);
}

STDMETHODIMP ParamEqDmo::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown is answered with the IMediaObject pointer every time. COM compares objects by that
    // pointer, and the several interface bases here would otherwise give differing addresses.
    if (riid == IID_IUnknown || riid == IID_IMediaObject) return com::GetInterface(static_cast<IMediaObject*>(this), ppv);
    if (riid == IID_IMediaObjectInPlace) return com::GetInterface(static_cast<IMediaObjectInPlace*>(this), ppv);
    if (riid == IID_IDirectSoundFXParamEq) return com::GetInterface(static_cast<IDirectSoundFXParamEq*>(this), ppv);
    return E_NOINTERFACE;
}

// Both ends of each range are allowed. SetAllParameters relies on this check to keep unusable
// values away from the band.
bool ParamEqDmo::IsValid(const DSFXParamEq& p) {
    // Written so that NaN fails every comparison and is refused.
    return p.fCenter >= DSFXPARAMEQ_CENTER_MIN && p.fCenter <= DSFXPARAMEQ_CENTER_MAX &&
           p.fBandwidth >= DSFXPARAMEQ_BANDWIDTH_MIN && p.fBandwidth <= DSFXPARAMEQ_BANDWIDTH_MAX &&
           p.fGain >= DSFXPARAMEQ_GAIN_MIN && p.fGain <= DSFXPARAMEQ_GAIN_MAX;
}

// Fills the layout only after every check has passed, so a refused type leaves the caller's layout
// as it was. SetInputType and SetOutputType both come through here, which gives the two sides the
// same limits.
bool ParamEqDmo::ParseType(const DMO_MEDIA_TYPE* pmt, Layout& layout) {
    if (!pmt || pmt->majortype != MEDIATYPE_Audio || pmt->formattype != FORMAT_WaveFormatEx) return false;
    // The size is checked before the copy below, which reads a full WAVEFORMATEX from the block.
    if (pmt->cbFormat < sizeof(WAVEFORMATEX) || !pmt->pbFormat) return false;
    WAVEFORMATEX wfx;
    // Copied out rather than cast, so the format block may sit at any address.
    std::memcpy(&wfx, pmt->pbFormat, sizeof(wfx));
    bool isFloat;
    // Subtype and bit depth must agree. Only 16-bit integer and 32-bit float get through, which
    // lets FilterLocked choose its sample type from a single flag.
    if (pmt->subtype == MEDIASUBTYPE_PCM && wfx.wBitsPerSample == 16) {
        isFloat = false;
    } else if (pmt->subtype == MEDIASUBTYPE_IEEE_FLOAT && wfx.wBitsPerSample == 32) {
        isFloat = true;
    } else {
        return false;
    }
    // The extensible tag is accepted because the subtype has already settled the sample kind; the
    // extra bytes behind the basic header are not read here.
    if (wfx.wFormatTag != WAVE_FORMAT_PCM && wfx.wFormatTag != WAVE_FORMAT_IEEE_FLOAT &&
        wfx.wFormatTag != WAVE_FORMAT_EXTENSIBLE)
        return false;
    if (wfx.nChannels < 1 || wfx.nChannels > 2) return false;
    if (wfx.nSamplesPerSec < 8000 || wfx.nSamplesPerSec > 384000) return false;
    // Frames must be tightly packed: 16-bit stereo needs 2 * 16 / 8 = 4 bytes, float stereo needs
    // 8. The frame arithmetic in ProcessOutput and FilterLocked depends on it.
    if (wfx.nBlockAlign != wfx.nChannels * wfx.wBitsPerSample / 8) return false;
    layout.isFloat = isFloat;
    layout.channels = wfx.nChannels;
    layout.sampleRate = wfx.nSamplesPerSec;
    layout.blockAlign = wfx.nBlockAlign;
    return true;
}

// Index 0 offers PCM, index 1 float, and anything higher ends the enumeration. The index is tested
// before the pointer, so a null type still gets the right answer.
HRESULT ParamEqDmo::MakePartialType(DWORD index, DMO_MEDIA_TYPE* pmt) {
    if (index > 1) return DMO_E_NO_MORE_ITEMS;
    if (!pmt) return S_OK;  // a null type only asks whether the index exists
    HRESULT hr = MoInitMediaType(pmt, 0);
    if (FAILED(hr)) return hr;
    pmt->majortype = MEDIATYPE_Audio;
    pmt->subtype = index == 0 ? MEDIASUBTYPE_PCM : MEDIASUBTYPE_IEEE_FLOAT;
    // No format block is attached, so rate and channel count are left open. ParseType would refuse
    // this type as it stands; the caller has to complete it first.
    pmt->formattype = GUID_NULL;
    return S_OK;
}

STDMETHODIMP ParamEqDmo::GetStreamCount(DWORD* pcInputStreams, DWORD* pcOutputStreams) {
    if (!pcInputStreams || !pcOutputStreams) return E_POINTER;
    *pcInputStreams = 1;
    *pcOutputStreams = 1;
    return S_OK;
}

STDMETHODIMP ParamEqDmo::GetInputStreamInfo(DWORD index, DWORD* pdwFlags) {
    if (index != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!pdwFlags) return E_POINTER;
    *pdwFlags = DMO_INPUT_STREAMF_WHOLE_SAMPLES | DMO_INPUT_STREAMF_FIXED_SAMPLE_SIZE;
    return S_OK;
}

STDMETHODIMP ParamEqDmo::GetOutputStreamInfo(DWORD index, DWORD* pdwFlags) {
    if (index != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!pdwFlags) return E_POINTER;
    *pdwFlags = DMO_OUTPUT_STREAMF_WHOLE_SAMPLES | DMO_OUTPUT_STREAMF_FIXED_SAMPLE_SIZE;
    return S_OK;
}

// Takes no lock, since the offered types are fixed and do not depend on the object's state.
STDMETHODIMP ParamEqDmo::GetInputType(DWORD stream, DWORD typeIndex, DMO_MEDIA_TYPE* pmt) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    return MakePartialType(typeIndex, pmt);
}

STDMETHODIMP ParamEqDmo::GetOutputType(DWORD stream, DWORD typeIndex, DMO_MEDIA_TYPE* pmt) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    std::lock_guard guard(m_lock);
    // Once the input is known the output is that same format, and only that.
    if (m_bInSet) {
        if (typeIndex > 0) return DMO_E_NO_MORE_ITEMS;
        // The caller receives its own copy of the format block and must free it.
        return pmt ? MoCopyMediaType(pmt, &m_inType) : S_OK;
    }
    return MakePartialType(typeIndex, pmt);
}

STDMETHODIMP ParamEqDmo::SetInputType(DWORD stream, const DMO_MEDIA_TYPE* pmt, DWORD dwFlags) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    std::lock_guard guard(m_lock);
    // Clearing comes before the type is looked at, so a null type is fine here. The output type
    // stays set and still restricts which input is accepted next.
    if (dwFlags & DMO_SET_TYPEF_CLEAR) {
        if (m_bInSet) MoFreeMediaType(&m_inType);
        m_bInSet = false;
        return S_OK;
    }
    Layout layout;
    if (!ParseType(pmt, layout)) return DMO_E_TYPE_NOT_ACCEPTED;
    // With an output type in place, the input can only be set to that same format. To move to
    // another format, clear the output first.
    if (m_bOutSet && (m_outType.subtype != pmt->subtype || m_outType.cbFormat != pmt->cbFormat ||
                      std::memcmp(m_outType.pbFormat, pmt->pbFormat, pmt->cbFormat) != 0))
        return DMO_E_TYPE_NOT_ACCEPTED;
    // A test runs all the checks above but changes nothing.
    if (dwFlags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
    DMO_MEDIA_TYPE copy;
    // The copy is made before the old type is freed, so a failure here leaves the previous type
    // and layout in force.
    HRESULT hr = MoCopyMediaType(&copy, pmt);
    if (FAILED(hr)) return hr;
    if (m_bInSet) MoFreeMediaType(&m_inType);
    m_inType = copy;
    m_bInSet = true;
    m_layout = layout;
    // Sizes the band's per-channel state for the new layout and clears it, so no history from the
    // old format carries over.
    m_band.SetFormat(layout.sampleRate, layout.channels);
    return S_OK;
}

STDMETHODIMP ParamEqDmo::SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* pmt, DWORD dwFlags) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    std::lock_guard guard(m_lock);
    if (dwFlags & DMO_SET_TYPEF_CLEAR) {
        if (m_bOutSet) MoFreeMediaType(&m_outType);
        m_bOutSet = false;
        return S_OK;
    }
    Layout layout;
    if (!ParseType(pmt, layout)) return DMO_E_TYPE_NOT_ACCEPTED;
    // An effect changes samples, never their format.
    if (!m_bInSet) return DMO_E_TYPE_NOT_SET;
    // Compares the whole format block, including any bytes after the basic header, so two types
    // that differ only there do not match.
    if (m_inType.subtype != pmt->subtype || m_inType.cbFormat != pmt->cbFormat ||
        std::memcmp(m_inType.pbFormat, pmt->pbFormat, pmt->cbFormat) != 0)
        return DMO_E_TYPE_NOT_ACCEPTED;
    if (dwFlags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
    DMO_MEDIA_TYPE copy;
    HRESULT hr = MoCopyMediaType(&copy, pmt);
    if (FAILED(hr)) return hr;
    if (m_bOutSet) MoFreeMediaType(&m_outType);
    m_outType = copy;
    m_bOutSet = true;
    return S_OK;
}

STDMETHODIMP ParamEqDmo::GetInputCurrentType(DWORD stream, DMO_MEDIA_TYPE* pmt) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!pmt) return E_POINTER;
    std::lock_guard guard(m_lock);
    if (!m_bInSet) return DMO_E_TYPE_NOT_SET;
    return MoCopyMediaType(pmt, &m_inType);
}

STDMETHODIMP ParamEqDmo::GetOutputCurrentType(DWORD stream, DMO_MEDIA_TYPE* pmt) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!pmt) return E_POINTER;
    std::lock_guard guard(m_lock);
    if (!m_bOutSet) return DMO_E_TYPE_NOT_SET;
    return MoCopyMediaType(pmt, &m_outType);
}

// The size is one frame, for example 4 bytes for 16-bit stereo. No lookahead is needed, and an
// alignment of 1 accepts any address.
STDMETHODIMP ParamEqDmo::GetInputSizeInfo(DWORD stream, DWORD* pcbSize, DWORD* pcbMaxLookahead, DWORD* pcbAlignment) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!pcbSize || !pcbMaxLookahead || !pcbAlignment) return E_POINTER;
    std::lock_guard guard(m_lock);
    if (!m_bInSet) return DMO_E_TYPE_NOT_SET;
    *pcbSize = m_layout.blockAlign;
    *pcbMaxLookahead = 0;
    *pcbAlignment = 1;
    return S_OK;
}

STDMETHODIMP ParamEqDmo::GetOutputSizeInfo(DWORD stream, DWORD* pcbSize, DWORD* pcbAlignment) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!pcbSize || !pcbAlignment) return E_POINTER;
    std::lock_guard guard(m_lock);
    if (!m_bOutSet) return DMO_E_TYPE_NOT_SET;
    *pcbSize = m_layout.blockAlign;
    *pcbAlignment = 1;
    return S_OK;
}

STDMETHODIMP ParamEqDmo::GetInputMaxLatency(DWORD stream, REFERENCE_TIME* prtMaxLatency) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!prtMaxLatency) return E_POINTER;
    *prtMaxLatency = 0;
    return S_OK;
}

STDMETHODIMP ParamEqDmo::SetInputMaxLatency(DWORD stream, REFERENCE_TIME) {
    return stream != 0 ? DMO_E_INVALIDSTREAMINDEX : E_NOTIMPL;
}

// Drops the parked buffer unprocessed and clears the filter history, while types and parameters
// stay. ProcessInput can accept a new buffer straight afterwards.
STDMETHODIMP ParamEqDmo::Flush() {
    std::lock_guard guard(m_lock);
    if (m_pPending) m_pPending->Release();
    m_pPending = nullptr;
    m_band.Reset();
    return S_OK;
}

// Clears only the filter history, so samples from before the break do not colour those after it.
// Unlike Flush, it keeps a parked buffer.
STDMETHODIMP ParamEqDmo::Discontinuity(DWORD stream) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    std::lock_guard guard(m_lock);
    if (!m_bInSet) return DMO_E_TYPE_NOT_SET;
    m_band.Reset();
    return S_OK;
}

// Allocates nothing itself, as SetFormat has already sized the state. It only checks that both
// types are set and starts from silence.
STDMETHODIMP ParamEqDmo::AllocateStreamingResources() {
    std::lock_guard guard(m_lock);
    if (!m_bInSet || !m_bOutSet) return DMO_E_TYPE_NOT_SET;
    m_band.Reset();
    return S_OK;
}

STDMETHODIMP ParamEqDmo::FreeStreamingResources() { return Flush(); }

// Reports room exactly when no buffer is parked, the same condition under which ProcessInput
// refuses with DMO_E_NOTACCEPTING.
STDMETHODIMP ParamEqDmo::GetInputStatus(DWORD stream, DWORD* dwFlags) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!dwFlags) return E_POINTER;
    std::lock_guard guard(m_lock);
    *dwFlags = m_pPending ? 0 : DMO_INPUT_STATUSF_ACCEPT_DATA;
    return S_OK;
}

STDMETHODIMP ParamEqDmo::ProcessInput(DWORD stream, IMediaBuffer* pBuffer, DWORD dwFlags, REFERENCE_TIME rtTimestamp,
                                      REFERENCE_TIME rtTimelength) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!pBuffer) return E_POINTER;
    std::lock_guard guard(m_lock);
    if (!m_bInSet || !m_bOutSet) return DMO_E_TYPE_NOT_SET;
    if (m_pPending) return DMO_E_NOTACCEPTING;
    BYTE* data = nullptr;
    DWORD length = 0;
    HRESULT hr = pBuffer->GetBufferAndLength(&data, &length);
    if (FAILED(hr)) return hr;
    if (length == 0) return S_FALSE;  // nothing to give back later
    // The reference keeps the buffer alive after this call returns. ProcessOutput releases it once
    // drained; Flush or the destructor does so otherwise.
    pBuffer->AddRef();
    m_pPending = pBuffer;
    m_dwPendingOffset = 0;
    m_dwPendingFlags = dwFlags;
    m_rtPendingTime = rtTimestamp;
    m_rtPendingLength = rtTimelength;
    return S_OK;
}

STDMETHODIMP ParamEqDmo::ProcessOutput(DWORD, DWORD cOutputBufferCount, DMO_OUTPUT_DATA_BUFFER* pOutputBuffers,
                                       DWORD* pdwStatus) {
    if (cOutputBufferCount != 1) return E_INVALIDARG;
    if (!pOutputBuffers) return E_POINTER;
    if (pdwStatus) *pdwStatus = 0;
    DMO_OUTPUT_DATA_BUFFER& out = pOutputBuffers[0];
    // Cleared before the remaining checks, so an early return does not leave old flags for the
    // caller to read.
    out.dwStatus = 0;
    std::lock_guard guard(m_lock);
    if (!m_bInSet || !m_bOutSet) return DMO_E_TYPE_NOT_SET;
    if (!m_pPending) return S_FALSE;
    if (!out.pBuffer) return E_POINTER;
    BYTE* src = nullptr;
    DWORD srcLength = 0;
    BYTE* dst = nullptr;
    DWORD dstLength = 0, dstMax = 0;
    HRESULT hr = m_pPending->GetBufferAndLength(&src, &srcLength);
    if (SUCCEEDED(hr) && m_dwPendingOffset <= srcLength) {
        src += m_dwPendingOffset;
        srcLength -= m_dwPendingOffset;
    }
    if (SUCCEEDED(hr)) hr = out.pBuffer->GetBufferAndLength(&dst, &dstLength);
    if (SUCCEEDED(hr)) hr = out.pBuffer->GetMaxLength(&dstMax);
    if (FAILED(hr)) return hr;
    // Whole frames only; what does not fit stays pending for the next call.
    const DWORD block = m_layout.blockAlign;
    // New data is appended after what the output buffer already holds, and a length at or beyond
    // the maximum counts as no space.
    const DWORD space = dstMax > dstLength ? dstMax - dstLength : 0;
    // With 4-byte frames, 1000 bytes pending and room for 402, this gives 402 / 4 * 4 = 400 bytes.
    DWORD bytes = std::min(srcLength, space) / block * block;
    // Not even one frame fits. The input stays parked and the caller is told to come back with
    // more room.
    if (bytes == 0 && srcLength >= block) {
        out.dwStatus = DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE;
        return S_FALSE;
    }
    std::memcpy(dst + dstLength, src, bytes);
    FilterLocked(dst + dstLength, bytes);
    out.pBuffer->SetLength(dstLength + bytes);
    if (m_dwPendingFlags & DMO_INPUT_DATA_BUFFERF_SYNCPOINT) out.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT;
    if (m_dwPendingFlags & DMO_INPUT_DATA_BUFFERF_TIME) {
        out.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_TIME;
        out.rtTimestamp = m_rtPendingTime;
    }
    const DWORD left = srcLength - bytes;
    if (left >= block) {
        // Keep the rest for the next call (the input buffer itself is never written) and say there is more.
        m_dwPendingOffset += bytes;
        // Moves the start time past the frames handed out, in 100 ns units: 100 frames at 44100 Hz
        // add 22675. The multiplication is done in 64 bits, since 430 frames would already
        // overflow 32.
        if (m_dwPendingFlags & DMO_INPUT_DATA_BUFFERF_TIME)
            m_rtPendingTime += REFERENCE_TIME(bytes / block) * 10000000 / m_layout.sampleRate;
        // The stated duration covered the whole buffer, so once it is split no portion reports it.
        m_dwPendingFlags &= ~DWORD(DMO_INPUT_DATA_BUFFERF_TIMELENGTH);
        out.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE;
    } else {
        if (m_dwPendingFlags & DMO_INPUT_DATA_BUFFERF_TIMELENGTH) {
            out.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH;
            out.rtTimelength = m_rtPendingLength;
        }
        // Less than one frame remains, so the buffer is finished. A trailing fragment, such as 3
        // bytes of a 4-byte frame, is dropped.
        m_pPending->Release();
        m_pPending = nullptr;
    }
    return S_OK;
}

// Holds the object's own lock across calls. Because it is recursive, the locking thread can go on
// using the other methods while other threads wait. That same thread must unlock, once for each
// lock.
STDMETHODIMP ParamEqDmo::Lock(LONG bLock) {
    if (bLock)
        m_lock.lock();
    else
        m_lock.unlock();
    return S_OK;
}

STDMETHODIMP ParamEqDmo::Process(ULONG ulSize, BYTE* pData, REFERENCE_TIME, DWORD dwFlags) {
    if (!pData && ulSize > 0) return E_POINTER;
    std::lock_guard guard(m_lock);
    // Only the input type is needed, as the samples are overwritten where they lie.
    if (!m_bInSet) return DMO_E_TYPE_NOT_SET;
    if (dwFlags & DMO_INPLACE_ZERO) {
        // The stream ended: the tail the band would ring out with is silence here.
        m_band.Reset();
        return S_FALSE;
    }
    FilterLocked(pData, ulSize);
    return S_OK;
}

void ParamEqDmo::FilterLocked(BYTE* data, DWORD bytes) {
    // Bytes after the last whole frame stay unfiltered. The zero test avoids a division by zero
    // while no layout is known.
    const size_t frames = m_layout.blockAlign ? bytes / m_layout.blockAlign : 0;
    if (frames == 0) return;
    if (m_layout.isFloat)
        m_band.Process(reinterpret_cast<float*>(data), frames);
    else
        m_band.Process(reinterpret_cast<int16_t*>(data), frames);
}

STDMETHODIMP ParamEqDmo::Clone(IMediaObjectInPlace** ppMediaObject) {
    if (!ppMediaObject) return E_POINTER;
    *ppMediaObject = nullptr;
    CComPtr<IMediaObjectInPlace> clone;
    HRESULT hr = Create(nullptr, IID_IMediaObjectInPlace, reinterpret_cast<void**>(&clone));
    if (FAILED(hr)) return hr;
    // The downcast holds because Create has just built this very class.
    auto* copy = static_cast<ParamEqDmo*>(clone.p);
    std::lock_guard guard(m_lock);
    copy->SetAllParameters(&m_params);
    // The input type goes first, because SetOutputType refuses to work without one. Filter history
    // and a parked buffer are not carried over.
    if (m_bInSet) copy->SetInputType(0, &m_inType, 0);
    if (m_bOutSet) copy->SetOutputType(0, &m_outType, 0);
    *ppMediaObject = clone.Detach();
    return S_OK;
}

STDMETHODIMP ParamEqDmo::GetLatency(REFERENCE_TIME* pLatencyTime) {
    if (!pLatencyTime) return E_POINTER;
    *pLatencyTime = 0;
    return S_OK;
}

// Values are checked as a set before anything is stored, so a refused call leaves the old band
// running. The lock keeps a change from landing in the middle of a block.
STDMETHODIMP ParamEqDmo::SetAllParameters(LPCDSFXParamEq p) {
    if (!p) return E_POINTER;
    if (!IsValid(*p)) return E_INVALIDARG;
    std::lock_guard guard(m_lock);
    m_params = *p;
    m_band.SetParameters(p->fCenter, p->fBandwidth, p->fGain);
    return S_OK;
}

STDMETHODIMP ParamEqDmo::GetAllParameters(LPDSFXParamEq p) {
    if (!p) return E_POINTER;
    std::lock_guard guard(m_lock);
    *p = m_params;
    return S_OK;
}

}  // namespace zp::dmo
