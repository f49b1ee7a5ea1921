// The ringtone sound-chip emulator's exported interface. Every function returns a 32-bit result:
// negative means failure. Content handles are greater than 0. Positions and lengths are
// milliseconds. The device plays Standard MIDI Files, ".mmf" ringtones (score and ADPCM audio
// tracks) and PCM WAV files; Hvs content is plain text.
#pragma once

#include <cstdint>

extern "C" {

// ---- Results ----
enum : std::int32_t {
    MAPI_OK = 0,
    MAPI_E_GENERAL = -1,      // a call the device cannot do now, or an unknown request
    MAPI_E_ARGUMENT = -2,     // a null pointer, a value out of range
    MAPI_E_STATE = -3,        // the device is not initialised, or the call is not allowed in this state
    MAPI_E_HANDLE = -4,       // no such content
    MAPI_E_DATA = -5,         // the image is not content the device plays
    MAPI_E_RESOURCE = -6,     // no SoundFont or no memory
};

// ---- The init record handed to Mapi_EmuInitialize: 72 bytes, little-endian ----
#pragma pack(push, 1)
struct MapiInitRecord {
    std::int32_t nVariant;       // 0: 1 this library, 2 its second variant (the same device here)
    std::int32_t nRate;          // 4: output sample rate in Hz, 8000..96000
    std::uint8_t nMode;          // 8: bits 0-1 interpolation quality (0 none .. 3 best);
                                 //    bit 7 sound goes to the audio device (else only Mapi_EmuGenerate)
    std::uint8_t pad0[3];        // 9
    std::int32_t nValue;         // 12: number of output streams, 0 or 1
    std::int32_t nReserved16;    // 16..27: accepted as given
    std::int32_t nReserved20;
    std::int32_t nReserved24;
    std::uint16_t nReserved28[4];  // 28..59: accepted as given
    std::uint16_t nReserved36[4];
    std::uint16_t nReserved44[4];
    std::uint16_t nReserved52[2];
    std::uint16_t nReserved56[2];
    std::int32_t nReserved60;    // 60..71: accepted as given
    std::int32_t nReserved64;
    std::uint8_t nReserved68;
    std::uint8_t pad1[3];
};
#pragma pack(pop)
static_assert(sizeof(MapiInitRecord) == 72, "the init record is 72 bytes");

enum : std::uint8_t { MAPI_MODE_DEVICE_OUTPUT = 0x80 };

// ---- Events ----
// Melody, Phrase_Audio and Hvs events: the callback given to the open receives the handle, the
// event code and the open's user value (Melody) or null; it returns 0. It is called on the
// device's event thread, never while the device holds its own locks.
enum : std::int32_t {
    MAPI_EVENT_REPEAT = 1,  // one pass ended and the next one began (repeat count above 1 or endless)
    MAPI_EVENT_END = 2,     // play reached its end (after the last repeat); the content stays at its end
};
typedef std::int32_t (*MapiEventCallback)(std::int32_t hContent, std::int32_t nEvent, void* pUser);

// The Phrase channel's events: the handler receives this record.
struct MapiPhraseEvent {
    std::int32_t nChannel;  // always 0
    std::int32_t nEvent;    // MAPI_PHRASE_EVENT_END or MAPI_PHRASE_EVENT_REPEAT
    std::int32_t nParam;    // 0
};
enum : std::int32_t { MAPI_PHRASE_EVENT_END = -1, MAPI_PHRASE_EVENT_REPEAT = -2 };
typedef void (*MapiPhraseEventHandler)(MapiPhraseEvent* pEvent);

// The Melody open record: Mapi_Melody_OpenArgInit fills it, the caller sets the callback and user
// value, Mapi_Melody_Open reads it.
struct MapiMelodyOpenArg {
    std::int32_t nSize;           // sizeof(MapiMelodyOpenArg)
    std::int32_t nFlags;          // 0
    MapiEventCallback pfnEvent;   // may be null
    void* pUser;                  // third argument of every event call
    std::int32_t nReserved0;
    std::int32_t nReserved1;
};

// ---- Control codes (Mapi_Melody_Control, Mapi_Phrase_AudioControl, Mapi_Hvs_Control) ----
// Setters read a 32-bit value through the pointer and return 0; queries take a null pointer and
// return their answer.
enum : std::int32_t {
    MAPI_CTRL_TEMPO = 0x11110029,      // percent, 25..400 (100 normal)
    MAPI_CTRL_POSITION = 0x1111002B,   // query: position in milliseconds
    MAPI_CTRL_VOLUME = 0x1111002C,     // 0..127
    MAPI_CTRL_KEY = 0x11110030,        // -12..12 semitones, every channel but the drums
    MAPI_CTRL_REPEAT = 0x11110034,     // 1 once, n times, 0 or -1 endless
    MAPI_CTRL_HVS_POSITION = 0x11110050,  // query: position in milliseconds (Hvs)
    MAPI_CTRL_LENGTH = 0x10100005,     // query: length of one pass in milliseconds
};

// ---- Device controls (Mapi_DeviceControlEx) ----
enum : std::int32_t {
    MAPI_DEVCTL_RESET = 0x10000,        // index 0, null: back to the default controls
    MAPI_DEVCTL_ATTENUATION = 0x10010,  // index 0..2 output, two bytes: left, right attenuation in dB
    MAPI_DEVCTL_MASTER = 0x10014,       // index 2, int32 0..511: master level (511 full)
    MAPI_DEVCTL_ROUTE = 0x10018,        // index 0..1, int32 0..3: accepted and kept
    MAPI_DEVCTL_EFFECT = 0x1001A,       // index 0..1, int32 0..1: accepted and kept
};

// ---- Mapi_EmuGetInfo ----
enum : std::int32_t {
    MAPI_INFO_VERSION = 0,          // 0x0300
    MAPI_INFO_SOUNDFONT_LOADS = 1,  // how many times this process loaded the SoundFont (0 or 1)
    MAPI_INFO_DEVICE_STATE = 2,     // 0 off, 1 emulator initialised, 2 device initialised
    MAPI_INFO_SYNTH_LANES = 3,      // synthesizers sharing the voices: 1 for a sound device, more offline
};

#define ZP_MAPI __attribute__((visibility("default")))

// Device
ZP_MAPI std::int32_t Mapi_EmuInitialize(std::int32_t nMode, const MapiInitRecord* pRecord, void* pfn1, void* pfn2,
                                        void* pfn3, std::int32_t nReserved);
ZP_MAPI std::int32_t Mapi_EmuTerminate(void);
// Renders `nFrames` frames of the device's output (interleaved stereo 16-bit at the init record's
// rate) into `pBuffer`. Only for a device initialised without MAPI_MODE_DEVICE_OUTPUT; returns
// the number of frames rendered.
ZP_MAPI std::int32_t Mapi_EmuGenerate(std::int16_t* pBuffer, std::int32_t nFrames);
ZP_MAPI std::int32_t Mapi_EmuGetInfo(std::int32_t nWhat);
ZP_MAPI std::int32_t Mapi_EmuSetPath(const char* pszSoundFont);  // SoundFont to use (before it loads)
ZP_MAPI std::int32_t Mapi_Initialize(void);
ZP_MAPI std::int32_t Mapi_Terminate(void);
ZP_MAPI std::int32_t Mapi_SetMode(std::int32_t nMode);  // 1 melody, 2 phrase
ZP_MAPI std::int32_t Mapi_GetMode(void);
ZP_MAPI std::int32_t Mapi_DeviceControl(std::int32_t nCommand, std::int32_t nIndex, std::int32_t nValue);
ZP_MAPI std::int32_t Mapi_DeviceControlEx(std::int32_t nCommand, std::int32_t nIndex, void* pValue);

// Melody: any content, load mode accepted as given (7 means "no data" and fails without an image)
ZP_MAPI std::int32_t Mapi_Melody_Load(const void* pImage, std::int32_t nSize, std::int32_t nLoadMode, std::int32_t nFlags);
ZP_MAPI std::int32_t Mapi_Melody_Unload(std::int32_t hContent);
ZP_MAPI void Mapi_Melody_OpenArgInit(MapiMelodyOpenArg* pArg);
ZP_MAPI std::int32_t Mapi_Melody_Open(std::int32_t hContent, const MapiMelodyOpenArg* pArg);
ZP_MAPI std::int32_t Mapi_Melody_Close(std::int32_t hContent);
ZP_MAPI std::int32_t Mapi_Melody_Standby(std::int32_t hContent, std::int32_t nReserved1, std::int32_t nReserved2);
ZP_MAPI std::int32_t Mapi_Melody_Seek(std::int32_t hContent, std::int32_t nMilliseconds);
ZP_MAPI std::int32_t Mapi_Melody_Start(std::int32_t hContent);
ZP_MAPI std::int32_t Mapi_Melody_Stop(std::int32_t hContent);
ZP_MAPI std::int32_t Mapi_Melody_WaitReady(std::int32_t hContent, std::int32_t nTimeoutMs);
ZP_MAPI std::int32_t Mapi_Melody_Control(std::int32_t hContent, std::int32_t nCode, std::int32_t* pValue);

// Phrase: one channel, number 0
ZP_MAPI std::int32_t Mapi_Phrase_SetData(std::int32_t nChannel, const void* pImage, std::int32_t nSize, std::int32_t nFlags);
ZP_MAPI std::int32_t Mapi_Phrase_Seek(std::int32_t nChannel, std::int32_t nMilliseconds);
ZP_MAPI std::int32_t Mapi_Phrase_Play(std::int32_t nChannel, std::int32_t nRepeat);  // 0 endless
ZP_MAPI std::int32_t Mapi_Phrase_Stop(std::int32_t nChannel);
ZP_MAPI std::int32_t Mapi_Phrase_GetPosition(std::int32_t nChannel);
ZP_MAPI std::int32_t Mapi_Phrase_GetLength(std::int32_t nChannel);
ZP_MAPI std::int32_t Mapi_Phrase_SetVolume(std::int32_t nChannel, std::int32_t nVolume);
ZP_MAPI std::int32_t Mapi_Phrase_GetVolume(std::int32_t nChannel);
ZP_MAPI std::int32_t Mapi_Phrase_GetStatus(std::int32_t nChannel);  // 0 empty, 1 ready, 2 playing
ZP_MAPI std::int32_t Mapi_Phrase_SetEvHandler(MapiPhraseEventHandler pfnHandler);
ZP_MAPI std::int32_t Mapi_Phrase_RemoveData(std::int32_t nChannel);
ZP_MAPI std::int32_t Mapi_Phrase_Kill(void);

// Phrase_Audio and Hvs: a content handle; the open takes a reserved 0 and the event callback
#define ZP_MAPI_FAMILY(F)                                                                                  \
    ZP_MAPI std::int32_t Mapi_##F##Load(const void* pImage, std::int32_t nSize, std::int32_t nFlags);      \
    ZP_MAPI std::int32_t Mapi_##F##Unload(std::int32_t hContent);                                           \
    ZP_MAPI std::int32_t Mapi_##F##Open(std::int32_t hContent, std::int32_t nReserved, MapiEventCallback pfnEvent); \
    ZP_MAPI std::int32_t Mapi_##F##Close(std::int32_t hContent);                                            \
    ZP_MAPI std::int32_t Mapi_##F##Control(std::int32_t hContent, std::int32_t nCode, std::int32_t* pValue); \
    ZP_MAPI std::int32_t Mapi_##F##Standby(std::int32_t hContent);                                          \
    ZP_MAPI std::int32_t Mapi_##F##Seek(std::int32_t hContent, std::int32_t nMilliseconds, std::int32_t nReserved); \
    ZP_MAPI std::int32_t Mapi_##F##Start(std::int32_t hContent, std::int32_t nReserved);                    \
    ZP_MAPI std::int32_t Mapi_##F##Stop(std::int32_t hContent);
ZP_MAPI_FAMILY(Phrase_Audio)
ZP_MAPI_FAMILY(Hvs_)
#undef ZP_MAPI_FAMILY

}  // extern "C"
