// zp-emu-render: offline rendering of a MIDI file through the emulator plug-in's Mapi_EmuGenerate
// into a WAV file, as `fluidsynth -F` renders one: SoundFont load, the file's parse, its synthesis
// and the file write all count. A program of its own, as a host that renders ringtones is: it
// links nothing of the viewer and loads the plug-in at run time, as the player does.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zp/EmuMapi.h"

namespace {

// The plug-in's entry points, looked up in the library the player loads by name at run time (it
// is not linked into zp-bench, so that the ringtone measurements still pay for its load).
struct Mapi {
    decltype(&Mapi_EmuSetPath) EmuSetPath;
    decltype(&Mapi_EmuInitialize) EmuInitialize;
    decltype(&Mapi_EmuTerminate) EmuTerminate;
    decltype(&Mapi_EmuGenerate) EmuGenerate;
    decltype(&Mapi_Initialize) Initialize;
    decltype(&Mapi_Terminate) Terminate;
    decltype(&Mapi_SetMode) SetMode;
    decltype(&Mapi_Melody_Load) MelodyLoad;
    decltype(&Mapi_Melody_Unload) MelodyUnload;
    decltype(&Mapi_Melody_OpenArgInit) MelodyOpenArgInit;
    decltype(&Mapi_Melody_Open) MelodyOpen;
    decltype(&Mapi_Melody_Close) MelodyClose;
    decltype(&Mapi_Melody_Start) MelodyStart;
    decltype(&Mapi_Melody_Stop) MelodyStop;
    decltype(&Mapi_Melody_Control) MelodyControl;
};

template <class F>
bool Find(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

bool LoadMapi(Mapi& m) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    std::string dir(exe, static_cast<size_t>(n));
    dir = dir.substr(0, dir.find_last_of('/'));
    void* lib = dlopen((dir + "/../lib/libM5_EmuMapi30.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    return Find(lib, "Mapi_EmuSetPath", m.EmuSetPath) && Find(lib, "Mapi_EmuInitialize", m.EmuInitialize) &&
           Find(lib, "Mapi_EmuTerminate", m.EmuTerminate) && Find(lib, "Mapi_EmuGenerate", m.EmuGenerate) &&
           Find(lib, "Mapi_Initialize", m.Initialize) && Find(lib, "Mapi_Terminate", m.Terminate) &&
           Find(lib, "Mapi_SetMode", m.SetMode) && Find(lib, "Mapi_Melody_Load", m.MelodyLoad) &&
           Find(lib, "Mapi_Melody_Unload", m.MelodyUnload) && Find(lib, "Mapi_Melody_OpenArgInit", m.MelodyOpenArgInit) &&
           Find(lib, "Mapi_Melody_Open", m.MelodyOpen) && Find(lib, "Mapi_Melody_Close", m.MelodyClose) &&
           Find(lib, "Mapi_Melody_Start", m.MelodyStart) && Find(lib, "Mapi_Melody_Stop", m.MelodyStop) &&
           Find(lib, "Mapi_Melody_Control", m.MelodyControl);
}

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
int Render(int argc, char** argv, double& figure) {
    if (argc < 4) return 2;
    const int rate = std::atoi(argv[2]);
    const char* what = argc > 4 ? argv[4] : "all";
    auto start = std::chrono::steady_clock::now();
    Mapi api{};
    if (!LoadMapi(api)) return 11;
    if (api.EmuSetPath(argv[3]) < 0) return 3;
    MapiInitRecord r{};
    r.nVariant = 1;
    r.nRate = rate;
    r.nMode = 2;  // fourth-order interpolation, as fluidsynth renders by default; no sound device
    r.nValue = 1;
    if (api.EmuInitialize(0, &r, nullptr, nullptr, nullptr, 0) < 0 || api.Initialize() < 0 || api.SetMode(1) != 0)
        return 4;
    const std::vector<char> song = ReadAll(argv[0]);
    if (song.empty()) return 5;
    const std::int32_t h = api.MelodyLoad(song.data(), static_cast<std::int32_t>(song.size()), 4, 1);
    if (h <= 0) return 6;
    MapiMelodyOpenArg arg{};
    api.MelodyOpenArgInit(&arg);
    if (api.MelodyOpen(h, &arg) < 0 || api.MelodyStart(h) < 0) return 7;
    const std::int32_t lengthMs = api.MelodyControl(h, MAPI_CTRL_LENGTH, nullptr);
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
        if (api.EmuGenerate(pcm.data(), n) != n) {
            std::fclose(out);
            return 10;
        }
        generating += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fwrite(pcm.data(), sizeof(std::int16_t), static_cast<size_t>(n) * 2, out);
        done += static_cast<std::uint32_t>(n);
    }
    std::fclose(out);
    api.MelodyStop(h);
    api.MelodyClose(h);
    api.MelodyUnload(h);
    api.Terminate();
    api.EmuTerminate();
    const double all = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (std::strcmp(what, "length") == 0)
        figure = lengthMs / 1000.0;
    else if (std::strcmp(what, "generate") == 0)
        figure = generating;
    else
        figure = all;
    return 0;
}

int main(int argc, char** argv) {
    double figure = -1;
    const int rc = argc > 1 ? Render(argc - 1, argv + 1, figure) : 2;
    if (rc != 0 || figure < 0) {
        std::fprintf(stderr, "usage: zp-emu-render FILE.mid OUT.wav RATE SOUNDFONT [length|generate] (failed: %d)\n", rc);
        return rc ? rc : 1;
    }
    std::printf("%.6f\n", figure);
    return 0;
}
