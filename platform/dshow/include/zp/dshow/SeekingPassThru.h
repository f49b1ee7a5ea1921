// IMediaSeeking of a renderer or transform: every call goes to the upstream pin it is connected
// to, so the graph can seek a source through the filters in front of it.
#pragma once

#include "zp/dshow/BasePin.h"

namespace zp::dshow {

// Relays seeking calls one step upstream and keeps no position, rate or time format of its own.
// Each method wraps its arguments in a lambda and hands it to Call, which finds the connected
// pin's IMediaSeeking afresh and runs the lambda on it. If that pin relays too, the call travels
// on towards the source. Identity and lifetime are those of the filter that owns the input pin.
class SeekingPassThru final : public IMediaSeeking {
public:
    explicit SeekingPassThru(BasePin* inputPin) : m_pin(inputPin) {}

    // The filter answers for this object, so a caller holding just the seeking interface keeps the
    // whole filter alive. There is no separate count here, and Release never deletes this object
    // by itself.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return m_pin->Filter()->QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return m_pin->Filter()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_pin->Filter()->Release(); }

    STDMETHODIMP GetCapabilities(DWORD* p) override { return Call([&](IMediaSeeking* s) { return s->GetCapabilities(p); }); }
    STDMETHODIMP CheckCapabilities(DWORD* p) override { return Call([&](IMediaSeeking* s) { return s->CheckCapabilities(p); }); }
    STDMETHODIMP IsFormatSupported(const GUID* f) override { return Call([&](IMediaSeeking* s) { return s->IsFormatSupported(f); }); }
    STDMETHODIMP QueryPreferredFormat(GUID* f) override { return Call([&](IMediaSeeking* s) { return s->QueryPreferredFormat(f); }); }
    STDMETHODIMP GetTimeFormat(GUID* f) override { return Call([&](IMediaSeeking* s) { return s->GetTimeFormat(f); }); }
    STDMETHODIMP IsUsingTimeFormat(const GUID* f) override { return Call([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(f); }); }
    // The format is set upstream, so positions in the other calls pass through without conversion.
    STDMETHODIMP SetTimeFormat(const GUID* f) override { return Call([&](IMediaSeeking* s) { return s->SetTimeFormat(f); }); }
    STDMETHODIMP GetDuration(LONGLONG* d) override { return Call([&](IMediaSeeking* s) { return s->GetDuration(d); }); }
    STDMETHODIMP GetStopPosition(LONGLONG* p) override { return Call([&](IMediaSeeking* s) { return s->GetStopPosition(p); }); }
    STDMETHODIMP GetCurrentPosition(LONGLONG* p) override { return Call([&](IMediaSeeking* s) { return s->GetCurrentPosition(p); }); }
    STDMETHODIMP ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG src, const GUID* sf) override {
        return Call([&](IMediaSeeking* s) { return s->ConvertTimeFormat(t, tf, src, sf); });
    }
    STDMETHODIMP SetPositions(LONGLONG* c, DWORD cf, LONGLONG* st, DWORD sf) override {
        return Call([&](IMediaSeeking* s) { return s->SetPositions(c, cf, st, sf); });
    }
    STDMETHODIMP GetPositions(LONGLONG* c, LONGLONG* st) override { return Call([&](IMediaSeeking* s) { return s->GetPositions(c, st); }); }
    STDMETHODIMP GetAvailable(LONGLONG* e, LONGLONG* l) override { return Call([&](IMediaSeeking* s) { return s->GetAvailable(e, l); }); }
    STDMETHODIMP SetRate(double r) override { return Call([&](IMediaSeeking* s) { return s->SetRate(r); }); }
    STDMETHODIMP GetRate(double* r) override { return Call([&](IMediaSeeking* s) { return s->GetRate(r); }); }
    STDMETHODIMP GetPreroll(LONGLONG* p) override { return Call([&](IMediaSeeking* s) { return s->GetPreroll(p); }); }

private:
    template <class F>
    HRESULT Call(F&& f) {
        // Looked up on each call, so a reconnected pin needs no update here. The local references
        // keep the peer and its interface alive until the lambda returns.
        CComPtr<IPin> upstream;
        // Both early returns leave the caller's output parameters unwritten.
        if (FAILED(m_pin->ConnectedTo(&upstream)) || !upstream) return VFW_E_NOT_CONNECTED;
        CComPtr<IMediaSeeking> seeking;
        if (FAILED(upstream->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking))) || !seeking)
            return E_NOTIMPL;
        // The upstream result goes back unchanged, success codes such as S_FALSE included.
        return f(seeking.p);
    }

    // Not owned and not counted: the pin must outlive this object.
    BasePin* m_pin;
};

}  // namespace zp::dshow
