// IUnknown and IClassFactory, the roots of every COM interface, and the macros interfaces are
// declared with.
#pragma once

#include <type_traits>

#include "windef.h"
#include "winerror.h"
#include "guiddef.h"

#ifndef interface
// Interfaces are structs, so their methods are public without an access specifier.
#define interface struct
#endif
// The name goes in its own parentheses: STDMETHOD(LockServer)(BOOL fLock) PURE becomes a pure
// virtual LockServer(BOOL) that returns HRESULT.
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODV(method) virtual HRESULT STDMETHODVCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDMETHODVCALLTYPE
#define PURE = 0
#define THIS_
// C++ passes the object pointer implicitly, so THIS leaves an empty parameter list and THIS_
// vanishes before the first real parameter.
#define THIS void
#define DECLARE_INTERFACE(iface) interface DECLSPEC_NOVTABLE iface
#define DECLARE_INTERFACE_(iface, base) interface DECLSPEC_NOVTABLE iface : public base
#define STDAPI extern "C" HRESULT STDAPICALLTYPE
#define STDAPI_(type) extern "C" type STDAPICALLTYPE
#define STDAPIV extern "C" HRESULT
#define STDAPIV_(type) extern "C" type
#define WINOLEAPI STDAPI
#define WINOLEAPI_(type) STDAPI_(type)

// __uuidof(Interface): each interface header ties its type to its IID with ZP_UUIDOF.
template <class T>
struct zp_uuid_of;
// zp_uuid_of has no general definition, so __uuidof on a type without a ZP_UUIDOF line fails to
// compile. The caller supplies the closing semicolon.
#define ZP_UUIDOF(type, iid)                          \
    template <>                                       \
    struct zp_uuid_of<type> {                         \
        static constexpr const GUID& value = iid;     \
    }
// References and const are stripped first, because only the plain type is specialised.
#define __uuidof(type) (zp_uuid_of<std::remove_cv_t<std::remove_reference_t<type>>>::value)
// Expands to two arguments. For an IClassFactory** the decltype gives IClassFactory&, so the IID
// follows the pointer's type and the two cannot disagree.
#define IID_PPV_ARGS(pp) \
    zp_uuid_of<std::remove_cv_t<std::remove_reference_t<decltype(**(pp))>>>::value, reinterpret_cast<void**>(pp)

DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// Declaration order fixes the vtable slots, which callers and implementations must share. The
// typed QueryInterface is a template, hence not virtual, and takes no slot.
interface DECLSPEC_NOVTABLE IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
    STDMETHOD_(ULONG, AddRef)() PURE;
    STDMETHOD_(ULONG, Release)() PURE;

    // Typed form of QueryInterface, as the system's headers offer it.
    template <class Q>
    HRESULT QueryInterface(Q** pp) { return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp)); }
};
typedef IUnknown* LPUNKNOWN;
ZP_UUIDOF(IUnknown, IID_IUnknown);

interface DECLSPEC_NOVTABLE IClassFactory : public IUnknown {
    STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) PURE;
    STDMETHOD(LockServer)(BOOL fLock) PURE;
};
typedef IClassFactory* LPCLASSFACTORY;
ZP_UUIDOF(IClassFactory, IID_IClassFactory);
