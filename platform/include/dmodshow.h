// The filter that hosts a DirectX Media Object in a filter graph.
#pragma once

#include "objbase.h"
#include "uuids.h"

DEFINE_GUID(IID_IDMOWrapperFilter, 0x52D6F586, 0x9F0F, 0x4824, 0x8F, 0xC8, 0xE3, 0x2C, 0xA0, 0x49, 0x30, 0xC2);

interface DECLSPEC_NOVTABLE IDMOWrapperFilter : public IUnknown {
    // Creates the object of class clsidDMO (registered in category catDMO) and builds the pins for
    // its streams. Fails when the filter has pins connected or the object cannot be created.
    STDMETHOD(Init)(REFCLSID clsidDMO, REFCLSID catDMO) PURE;
};
ZP_UUIDOF(IDMOWrapperFilter, IID_IDMOWrapperFilter);
