// Media type ownership and comparison, and the task-allocator helpers of strmif.h.
#include "zp/dshow/MediaType.h"

#include <algorithm>
#include <cstring>

namespace zp::dshow {
namespace {

// Gives AM_MEDIA_TYPE value semantics and supplies the global helpers that free, copy and create
// such structures. CopyInto is the shared deep copy: it duplicates the format block with the task
// allocator and adds a reference to pUnk, while FreeMediaType undoes both. MediaType builds its
// constructors, assignment and destructor on that pair. The remaining functions compare types,
// match them against partial ones, and build video and audio formats.
void ZeroType(AM_MEDIA_TYPE& mt) { std::memset(&mt, 0, sizeof(mt)); }

// Overwrites dst without freeing it, so dst must not own a format block or pUnk beforehand.
HRESULT CopyInto(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src) {
    dst = src;
    dst.pbFormat = nullptr;
    dst.cbFormat = 0;
    if (src.cbFormat && src.pbFormat) {
        dst.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src.cbFormat));
        if (!dst.pbFormat) {
            // No reference has been added yet, so the copied pointer is dropped; a later
            // FreeMediaType would otherwise release a reference dst never held.
            dst.pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(dst.pbFormat, src.pbFormat, src.cbFormat);
        dst.cbFormat = src.cbFormat;
    }
    if (dst.pUnk) dst.pUnk->AddRef();
    return S_OK;
}

}  // namespace

MediaType::MediaType() { ZeroType(*this); }
MediaType::MediaType(const AM_MEDIA_TYPE& other) {
    ZeroType(*this);
    CopyInto(*this, other);
}
MediaType::MediaType(const MediaType& other) : MediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}
MediaType& MediaType::operator=(const AM_MEDIA_TYPE& other) {
    // Clearing first would destroy the source on self-assignment. That can happen when a sample's
    // GetProperties result, which points at its own type, is passed back to SetProperties.
    if (&other != this) {
        Clear();
        CopyInto(*this, other);
    }
    return *this;
}
MediaType& MediaType::operator=(const MediaType& other) { return *this = static_cast<const AM_MEDIA_TYPE&>(other); }
MediaType::~MediaType() { FreeMediaType(*this); }

// FreeMediaType leaves the GUIDs and sizes alone; zeroing them as well makes the type count as
// partial again.
void MediaType::Clear() {
    FreeMediaType(*this);
    ZeroType(*this);
}

// The old block is freed first, so data must not point into this type's own format. Null data
// gives a zero-filled block, and size 0 succeeds without a block.
bool MediaType::SetFormat(REFGUID formatType, const void* data, ULONG size) {
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
    formattype = formatType;
    if (!size) return true;
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!pbFormat) return false;
    if (data)
        std::memcpy(pbFormat, data, size);
    else
        std::memset(pbFormat, 0, size);
    // Set only after the allocation succeeded, so cbFormat never claims bytes that are not there.
    cbFormat = size;
    return true;
}

// Compares the three GUIDs and the format bytes; sample size, the flags and pUnk do not count.
bool MediaType::Equals(const AM_MEDIA_TYPE& o) const {
    return IsEqualGUID(majortype, o.majortype) && IsEqualGUID(subtype, o.subtype) &&
           IsEqualGUID(formattype, o.formattype) && cbFormat == o.cbFormat &&
           (cbFormat == 0 || (pbFormat && o.pbFormat && std::memcmp(pbFormat, o.pbFormat, cbFormat) == 0));
}

bool MediaType::IsPartial(const AM_MEDIA_TYPE& mt) {
    return IsEqualGUID(mt.majortype, GUID_NULL) || IsEqualGUID(mt.subtype, GUID_NULL) ||
           IsEqualGUID(mt.formattype, GUID_NULL);
}

// GUID_NULL in p is a wildcard for that field. The format bytes are compared only if p names a
// format type and carries a block, so a p with just the video major type accepts every video type.
bool MediaType::MatchesPartial(const AM_MEDIA_TYPE& c, const AM_MEDIA_TYPE& p) {
    if (!IsEqualGUID(p.majortype, GUID_NULL) && !IsEqualGUID(p.majortype, c.majortype)) return false;
    if (!IsEqualGUID(p.subtype, GUID_NULL) && !IsEqualGUID(p.subtype, c.subtype)) return false;
    if (!IsEqualGUID(p.formattype, GUID_NULL)) {
        if (!IsEqualGUID(p.formattype, c.formattype)) return false;
        if (p.cbFormat && (p.cbFormat != c.cbFormat || std::memcmp(p.pbFormat, c.pbFormat, p.cbFormat) != 0))
            return false;
    }
    return true;
}

