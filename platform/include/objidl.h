// Object interfaces beyond IUnknown that the media framework uses: IPersist and monikers by name.
#pragma once

#include "unknwn.h"

DEFINE_GUID(IID_IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

interface DECLSPEC_NOVTABLE IPersist : public IUnknown {
    STDMETHOD(GetClassID)(CLSID* pClassID) PURE;
};
ZP_UUIDOF(IPersist, IID_IPersist);

// Named only: monikers and bind contexts are passed through, never implemented here.
interface IMoniker;
interface IBindCtx;
interface IStream;
