// Counted-reference smart pointers: CComPtr holds one reference and releases it when assigned,
// cleared or destroyed; CComQIPtr acquires its interface by QueryInterface.
#pragma once

#include <memory>
#include <utility>

#include "objbase.h"

// Keeps COM reference counts in step with the lifetime of C++ objects. Copying a pointer adds a
// reference, moving hands one over, and both leave the old object to be released after p has
// changed. CComQIPtr builds on this by filling p straight from QueryInterface, whose result
// already carries a reference. Code that writes into p directly needs it to be null first, or the
// held reference is lost.
template <class T>
class CComPtr {
public:
    T* p = nullptr;

    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* lp) noexcept : p(lp) { if (p) p->AddRef(); }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    // Takes over the other pointer's reference, so the count stays the same.
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* lp) noexcept {
        if (lp != p) {
            // The new object gains its reference before the old one is released, since the old one
            // may be all that keeps it alive.
            if (lp) lp->AddRef();
            T* old = std::exchange(p, lp);
            if (old) old->Release();
        }
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept {
        if (this != std::addressof(other)) {  // operator& is the out-parameter form here
            T* old = std::exchange(p, std::exchange(other.p, nullptr));
            if (old) old->Release();
        }
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept { Release(); return *this; }

    // Lends the raw pointer without a reference; it is good only while something else holds the
    // object.
    operator T*() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    T* operator->() const noexcept { return p; }
    bool operator!() const noexcept { return p == nullptr; }
    bool operator==(T* other) const noexcept { return p == other; }
    bool operator==(std::nullptr_t) const noexcept { return p == nullptr; }
    bool operator<(T* other) const noexcept { return p < other; }

    // Out-parameter use: whatever was held is released first, so nothing leaks when reused.
    T** operator&() noexcept { Release(); return &p; }

    void Release() noexcept {
        // p is nulled before the call, so code run by the object's destruction finds this pointer
        // already empty.
        if (T* old = std::exchange(p, nullptr)) old->Release();
    }
    // Takes over a reference the caller already owns, with no AddRef.
    void Attach(T* lp) noexcept {
        T* old = std::exchange(p, lp);
        if (old) old->Release();
    }
    // The caller now owns the reference and must release it.
    T* Detach() noexcept { return std::exchange(p, nullptr); }
    HRESULT CopyTo(T** ppT) const noexcept {
        if (!ppT) return E_POINTER;
        *ppT = p;
        // The copy handed out has its own reference; an empty pointer yields null and S_OK.
        if (p) p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) const noexcept {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (!p) return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }
    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) noexcept {
        // The new object is written straight into p, so the old reference must go first.
        Release();
        return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void**>(&p));
    }
    // One object may expose different pointers for different interfaces, but COM requires its
    // IUnknown pointer to stay the same, so those are compared.
    bool IsEqualObject(IUnknown* other) const noexcept {
        if (!p && !other) return true;
        if (!p || !other) return false;
        CComPtr<IUnknown> a, b;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a.p));
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b.p));
        return a.p == b.p;
    }
};

template <class T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(std::nullptr_t) noexcept {}
    CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    CComQIPtr(IUnknown* unk) noexcept { Assign(unk); }
    template <class U, class = std::enable_if_t<!std::is_same_v<U, T> && !std::is_same_v<U, IUnknown>>>
    CComQIPtr(U* other) noexcept { Assign(other); }

    CComQIPtr& operator=(T* lp) noexcept { CComPtr<T>::operator=(lp); return *this; }
    CComQIPtr& operator=(const CComQIPtr& other) noexcept { CComPtr<T>::operator=(other.p); return *this; }
    CComQIPtr& operator=(IUnknown* unk) noexcept { CComPtr<T>::Release(); Assign(unk); return *this; }

private:
    // Overwrites p without releasing it: constructors start from null, and assignment releases
    // first.
    void Assign(IUnknown* unk) noexcept {
        if (unk) unk->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&this->p));
    }
};

// With T as IUnknown the general template would declare the same constructor twice, so this case
// has its own class.
template <>
class CComQIPtr<IUnknown> : public CComPtr<IUnknown> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(IUnknown* unk) noexcept {
        if (unk) unk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&p));
    }
};
