// Helpers for media object stream types; format blocks come from the COM task allocator.
#pragma once

#include "mediaobj.h"

// Clears the type and allocates a zeroed format block of cbFormat bytes (none for 0).
STDAPI MoInitMediaType(DMO_MEDIA_TYPE* pmt, DWORD cbFormat);
// Frees the format block and releases pUnk; the structure itself stays.
STDAPI MoFreeMediaType(DMO_MEDIA_TYPE* pmt);
// Deep copy into an uninitialised destination.
STDAPI MoCopyMediaType(DMO_MEDIA_TYPE* pmtDest, const DMO_MEDIA_TYPE* pmtSrc);
// Allocates a type with the task allocator and initialises it as MoInitMediaType does.
STDAPI MoCreateMediaType(DMO_MEDIA_TYPE** ppmt, DWORD cbFormat);
// Frees a type made by MoCreateMediaType or MoDuplicateMediaType.
STDAPI MoDeleteMediaType(DMO_MEDIA_TYPE* pmt);
STDAPI MoDuplicateMediaType(DMO_MEDIA_TYPE** ppmtDest, const DMO_MEDIA_TYPE* pmtSrc);
