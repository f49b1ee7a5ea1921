// IDispatch, the automation base of the graph's control interfaces. Automation itself (type
// information, invoking by id) is not offered: those methods answer E_NOTIMPL.
#pragma once

#include "unknwn.h"

typedef LONG DISPID;
typedef DWORD LCID;
struct tagDISPPARAMS;
struct tagVARIANT;
struct tagEXCEPINFO;
interface ITypeInfo;

DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

interface DECLSPEC_NOVTABLE IDispatch : public IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) PURE;
    STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) PURE;
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) PURE;
    STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, tagDISPPARAMS* pDispParams,
                      tagVARIANT* pVarResult, tagEXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
};
ZP_UUIDOF(IDispatch, IID_IDispatch);
