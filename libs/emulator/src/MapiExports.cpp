// The exported entry points: each forwards to the device.
#include "EmuDevice.h"
#include "zp/EmuMapi.h"

using zp::emu::ContentFamily;
using zp::emu::EmuDevice;

namespace {
// The one device behind every export. No function in this file keeps state of its own, so whatever
// lasts from one call to the next, such as a loaded content or a phrase channel's data, is the
// device's.
EmuDevice& Dev() { return EmuDevice::Instance(); }
}  // namespace

extern "C" {

// ---- Device ----
std::int32_t Mapi_EmuInitialize(std::int32_t nMode, const MapiInitRecord* pRecord, void*, void*, void*, std::int32_t) {
    // The three untyped pointers and the last integer are part of the exported signature only;
    // their values are dropped, so a caller may pass anything there.
    return Dev().EmuInitialize(nMode, pRecord);
}
// Ends what Mapi_EmuInitialize began. Mapi_Initialize and Mapi_Terminate are a separate pair that
// reaches other methods of the device.
std::int32_t Mapi_EmuTerminate(void) { return Dev().EmuTerminate(); }
std::int32_t Mapi_EmuGenerate(std::int16_t* pBuffer, std::int32_t nFrames) { return Dev().Generate(pBuffer, nFrames); }
std::int32_t Mapi_EmuGetInfo(std::int32_t nWhat) { return Dev().GetInfo(nWhat); }
std::int32_t Mapi_EmuSetPath(const char* pszSoundFont) { return Dev().SetSoundFontPath(pszSoundFont); }
std::int32_t Mapi_Initialize(void) { return Dev().Initialize(); }
std::int32_t Mapi_Terminate(void) { return Dev().Terminate(); }
std::int32_t Mapi_SetMode(std::int32_t nMode) { return Dev().SetMode(nMode); }
std::int32_t Mapi_GetMode(void) { return Dev().GetMode(); }
std::int32_t Mapi_DeviceControl(std::int32_t nCommand, std::int32_t nIndex, std::int32_t nValue) {
    // The device takes its value through a pointer, so this variant lends it the address of the
    // by-value parameter. That address is good only during the call, and anything written there is
    // lost on return: a command that reports a value back has to come through
    // Mapi_DeviceControlEx.
    return Dev().DeviceControl(nCommand, nIndex, &nValue);
}
std::int32_t Mapi_DeviceControlEx(std::int32_t nCommand, std::int32_t nIndex, void* pValue) {
    // Here the pointer is the caller's own and is passed on untested, null included; what it has
    // to point to depends on the command.
    return Dev().DeviceControl(nCommand, nIndex, pValue);
}

// ---- Melody ----
std::int32_t Mapi_Melody_Load(const void* pImage, std::int32_t nSize, std::int32_t, std::int32_t) {
    // The family is named only at load. Later calls pass just the handle, so contents of the three
    // families go through the same device methods for opening, starting, stopping and closing.
    return Dev().Load(pImage, nSize, ContentFamily::Melody);
}
std::int32_t Mapi_Melody_Unload(std::int32_t hContent) { return Dev().Unload(hContent); }
void Mapi_Melody_OpenArgInit(MapiMelodyOpenArg* pArg) {
    if (!pArg) return;
    *pArg = MapiMelodyOpenArg{};
    // Set after the clearing above, which would otherwise wipe it. Mapi_Melody_Open compares this
    // size, so a caller that fills the structure without this function must store the size itself.
    pArg->nSize = sizeof(MapiMelodyOpenArg);
}
std::int32_t Mapi_Melody_Open(std::int32_t hContent, const MapiMelodyOpenArg* pArg) {
    // The size must match exactly, which turns away a caller built with another layout of the
    // structure before any of its other fields is read. A null pArg is allowed and skips the test.
    if (pArg && pArg->nSize != static_cast<std::int32_t>(sizeof(MapiMelodyOpenArg))) return MAPI_E_ARGUMENT;
    // Without an argument structure the content is opened with neither an event callback nor a
    // user pointer.
    return Dev().Open(hContent, pArg ? pArg->pfnEvent : nullptr, pArg ? pArg->pUser : nullptr);
}
std::int32_t Mapi_Melody_Close(std::int32_t hContent) { return Dev().Close(hContent); }
std::int32_t Mapi_Melody_Standby(std::int32_t hContent, std::int32_t, std::int32_t) { return Dev().Standby(hContent); }
std::int32_t Mapi_Melody_Seek(std::int32_t hContent, std::int32_t nMilliseconds) { return Dev().Seek(hContent, nMilliseconds); }
std::int32_t Mapi_Melody_Start(std::int32_t hContent) { return Dev().Start(hContent); }
std::int32_t Mapi_Melody_Stop(std::int32_t hContent) { return Dev().Stop(hContent); }
// Loads and seeks finish before they return, so content is ready at once.
std::int32_t Mapi_Melody_WaitReady(std::int32_t hContent, std::int32_t) { return Dev().Standby(hContent); }
std::int32_t Mapi_Melody_Control(std::int32_t hContent, std::int32_t nCode, std::int32_t* pValue) {
    return Dev().Control(hContent, nCode, pValue);
}

// ---- Phrase ----
std::int32_t Mapi_Phrase_SetData(std::int32_t nChannel, const void* pImage, std::int32_t nSize, std::int32_t) {
    // Phrases are addressed by channel number instead of by a content handle, and the number is
    // not checked here. The last integer is ignored.
    return Dev().PhraseSetData(nChannel, pImage, nSize);
}
std::int32_t Mapi_Phrase_Seek(std::int32_t nChannel, std::int32_t nMilliseconds) { return Dev().PhraseSeek(nChannel, nMilliseconds); }
std::int32_t Mapi_Phrase_Play(std::int32_t nChannel, std::int32_t nRepeat) { return Dev().PhrasePlay(nChannel, nRepeat); }
std::int32_t Mapi_Phrase_Stop(std::int32_t nChannel) { return Dev().PhraseStop(nChannel); }
std::int32_t Mapi_Phrase_GetPosition(std::int32_t nChannel) { return Dev().PhraseGetPosition(nChannel); }
std::int32_t Mapi_Phrase_GetLength(std::int32_t nChannel) { return Dev().PhraseGetLength(nChannel); }
std::int32_t Mapi_Phrase_SetVolume(std::int32_t nChannel, std::int32_t nVolume) { return Dev().PhraseSetVolume(nChannel, nVolume); }
std::int32_t Mapi_Phrase_GetVolume(std::int32_t nChannel) { return Dev().PhraseGetVolume(nChannel); }
std::int32_t Mapi_Phrase_GetStatus(std::int32_t nChannel) { return Dev().PhraseGetStatus(nChannel); }
// Takes no channel: one handler is set for the device as a whole, unlike the melody callback,
// which is given for each content at open.
std::int32_t Mapi_Phrase_SetEvHandler(MapiPhraseEventHandler pfnHandler) { return Dev().PhraseSetHandler(pfnHandler); }
std::int32_t Mapi_Phrase_RemoveData(std::int32_t nChannel) { return Dev().PhraseRemove(nChannel); }
std::int32_t Mapi_Phrase_Kill(void) { return Dev().PhraseKill(); }

// ---- Phrase_Audio and Hvs ----
#define ZP_MAPI_FAMILY_BODY(F, FAMILY)                                                                          \
    std::int32_t Mapi_##F##Load(const void* pImage, std::int32_t nSize, std::int32_t) {                          \
        return Dev().Load(pImage, nSize, FAMILY);                                                              \
    }                                                                                                           \
    std::int32_t Mapi_##F##Unload(std::int32_t hContent) { return Dev().Unload(hContent); }                    \
    std::int32_t Mapi_##F##Open(std::int32_t hContent, std::int32_t, MapiEventCallback pfnEvent) {              \
        return Dev().Open(hContent, pfnEvent, nullptr);                                                         \
    }                                                                                                           \
    std::int32_t Mapi_##F##Close(std::int32_t hContent) { return Dev().Close(hContent); }                      \
    std::int32_t Mapi_##F##Control(std::int32_t hContent, std::int32_t nCode, std::int32_t* pValue) {           \
        return Dev().Control(hContent, nCode, pValue);                                                          \
    }                                                                                                           \
    std::int32_t Mapi_##F##Standby(std::int32_t hContent) { return Dev().Standby(hContent); }                  \
    std::int32_t Mapi_##F##Seek(std::int32_t hContent, std::int32_t nMilliseconds, std::int32_t) {             \
        return Dev().Seek(hContent, nMilliseconds);                                                             \
    }                                                                                                           \
    std::int32_t Mapi_##F##Start(std::int32_t hContent, std::int32_t) { return Dev().Start(hContent); }         \
    std::int32_t Mapi_##F##Stop(std::int32_t hContent) { return Dev().Stop(hContent); }
// Each use defines nine exports by pasting its first argument into their names: Hvs_ brings its
// own underscore and gives Mapi_Hvs_Load, while Phrase_Audio gives Mapi_Phrase_AudioLoad. Changing
// the argument therefore renames exported symbols. Open has no user pointer in these families, so
// the device gets null for it, and the unnamed integers of Load, Open, Seek and Start are ignored.
ZP_MAPI_FAMILY_BODY(Phrase_Audio, ContentFamily::Audio)
ZP_MAPI_FAMILY_BODY(Hvs_, ContentFamily::Hvs)
#undef ZP_MAPI_FAMILY_BODY

}  // extern "C"