int VideoBitsPerPixel(REFGUID s) {
    if (IsEqualGUID(s, MEDIASUBTYPE_RGB32) || IsEqualGUID(s, MEDIASUBTYPE_ARGB32)) return 32;
    if (IsEqualGUID(s, MEDIASUBTYPE_RGB24)) return 24;
    if (IsEqualGUID(s, MEDIASUBTYPE_YUY2) || IsEqualGUID(s, MEDIASUBTYPE_UYVY) || IsEqualGUID(s, MEDIASUBTYPE_RGB565) ||
        IsEqualGUID(s, MEDIASUBTYPE_RGB555))
        return 16;
    // These 4:2:0 layouts store 8 bits of luma per pixel plus two chroma planes at quarter
    // resolution, 8 + 2 + 2 = 12 on average.
    if (IsEqualGUID(s, MEDIASUBTYPE_YV12) || IsEqualGUID(s, MEDIASUBTYPE_I420) || IsEqualGUID(s, MEDIASUBTYPE_IYUV) ||
        IsEqualGUID(s, MEDIASUBTYPE_NV12))
        return 12;
    return 0;
}

DWORD VideoFourCC(REFGUID s) {
    if (IsEqualGUID(s, MEDIASUBTYPE_RGB32) || IsEqualGUID(s, MEDIASUBTYPE_ARGB32) || IsEqualGUID(s, MEDIASUBTYPE_RGB24))
        return BI_RGB;
    return s.Data1;  // the FOURCC subtypes carry their code in Data1
}

// Example: 640x480 RGB32 with 400,000 units per frame (25 fps) gives an image of 1,228,800 bytes
// and a bit rate of 245,760,000. A frame time of zero or less leaves the rate at 0.
MediaType MakeVideoType(REFGUID subtype, int width, int height, REFERENCE_TIME avgTimePerFrame) {
    MediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.bFixedSizeSamples = TRUE;
    VIDEOINFOHEADER vih{};
    vih.rcSource = {0, 0, width, height};
    vih.rcTarget = vih.rcSource;
    vih.AvgTimePerFrame = avgTimePerFrame;
    BITMAPINFOHEADER& bi = vih.bmiHeader;
    bi.biSize = sizeof(BITMAPINFOHEADER);
    bi.biWidth = width;
    bi.biHeight = VideoFourCC(subtype) == BI_RGB ? -height : height;  // top-down RGB
    bi.biPlanes = 1;
    bi.biBitCount = WORD(VideoBitsPerPixel(subtype));
    bi.biCompression = VideoFourCC(subtype);
    // Uses height and not biHeight, which is negative for top-down RGB. The 64-bit product
    // matters: 16384 x 16384 x 32 bits overflows an int, though the resulting byte count fits.
    bi.biSizeImage = DWORD((std::int64_t(width) * height * bi.biBitCount) / 8);
    mt.lSampleSize = bi.biSizeImage;
    // A stream may claim any frame duration: the rate saturates at what the field holds.
    if (avgTimePerFrame > 0)
        vih.dwBitRate = DWORD(std::min(double(bi.biSizeImage) * 8 * 1e7 / double(avgTimePerFrame), double(UINT32_MAX)));
    mt.SetFormat(FORMAT_VideoInfo, &vih, sizeof(vih));
    return mt;
}

// 32 bits per sample means float, other depths mean integer PCM. 48,000 Hz stereo at 16 bits gives
// a block of 2 * 16 / 8 = 4 bytes and 192,000 bytes per second.
MediaType MakePcmType(int sampleRate, int channels, int bitsPerSample) {
    MediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = bitsPerSample == 32 ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
    mt.bFixedSizeSamples = TRUE;
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = bitsPerSample == 32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    wfx.nChannels = WORD(channels);
    wfx.nSamplesPerSec = DWORD(sampleRate);
    wfx.wBitsPerSample = WORD(bitsPerSample);
    wfx.nBlockAlign = WORD(channels * bitsPerSample / 8);
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    mt.lSampleSize = wfx.nBlockAlign;
    mt.SetFormat(FORMAT_WaveFormatEx, &wfx, sizeof(wfx));
    return mt;
}

}  // namespace zp::dshow

// Frees what the structure owns, not the structure itself. The pointers are nulled, so a second
// call does nothing.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt) {
    CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

// Only for structures that came from the task allocator, such as those of CreateMediaType; a local
// or member type needs FreeMediaType.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt) return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource) {
    if (!pmtTarget || !pmtSource) return E_POINTER;
    return zp::dshow::CopyInto(*pmtTarget, *pmtSource);
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
    if (!pSrc) return nullptr;
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt) return nullptr;
    if (FAILED(zp::dshow::CopyInto(*mt, *pSrc))) {
        // Freeing the bare structure is enough, because a failed CopyInto leaves it owning neither
        // a format block nor a reference.
        CoTaskMemFree(mt);
        return nullptr;
    }
    return mt;
}
