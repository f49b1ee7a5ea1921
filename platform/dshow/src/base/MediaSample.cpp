// Media samples of the pool allocator.
#include "zp/dshow/MediaSample.h"

#include <cstddef>
#include <cstring>

#include "zp/dshow/MemAllocator.h"

namespace zp::dshow {

// Wraps one buffer of an allocator together with its length, times, flags and optional media type.
// The sample is recycled, not deleted: when the last reference goes, Release hands it back to its
// allocator. Bits in m_flags say whether the stored times and type are valid, and both the single
// accessors and the bulk GetProperties and SetProperties work on that same state.
MediaSample::MediaSample(MemAllocator* allocator, BYTE* buffer, LONG size)
    : m_allocator(allocator), m_buffer(buffer), m_size(size) {}
MediaSample::~MediaSample() = default;

STDMETHODIMP MediaSample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IMediaSample) || IsEqualGUID(riid, IID_IMediaSample2)) {
        *ppv = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) MediaSample::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) MediaSample::Release() {
    // The count is kept in a local because the sample may already be in use again once
    // ReturnSample has been called.
    ULONG n = --m_refs;
    if (n == 0) m_allocator->ReturnSample(this);
    return n;
}

// Removes what the previous user left behind, while the buffer and its capacity stay. The media
// times need no clearing, since GetMediaTime refuses them while m_mediaTimeValid is false.
void MediaSample::Reset() {
    m_actual = 0;
    m_flags = 0;
    m_start = m_stop = 0;
    m_mediaTimeValid = false;
    m_type.Clear();
}

STDMETHODIMP MediaSample::GetPointer(BYTE** ppBuffer) {
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = m_buffer;
    return S_OK;
}
STDMETHODIMP_(LONG) MediaSample::GetSize() { return m_size; }

STDMETHODIMP MediaSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) {
    if (!pStart || !pEnd) return E_POINTER;
    if (!(m_flags & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_start;
    if (m_flags & AM_SAMPLE_STOPVALID) {
        *pEnd = m_stop;
        return S_OK;
    }
    *pEnd = m_start + 1;
    return VFW_S_NO_STOP_TIME;
}

// Both valid bits are dropped first, so a null start erases the times and a stop time without a
// start is ignored.
STDMETHODIMP MediaSample::SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) {
    m_flags &= ~DWORD(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    if (pStart) {
        m_start = *pStart;
        m_flags |= AM_SAMPLE_TIMEVALID;
        if (pEnd) {
            m_stop = *pEnd;
            m_flags |= AM_SAMPLE_STOPVALID;
        }
    }
    return S_OK;
}

STDMETHODIMP MediaSample::IsSyncPoint() { return (m_flags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }
STDMETHODIMP MediaSample::SetSyncPoint(BOOL b) {
    m_flags = b ? (m_flags | AM_SAMPLE_SPLICEPOINT) : (m_flags & ~DWORD(AM_SAMPLE_SPLICEPOINT));
    return S_OK;
}
STDMETHODIMP MediaSample::IsPreroll() { return (m_flags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }
STDMETHODIMP MediaSample::SetPreroll(BOOL b) {
    m_flags = b ? (m_flags | AM_SAMPLE_PREROLL) : (m_flags & ~DWORD(AM_SAMPLE_PREROLL));
    return S_OK;
}
STDMETHODIMP_(LONG) MediaSample::GetActualDataLength() { return m_actual; }
STDMETHODIMP MediaSample::SetActualDataLength(LONG length) {
    // The length may reach the buffer capacity but not pass it; a rejected value leaves the old
    // length in place.
    if (length < 0 || length > m_size) return VFW_E_BUFFER_OVERFLOW;
    m_actual = length;
    return S_OK;
}

// S_FALSE with a null pointer means the type has not changed. Otherwise the caller gets a separate
// copy to release with DeleteMediaType.
STDMETHODIMP MediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
    if (!ppMediaType) return E_POINTER;
    *ppMediaType = nullptr;
    if (!(m_flags & AM_SAMPLE_TYPECHANGED)) return S_FALSE;
    *ppMediaType = CreateMediaType(&m_type);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP MediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
    if (!pMediaType) {
        m_type.Clear();
        m_flags &= ~DWORD(AM_SAMPLE_TYPECHANGED);
        return S_OK;
    }
    m_type = *pMediaType;
    m_flags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

STDMETHODIMP MediaSample::IsDiscontinuity() { return (m_flags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE; }
STDMETHODIMP MediaSample::SetDiscontinuity(BOOL b) {
    m_flags = b ? (m_flags | AM_SAMPLE_DATADISCONTINUITY) : (m_flags & ~DWORD(AM_SAMPLE_DATADISCONTINUITY));
    return S_OK;
}

STDMETHODIMP MediaSample::GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) {
    if (!pStart || !pEnd) return E_POINTER;
    if (!m_mediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
    *pStart = m_mediaStart;
    *pEnd = m_mediaStop;
    return S_OK;
}
STDMETHODIMP MediaSample::SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) {
    if (!pStart) {
        m_mediaTimeValid = false;
        return S_OK;
    }
    // Unlike SetTime, a start without an end is an error, and the media times set earlier stay as
    // they were.
    if (!pEnd) return E_POINTER;
    m_mediaStart = *pStart;
    m_mediaStop = *pEnd;
    m_mediaTimeValid = true;
    return S_OK;
}

STDMETHODIMP MediaSample::GetProperties(DWORD cb, BYTE* pb) {
    if (!pb) return E_POINTER;
    AM_SAMPLE2_PROPERTIES p{};
    p.cbData = cb;
    p.dwSampleFlags = m_flags;
    p.lActual = m_actual;
    p.tStart = m_start;
    p.tStop = m_stop;
    // This points at the sample's own type and is not a copy: the caller must not free it, and its
    // contents change with the next SetMediaType or Reset.
    p.pMediaType = (m_flags & AM_SAMPLE_TYPECHANGED) ? &m_type : nullptr;
    p.pbBuffer = m_buffer;
    p.cbBuffer = m_size;
    // A smaller caller structure receives only the leading fields that fit.
    std::memcpy(pb, &p, std::min<std::size_t>(cb, sizeof(p)));
    return S_OK;
}

STDMETHODIMP MediaSample::SetProperties(DWORD cb, const BYTE* pb) {
    if (!pb) return E_POINTER;
    // The caller must supply everything up to and including pMediaType. The buffer pointer and
    // size after it are never applied, as those belong to the allocator.
    if (cb < offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer)) return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES p{};
    std::memcpy(&p, pb, std::min<std::size_t>(cb, sizeof(p)));
    // Checked before the first write, so a bad length leaves the sample untouched.
    if (p.lActual < 0 || p.lActual > m_size) return E_INVALIDARG;
    // The type-changed bit is held back until SetMediaType has stored a type, so it is not set
    // when pMediaType is null.
    m_flags = p.dwSampleFlags & ~DWORD(AM_SAMPLE_TYPECHANGED);
    m_actual = p.lActual;
    m_start = p.tStart;
    m_stop = p.tStop;
    if ((p.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && p.pMediaType) SetMediaType(p.pMediaType);
    return S_OK;
}

}  // namespace zp::dshow
