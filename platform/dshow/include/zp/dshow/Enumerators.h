// Enumerators over a snapshot: pins, filters and media types are copied when the enumerator is
// made, so it stays valid however the filter or graph changes afterwards.
#pragma once

#include <vector>

#include "atlbase.h"
#include "zp/com/ClassRegistry.h"
#include "zp/com/Unknown.h"
#include "zp/dshow/MediaType.h"

namespace zp::dshow {

// Walks a fixed list with a cursor. The template serves interface pointers; media types have their
// own class because they are structures to copy, not objects with a reference count. Create moves
// a list into a new object, Next hands out entries and advances the cursor, Skip and Reset just
// move it, and Clone makes a second object with its own list and cursor. The list itself stays as
// it was at construction.
template <class Enum, class Item, const IID& EnumIid>
class InterfaceEnumerator final : public com::UnknownBase, public Enum {
public:
    explicit InterfaceEnumerator(std::vector<CComPtr<Item>> items, size_t pos = 0) : m_items(std::move(items)), m_pos(pos) {}
    static HRESULT Create(std::vector<CComPtr<Item>> items, Enum** out) {
        // EnumIid must be the IID of Enum: the cast of out holds only because the object answers
        // that IID with an Enum pointer.
        return com::CreateObject<InterfaceEnumerator>(nullptr, EnumIid, reinterpret_cast<void**>(out), std::move(items));
    }
    ZP_COM_REFCOUNT
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, EnumIid)) return com::GetInterface(static_cast<Enum*>(this), ppv);
        return E_NOINTERFACE;
    }
    STDMETHODIMP Next(ULONG count, Item** out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        // For a single item the return code tells whether the slot was filled; for more, the
        // caller needs the number.
        if (count > 1 && !fetched) return E_INVALIDARG;
        ULONG n = 0;
        while (n < count && m_pos < m_items.size()) {
            out[n] = m_items[m_pos++];
            // Copying the raw pointer out of the CComPtr adds no reference, so the caller's own is
            // taken here. The list must hold no null pointers.
            out[n]->AddRef();
            ++n;
        }
        if (fetched) *fetched = n;
        // With three items, Next(2) fills two and gives S_OK; a second Next(2) fills one and gives
        // S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        // The clamp keeps the cursor inside the list: with 5 items and the cursor at 3, Skip(4)
        // gives min(5, 7) = 5.
        m_pos = std::min(m_items.size(), m_pos + count);
        return m_pos < m_items.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        m_pos = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Enum** out) override {
        if (!out) return E_POINTER;
        return com::CreateObject<InterfaceEnumerator>(nullptr, EnumIid, reinterpret_cast<void**>(out), m_items, m_pos);
    }

private:
    std::vector<CComPtr<Item>> m_items;
    size_t m_pos;
};

using PinEnumerator = InterfaceEnumerator<IEnumPins, IPin, IID_IEnumPins>;
using FilterEnumerator = InterfaceEnumerator<IEnumFilters, IBaseFilter, IID_IEnumFilters>;

class MediaTypeEnumerator final : public com::UnknownBase, public IEnumMediaTypes {
public:
    explicit MediaTypeEnumerator(std::vector<MediaType> types, size_t pos = 0) : m_types(std::move(types)), m_pos(pos) {}
    static HRESULT Create(std::vector<MediaType> types, IEnumMediaTypes** out) {
        return com::CreateObject<MediaTypeEnumerator>(nullptr, IID_IEnumMediaTypes, reinterpret_cast<void**>(out),
                                                      std::move(types));
    }
    ZP_COM_REFCOUNT
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IEnumMediaTypes))
            return com::GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
        return E_NOINTERFACE;
    }
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        if (count > 1 && !fetched) return E_INVALIDARG;
        ULONG n = 0;
        while (n < count && m_pos < m_types.size()) {
            // Each entry handed out is a separately allocated copy that the caller must free; the
            // list keeps its own.
            out[n] = CreateMediaType(&m_types[m_pos++]);
            if (!out[n]) break;
            ++n;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        m_pos = std::min(m_types.size(), m_pos + count);
        return m_pos < m_types.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        m_pos = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumMediaTypes** out) override {
        if (!out) return E_POINTER;
        // MediaType copies deep, so the clone shares no format block with this object and goes on
        // from the same position.
        return com::CreateObject<MediaTypeEnumerator>(nullptr, IID_IEnumMediaTypes, reinterpret_cast<void**>(out), m_types,
                                                      m_pos);
    }

private:
    std::vector<MediaType> m_types;
    size_t m_pos;
};

}  // namespace zp::dshow
