// The emulator plug-in's content readers (Standard MIDI Files, ".mmf" containers with their score
// and audio tracks, WAV) through its entry points, then a seek and a short offline render of what
// loaded. The first byte picks the family that loads the rest.
#include "FuzzSupport.h"

#include <vector>

#include "zp/EmuMapi.h"

namespace {

constexpr int kRate = 48000;

void Check(bool ok, const char* what) {
    if (!ok) zp::fuzz::Fail(what);
}

// Length, seek to the middle, position, and a few milliseconds played offline.
void Exercise(std::int32_t handle, std::int32_t (*control)(std::int32_t, std::int32_t, std::int32_t*),
              std::int32_t (*seek)(std::int32_t, std::int32_t), std::int32_t (*start)(std::int32_t),
              std::int32_t (*stop)(std::int32_t)) {
    const std::int32_t length = control(handle, MAPI_CTRL_LENGTH, nullptr);
    Check(length > 0, "loaded content without a length");
    Check(seek(handle, length / 2) == MAPI_OK, "a seek inside the content refused");
    const std::int32_t position = control(handle, MAPI_CTRL_POSITION, nullptr);
    Check(position >= 0 && position <= length, "a position outside the content");
    Check(start(handle) == MAPI_OK, "loaded content that does not start");
    std::vector<std::int16_t> pcm(2 * 512);
    Check(Mapi_EmuGenerate(pcm.data(), 512) == 512, "a render that gave less than asked");
    stop(handle);
}

std::int32_t MelodySeek(std::int32_t h, std::int32_t ms) { return Mapi_Melody_Seek(h, ms); }
std::int32_t AudioSeek(std::int32_t h, std::int32_t ms) { return Mapi_Phrase_AudioSeek(h, ms, 0); }
std::int32_t AudioStart(std::int32_t h) { return Mapi_Phrase_AudioStart(h, 0); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zp::fuzz::UseHeadlessEnvironment();
    MapiInitRecord r{};
    r.nVariant = 1;
    r.nRate = kRate;
    r.nMode = 0x01;  // offline: Mapi_EmuGenerate renders
    r.nValue = 1;
    r.nReserved16 = 15;
    r.nReserved20 = 1;
    r.nReserved24 = 1;
    if (Mapi_EmuInitialize(0, &r, nullptr, nullptr, nullptr, 0) < 0 || Mapi_Initialize() < 0)
        zp::fuzz::Fail("the emulator does not start");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 24)) return 0;
    const std::uint8_t family = data[0] % 3;
    // An exact-size copy, so a read past the image is caught.
    const std::vector<std::uint8_t> image(data + 1, data + size);
    const void* p = image.empty() ? nullptr : image.data();
    const auto n = static_cast<std::int32_t>(image.size());
    switch (family) {
    case 0: {
        Mapi_SetMode(1);
        const std::int32_t h = Mapi_Melody_Load(p, n, 4, 1);
        if (h > 0) {
            Exercise(h, Mapi_Melody_Control, MelodySeek, Mapi_Melody_Start, Mapi_Melody_Stop);
            Check(Mapi_Melody_Unload(h) == MAPI_OK, "loaded content that does not unload");
        }
        break;
    }
    case 1: {
        Mapi_SetMode(2);
        const std::int32_t h = Mapi_Phrase_AudioLoad(p, n, 1);
        if (h > 0) {
            Exercise(h, Mapi_Phrase_AudioControl, AudioSeek, AudioStart, Mapi_Phrase_AudioStop);
            Check(Mapi_Phrase_AudioUnload(h) == MAPI_OK, "loaded content that does not unload");
        }
        break;
    }
    default: {
        Mapi_SetMode(2);
        if (Mapi_Phrase_SetData(0, p, n, 1) >= 0) {
            const std::int32_t length = Mapi_Phrase_GetLength(0);
            Check(length > 0, "a phrase without a length");
            Mapi_Phrase_Seek(0, length / 2);
            Mapi_Phrase_Play(0, 1);
            std::vector<std::int16_t> pcm(2 * 512);
            Check(Mapi_EmuGenerate(pcm.data(), 512) == 512, "a render that gave less than asked");
            Mapi_Phrase_Stop(0);
            Mapi_Phrase_RemoveData(0);
        }
        break;
    }
    }
    return 0;
}
