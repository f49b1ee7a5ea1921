// Class ids and control interfaces of the in-house filters: the subtitle filter and the audio EQ
// filter (a pass-through that hands every audio sample to a registered callback).
#pragma once

#include <strmif.h>
#include <unknwn.h>

// "Zorbel SubTitle Filter"
DEFINE_GUID(CLSID_ZorbelSubTitleFilter, 0x11FB3571, 0xB10A, 0x45F2, 0x93, 0x09, 0x2F, 0x62, 0x05, 0x35, 0xE8, 0x78);
DEFINE_GUID(IID_ISubTitleCtrl, 0x214C52B5, 0xE0E0, 0x432C, 0xBA, 0x7D, 0x02, 0xF9, 0x37, 0x33, 0xF2, 0x84);
DEFINE_GUID(IID_ISubTitleClasses, 0x0EDF128A, 0x9EA6, 0x49BD, 0xBC, 0xDB, 0xD1, 0x24, 0x00, 0x3F, 0xED, 0x10);
// "Zorbel Audio EQ Filter"
DEFINE_GUID(CLSID_ZorbelAudioEQFilter, 0xFA1EFAEA, 0x8EF2, 0x4705, 0x81, 0x14, 0xF1, 0x4F, 0xAA, 0x5E, 0xAC, 0x24);
DEFINE_GUID(IID_ISampleTap, 0xAF6830E2, 0x4507, 0x4493, 0x9E, 0xBB, 0x87, 0x3B, 0xC3, 0x65, 0x78, 0x40);

// Called on the streaming thread for every audio sample that passes the audio EQ filter:
// the sample, two words that are not used (0), and the context given at registration.
typedef int (*SampleCallback)(IMediaSample* pSample, DWORD dwReserved1, DWORD dwReserved2, void* pContext);

// The subtitle entry list that LoadSubtitle fills (124 bytes in the 32-bit layout): one entry per
// language class, three strings each (class, name, language), allocated with CoTaskMemAlloc; the
// caller frees each with CoTaskMemFree.
struct SUBTITLE_ENTRY_LIST {
    int count;                 // entries used, at most 10
    LPWSTR pszClass[10];
    LPWSTR pszName[10];
    LPWSTR pszLanguage[10];
};

// The text style handed to SetStyle (120 bytes).
#pragma pack(push, 1)
struct SUBTITLE_STYLE_RECORD {
    char szFace[100];          // font face in the ANSI code page, zero-terminated
    int nParam1;               // font height in pixels (0: the filter's default)
    int nParam2;               // font weight: 400 normal, 700 bold (0: default)
    BYTE abyParam[3];          // text colour: red, green, blue
    BYTE byUnused;             // 0
    int nParam3;               // outline width in pixels (0: default)
    int nParam4;               // bottom margin in pixels (0: default)
};
#pragma pack(pop)
static_assert(sizeof(SUBTITLE_STYLE_RECORD) == 120, "the style record is 120 bytes");

interface DECLSPEC_NOVTABLE ISubTitleCtrl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE LoadSubtitle(LPCWSTR pszSource, SUBTITLE_ENTRY_LIST* pList) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSubtitleFile(LPCWSTR pszSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE SelectEntry(int nIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStyle(const SUBTITLE_STYLE_RECORD* pStyle) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShowSubtitle(BOOL bShow) = 0;
};
ZP_UUIDOF(ISubTitleCtrl, IID_ISubTitleCtrl);

// The language classes of the subtitle document in use, and which of them shows. A filter
// without a document has no classes and shows class -1.
interface DECLSPEC_NOVTABLE ISubTitleClasses : public IUnknown {
    // The classes the document declares, in declared order (0 without a document).
    virtual HRESULT STDMETHODCALLTYPE GetClassCount(int* pnCount) = 0;
    // The class's name and language (either may be empty), allocated with CoTaskMemAlloc; the
    // caller frees both with CoTaskMemFree. E_INVALIDARG for an index out of range.
    virtual HRESULT STDMETHODCALLTYPE GetClassEntry(int nIndex, LPWSTR* ppszName, LPWSTR* ppszLanguage) = 0;
    // The index of the class shown, -1 when there is none.
    virtual HRESULT STDMETHODCALLTYPE GetShownClass(int* pnIndex) = 0;
    // Shows exactly that class (whether or not it has cues); E_INVALIDARG for an index out of range.
    virtual HRESULT STDMETHODCALLTYPE ShowClass(int nIndex) = 0;
};
ZP_UUIDOF(ISubTitleClasses, IID_ISubTitleClasses);

interface DECLSPEC_NOVTABLE ISampleTap : public IUnknown {
    // A new registration replaces the old one; a null callback ends the calls. Returns once no
    // call of the previous callback is running.
    virtual HRESULT STDMETHODCALLTYPE SetCallback(SampleCallback pfnCallback, void* pContext) = 0;
};
ZP_UUIDOF(ISampleTap, IID_ISampleTap);
