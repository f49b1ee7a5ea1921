// An AM_MEDIA_TYPE that owns its format block: copies deep, frees on destruction.
#pragma once

#include "dshow.h"

namespace zp::dshow {

class MediaType : public AM_MEDIA_TYPE {
public:
    MediaType();
    MediaType(const AM_MEDIA_TYPE& other);
    MediaType(const MediaType& other);
    MediaType& operator=(const AM_MEDIA_TYPE& other);
    MediaType& operator=(const MediaType& other);
    ~MediaType();

    void Clear();
    // Replaces the format block with a copy of `size` bytes (or zeros when data is null).
    bool SetFormat(REFGUID formatType, const void* data, ULONG size);
    template <class T>
    T* Format() const { return cbFormat >= sizeof(T) ? reinterpret_cast<T*>(pbFormat) : nullptr; }

    // Exact comparison of types and format blocks.
    bool Equals(const AM_MEDIA_TYPE& other) const;
    // A partial type (null major, sub or format type) matches whatever it leaves open.
    static bool MatchesPartial(const AM_MEDIA_TYPE& candidate, const AM_MEDIA_TYPE& partial);
    static bool IsPartial(const AM_MEDIA_TYPE& mt);
};

// Media types the framework builds for the formats it streams.
MediaType MakeVideoType(REFGUID subtype, int width, int height, REFERENCE_TIME avgTimePerFrame);
MediaType MakePcmType(int sampleRate, int channels, int bitsPerSample = 16);
// Bits per pixel of the uncompressed video subtypes (0 for others).
int VideoBitsPerPixel(REFGUID subtype);
DWORD VideoFourCC(REFGUID subtype);

}  // namespace zp::dshow
