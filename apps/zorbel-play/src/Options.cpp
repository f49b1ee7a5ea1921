// Command-line parsing of zorbel-play.
#include "Options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MediaKind.h"

namespace {

const float kBandCentres[10] = {31.25f, 80.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f};

struct Preset {
    const char* name;
    float gain[10];   // half-decibel steps
};

const Preset kPresets[] = {
    {"flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"rock", {8, 6, 4, -2, -4, -2, 2, 6, 8, 8}},
    {"pop", {-2, 0, 4, 6, 8, 6, 2, 0, -2, -2}},
    {"jazz", {6, 4, 2, 4, -2, -2, 0, 2, 4, 6}},
    {"classical", {8, 6, 4, 2, -2, -2, 0, 4, 6, 8}},
    {"bass boost", {12, 10, 8, 4, 0, 0, 0, 0, 0, 0}},
    {"treble boost", {0, 0, 0, 0, 0, 2, 4, 8, 10, 12}},
    {"vocal", {-4, -4, -2, 2, 6, 8, 6, 2, -2, -4}},
};

bool ParseDouble(const char* s, double& out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end && *end == 0;
}

bool ParseLong(const char* s, long& out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    out = std::strtol(s, &end, 10);
    return end && *end == 0;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

const char* UsageText() {
    return "zorbel-play [OPTIONS] [FILE]\n"
           "  -t, --type N             media type code: 2 photo, 3 video, 4 audio or ringtone (default: from the extension, else the content)\n"
           "  --headless               no window and no sound device (the default when no display can be opened)\n"
           "  --size WxH               host window size (default 960x540)\n"
           "  --play-for SECONDS       play or show this long, then exit (default: to the end; a photo in headless mode: 0)\n"
           "  --seek SECONDS           seek before playing\n"
           "  --screenshot FILE.png    write the host window's picture when exiting\n"
           "  --audio-capture FILE.wav with the null sound device, write what it played\n"
           "  --volume N               hundredths of a decibel, 0 to -10000\n"
           "  --mute  --speed F  --balance N\n"
           "  --eq F1:G1,...,F10:G10   ten bands: centre in Hz and gain entry in half-decibel steps (as SetEQParam)\n"
           "  --eq-preset NAME         flat, rock, pop, jazz, classical, bass boost, treble boost, vocal\n"
           "  --zoom F  --fit  --fullscreen  --rotate DEG  --flip-h  --flip-v\n"
           "  --subtitles on|off  --effect B,C,S\n"
           "  --subtitle-file FILE     show this SAMI file on the video (as SetSubtitleFont with it as the source)\n"
           "  --visual-grid 0|1        the audio spectrum's bars: 0 wide (default), 1 narrow\n"
           "  --visual-samples 0..3    samples per spectrum frame: 32, 64 (default), 128, 256\n"
           "  --duration               print the ringtone's length in milliseconds (GetMmfDuration) and exit\n"
           "  --info                   print the photo information record as one JSON object and exit\n"
           "  --events                 print every message the library sends to the application, one JSON object a line\n"
           "  -h, --help\n";
}

int MediaTypeForPath(const std::string& path) {
    std::string name = path;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return MediaTypeFromContent(path, "");
    std::string ext = Lower(name.substr(dot));
    static const char* photo[] = {".jpg", ".jpeg", ".jpe", ".png", ".bmp", ".gif", ".webp", ".tif", ".tiff"};
    static const char* audio[] = {".mmf", ".mid", ".midi", ".pmd", ".mp3", ".wav", ".ogg", ".oga", ".flac",
                                  ".m4a", ".aac", ".wma", ".opus", ".mka", ".ac3"};
    for (const char* e : photo)
        if (ext == e) return 2;
    for (const char* e : audio)
        if (ext == e) return 4;
    return MediaTypeFromContent(path, ext);
}

bool EqPreset(const std::string& name, float freq[10], float gain[10]) {
    std::string wanted = Lower(name);
    std::replace(wanted.begin(), wanted.end(), '-', ' ');
    std::replace(wanted.begin(), wanted.end(), '_', ' ');
    for (const Preset& p : kPresets) {
        if (wanted == p.name) {
            for (int i = 0; i < 10; ++i) {
                freq[i] = kBandCentres[i] < 80.0f ? 80.0f : kBandCentres[i];
                gain[i] = p.gain[i];
            }
            return true;
        }
    }
    return false;
}

int EqPresetIndex(const std::string& name) {
    std::string wanted = Lower(name);
    std::replace(wanted.begin(), wanted.end(), '-', ' ');
    std::replace(wanted.begin(), wanted.end(), '_', ' ');
    int i = 0;
    for (const Preset& p : kPresets) {
        if (wanted == p.name) return i;
        ++i;
    }
    return -1;
}

const std::vector<std::string>& EqPresetNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Preset& p : kPresets) v.emplace_back(p.name);
        return v;
    }();
    return names;
}

