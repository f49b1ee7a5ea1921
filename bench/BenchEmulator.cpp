// Offline rendering of a MIDI file through the emulator plug-in's Mapi_EmuGenerate into a WAV
// file, as `fluidsynth -F` renders one: SoundFont load, the file's parse, its synthesis and the
// file write all count.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchCommands.h"
#include "zp/EmuMapi.h"

namespace {

std::vector<char> ReadAll(const char* path) {
    std::vector<char> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) return bytes;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

void Put32(std::vector<unsigned char>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}
void Put16(std::vector<unsigned char>& v, std::uint16_t x) {
    v.push_back(static_cast<unsigned char>(x));
    v.push_back(static_cast<unsigned char>(x >> 8));
}

// A 16-bit stereo PCM WAV header for `frames` frames.
std::vector<unsigned char> WavHeader(int rate, std::uint32_t frames) {
    std::vector<unsigned char> h;
    const std::uint32_t data = frames * 4;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    Put32(h, 36 + data);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(h, 16);
    Put16(h, 1);
    Put16(h, 2);
    Put32(h, static_cast<std::uint32_t>(rate));
    Put32(h, static_cast<std::uint32_t>(rate) * 4);
    Put16(h, 4);
    Put16(h, 16);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    Put32(h, data);
    return h;
}

}  // namespace

// FILE.mid OUT.wav RATE SOUNDFONT [length|generate]: renders the whole file; the figure is the
// wall seconds of everything (default), the song's length in seconds ("length"), or the seconds
// spent in Mapi_EmuGenerate alone ("generate").
int BenchEmuRender(int argc, char** argv, double& figure) {
    if (argc < 4) return 2;
    const int rate = std::atoi(argv[2]);
    const char* what = argc > 4 ? argv[4] : "all";
    auto start = std::chrono::steady_clock::now();
    if (Mapi_EmuSetPath(argv[3]) < 0) return 3;
    MapiInitRecord r{};
    r.nVariant = 1;
    r.nRate = rate;
    r.nMode = 2;  // fourth-order interpolation, as fluidsynth renders by default; no sound device
    r.nValue = 1;
    if (Mapi_EmuInitialize(0, &r, nullptr, nullptr, nullptr, 0) < 0 || Mapi_Initialize() < 0 || Mapi_SetMode(1) != 0)
        return 4;
    const std::vector<char> song = ReadAll(argv[0]);
    if (song.empty()) return 5;
    const std::int32_t h = Mapi_Melody_Load(song.data(), static_cast<std::int32_t>(song.size()), 4, 1);
    if (h <= 0) return 6;
    MapiMelodyOpenArg arg{};
    Mapi_Melody_OpenArgInit(&arg);
    if (Mapi_Melody_Open(h, &arg) < 0 || Mapi_Melody_Start(h) < 0) return 7;
    const std::int32_t lengthMs = Mapi_Melody_Control(h, MAPI_CTRL_LENGTH, nullptr);
    if (lengthMs <= 0) return 8;
    const std::uint32_t frames = static_cast<std::uint32_t>(static_cast<long long>(lengthMs) * rate / 1000);

    FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 9;
    const std::vector<unsigned char> header = WavHeader(rate, frames);
    std::fwrite(header.data(), 1, header.size(), out);
    const std::int32_t block = 4096;
    std::vector<std::int16_t> pcm(static_cast<size_t>(block) * 2);
    double generating = 0;
    for (std::uint32_t done = 0; done < frames;) {
        const std::int32_t n = static_cast<std::int32_t>(std::min<std::uint32_t>(block, frames - done));
        auto t0 = std::chrono::steady_clock::now();
        if (Mapi_EmuGenerate(pcm.data(), n) != n) {
            std::fclose(out);
            return 10;
        }
        generating += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fwrite(pcm.data(), sizeof(std::int16_t), static_cast<size_t>(n) * 2, out);
        done += static_cast<std::uint32_t>(n);
    }
    std::fclose(out);
    Mapi_Melody_Stop(h);
    Mapi_Melody_Close(h);
    Mapi_Melody_Unload(h);
    Mapi_Terminate();
    Mapi_EmuTerminate();
    const double all = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (std::strcmp(what, "length") == 0)
        figure = lengthMs / 1000.0;
    else if (std::strcmp(what, "generate") == 0)
        figure = generating;
    else
        figure = all;
    return 0;
}
