// The registry of DirectX Media Objects: categories, registration and enumeration.
#pragma once

#include "mediaobj.h"

DEFINE_GUID(DMOCATEGORY_AUDIO_DECODER, 0x57F2DB8B, 0xE6BB, 0x4513, 0x9D, 0x43, 0xDC, 0xD2, 0xA6, 0x59, 0x31, 0x25);
DEFINE_GUID(DMOCATEGORY_AUDIO_ENCODER, 0x33D9A761, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(DMOCATEGORY_VIDEO_DECODER, 0x4A69B442, 0x28BE, 0x4991, 0x96, 0x9C, 0xB5, 0x00, 0xAD, 0xF5, 0xD8, 0xA8);
DEFINE_GUID(DMOCATEGORY_VIDEO_ENCODER, 0x33D9A760, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(DMOCATEGORY_AUDIO_EFFECT, 0xF3602B3F, 0x0592, 0x48DF, 0xA4, 0xCD, 0x67, 0x47, 0x21, 0xE7, 0xEB, 0xEB);
DEFINE_GUID(DMOCATEGORY_VIDEO_EFFECT, 0xD990EE14, 0x776C, 0x4723, 0xBE, 0x46, 0x3D, 0xA2, 0xF5, 0x6F, 0x10, 0xB9);
DEFINE_GUID(DMOCATEGORY_AUDIO_CAPTURE_EFFECT, 0xF665AABA, 0x3E09, 0x4920, 0xAA, 0x5F, 0x21, 0x98, 0x11, 0x14, 0x8F, 0x09);

typedef struct _DMO_PARTIAL_MEDIATYPE {
    GUID type;
    GUID subtype;
} DMO_PARTIAL_MEDIATYPE, *PDMO_PARTIAL_MEDIATYPE;

typedef enum DMO_REGISTER_FLAGS { DMO_REGISTERF_IS_KEYED = 0x1 } DMO_REGISTER_FLAGS;
typedef enum DMO_ENUM_FLAGS { DMO_ENUMF_INCLUDE_KEYED = 0x1 } DMO_ENUM_FLAGS;

// Adds or replaces an object of a category with its name (at most 79 characters are kept) and
// the stream types it takes and gives.
STDAPI DMORegister(LPCWSTR szName, REFCLSID clsidDMO, REFGUID guidCategory, DWORD dwFlags, DWORD cInTypes,
                   const DMO_PARTIAL_MEDIATYPE* pInTypes, DWORD cOutTypes, const DMO_PARTIAL_MEDIATYPE* pOutTypes);
// Removes the object from the category (GUID_NULL: from every category); S_FALSE when it was absent.
STDAPI DMOUnregister(REFCLSID clsidDMO, REFGUID guidCategory);
// Enumerates the objects of a category (GUID_NULL: all) that take one of the input types and give
// one of the output types (a null subtype matches any); keyed objects only with DMO_ENUMF_INCLUDE_KEYED.
STDAPI DMOEnum(REFGUID guidCategory, DWORD dwFlags, DWORD cInTypes, const DMO_PARTIAL_MEDIATYPE* pInTypes,
               DWORD cOutTypes, const DMO_PARTIAL_MEDIATYPE* pOutTypes, IEnumDMO** ppEnum);
// The registered name, into a buffer of 80 characters.
STDAPI DMOGetName(REFCLSID clsidDMO, WCHAR szName[80]);