bool ParseOptions(int argc, char** argv, PlayOptions& o, std::string& error) {
    auto need = [&](int& i, const char* opt) -> const char* {
        if (i + 1 >= argc) {
            error = std::string("option ") + opt + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = nullptr;
        double d = 0;
        long l = 0;
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "-t" || a == "--type") {
            if (!(v = need(i, a.c_str())) || !ParseLong(v, l) || (l != 2 && l != 3 && l != 4)) {
                if (error.empty()) error = "--type takes 2 (photo), 3 (video) or 4 (audio or ringtone)";
                return false;
            }
            o.mediaType = static_cast<int>(l);
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--size") {
            if (!(v = need(i, "--size"))) return false;
            int w = 0, h = 0;
            char x = 0;
            if (std::sscanf(v, "%d%c%d", &w, &x, &h) != 3 || (x != 'x' && x != 'X') || w < 16 || h < 16 ||
                w > 16384 || h > 16384) {
                error = "--size takes WxH, for example 960x540";
                return false;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--play-for") {
            if (!(v = need(i, "--play-for")) || !ParseDouble(v, d) || d < 0) {
                if (error.empty()) error = "--play-for takes a number of seconds";
                return false;
            }
            o.playFor = d;
        } else if (a == "--seek") {
            if (!(v = need(i, "--seek")) || !ParseDouble(v, d) || d < 0) {
                if (error.empty()) error = "--seek takes a number of seconds";
                return false;
            }
            o.seek = d;
        } else if (a == "--screenshot") {
            if (!(v = need(i, "--screenshot"))) return false;
            o.screenshot = v;
        } else if (a == "--subtitle-file") {
            if (!(v = need(i, "--subtitle-file"))) return false;
            o.subtitleFile = v;
        } else if (a == "--audio-capture") {
            if (!(v = need(i, "--audio-capture"))) return false;
            o.audioCapture = v;
        } else if (a == "--volume") {
            if (!(v = need(i, "--volume")) || !ParseLong(v, l) || l > 0 || l < -10000) {
                if (error.empty()) error = "--volume takes 0 to -10000";
                return false;
            }
            o.hasVolume = true;
            o.volume = l;
        } else if (a == "--mute") {
            o.mute = true;
        } else if (a == "--speed") {
            if (!(v = need(i, "--speed")) || !ParseDouble(v, d) || d < 0.5 || d > 2.0) {
                if (error.empty()) error = "--speed takes 0.5 to 2.0";
                return false;
            }
            o.speed = d;
        } else if (a == "--balance") {
            if (!(v = need(i, "--balance")) || !ParseLong(v, l) || l < -10000 || l > 10000) {
                if (error.empty()) error = "--balance takes -10000 to 10000";
                return false;
            }
            o.hasBalance = true;
            o.balance = l;
        } else if (a == "--eq") {
            if (!(v = need(i, "--eq"))) return false;
            std::string s = v;
            int n = 0;
            size_t pos = 0;
            while (n < 10 && pos <= s.size()) {
                size_t comma = s.find(',', pos);
                std::string band = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                float f = 0, g = 0;
                char extra = 0;
                if (std::sscanf(band.c_str(), "%f:%f%c", &f, &g, &extra) != 2) break;
                o.eqFreq[n] = f;
                o.eqGain[n] = g;
                ++n;
                if (comma == std::string::npos) {
                    pos = s.size() + 1;
                    break;
                }
                pos = comma + 1;
            }
            if (n != 10 || pos != s.size() + 1) {
                error = "--eq takes ten bands F:G separated by commas";
                return false;
            }
            o.hasEq = true;
        } else if (a == "--eq-preset") {
            if (!(v = need(i, "--eq-preset"))) return false;
            float f[10], g[10];
            if (!EqPreset(v, f, g)) {
                error = std::string("unknown equaliser preset: ") + v;
                return false;
            }
            o.eqPreset = v;
        } else if (a == "--zoom") {
            if (!(v = need(i, "--zoom")) || !ParseDouble(v, d) || !(d > 0) || d > 100) {
                if (error.empty()) error = "--zoom takes a positive factor";
                return false;
            }
            o.zoom = d;
        } else if (a == "--fit") {
            o.fit = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--rotate") {
            if (!(v = need(i, "--rotate")) || !ParseLong(v, l)) {
                if (error.empty()) error = "--rotate takes degrees";
                return false;
            }
            o.rotate = static_cast<int>(l);
        } else if (a == "--flip-h") {
            o.flipH = true;
        } else if (a == "--flip-v") {
            o.flipV = true;
        } else if (a == "--subtitles") {
            if (!(v = need(i, "--subtitles"))) return false;
            std::string s = Lower(v);
            if (s != "on" && s != "off") {
                error = "--subtitles takes on or off";
                return false;
            }
            o.subtitles = s == "on" ? 1 : 0;
        } else if (a == "--effect") {
            if (!(v = need(i, "--effect"))) return false;
            char extra = 0;
            if (std::sscanf(v, "%d,%d,%d%c", &o.effect[0], &o.effect[1], &o.effect[2], &extra) != 3) {
                error = "--effect takes B,C,S";
                return false;
            }
            o.hasEffect = true;
        } else if (a == "--visual-grid") {
            if (!(v = need(i, "--visual-grid")) || !ParseLong(v, l) || l < 0 || l > 1) {
                if (error.empty()) error = "--visual-grid takes 0 (wide bars) or 1 (narrow bars)";
                return false;
            }
            o.visualGrid = static_cast<int>(l);
        } else if (a == "--visual-samples") {
            if (!(v = need(i, "--visual-samples")) || !ParseLong(v, l) || l < 0 || l > 3) {
                if (error.empty()) error = "--visual-samples takes 0 to 3 (32, 64, 128 or 256 samples)";
                return false;
            }
            o.visualSamples = static_cast<int>(l);
        } else if (a == "--duration") {
            o.duration = true;
        } else if (a == "--info") {
            o.info = true;
        } else if (a == "--events") {
            o.events = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            error = "unknown option: " + a;
            return false;
        } else {
            if (!o.file.empty()) {
                error = "only one file can be given";
                return false;
            }
            o.file = a;
        }
    }
    return true;
}
