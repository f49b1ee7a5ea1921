// Command-line parsing of zorbel-play.
#include "Options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MediaKind.h"
#include <getopt.h>

#include "KeyBindings.h"

namespace {

// Ten distinct centres within the equaliser's range (80 Hz to 16 kHz): a band asked for below
// 80 Hz would sit at 80 Hz beside the next one and double it.
const float kBandCentres[10] = {80.0f, 100.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f};

// One row of the preset table. The gains stand in the order of kBandCentres, so gain[0] belongs to
// 80 Hz and gain[9] to 16 kHz; a gain of 12 is 6 dB.
struct Preset {
    const char* name;
    float gain[10];   // half-decibel steps
};

// The order of the rows is the numbering that EqPresetIndex returns and EqPresetNames lists, so
// moving a row changes both. Names must be lower case with spaces between words, because a request
// is brought to that form before it is compared.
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

// Succeeds only when strtod used the whole text: "1.5" passes, while "1.5s" stops at the s and
// fails. strtod also reads "nan", which is why the callers test for the wanted range and negate
// it.
bool ParseDouble(const char* s, double& out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end && *end == 0;
}

// Base 10 is fixed, so "010" is ten and "0x10" fails at the x. A number too large for a long comes
// back as the nearest limit of the type, which lies outside ranges such as that of --volume.
bool ParseLong(const char* s, long& out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    out = std::strtol(s, &end, 10);
    return end && *end == 0;
}

// The lambda takes unsigned char because tolower is undefined for the negative values a plain char
// can hold.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

// The text is put together on the first call and kept in a static string, so the returned pointer
// stays valid for later use. It contains a percent sign, so print it as data and not as a format
// string.
const char* UsageText() {
    static const std::string text = [] {
        std::string t =
            "zorbel-play [OPTIONS] [FILE]\n"
            "  -t, --type N             media type code: 2 photo, 3 video, 4 audio or ringtone (default: from the extension, else the content)\n"
            "  --headless               no window and no sound device (the default when no display can be opened)\n"
            "  --size WxH               host window size (default: the picture's size, at most 80 % of the screen)\n"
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
            "  -h, --help\n"
            "  --version                print the program's and the library's version and exit\n"
            "\n"
            "Keys in the window:\n";
        // The key lines come from the key bindings themselves, so the help needs no second list of
        // keys here.
        for (const std::string& line : KeyHelpLines()) t += line + "\n";
        t += "Files dropped on the window open there.\n";
        return t;
    }();
    return text.c_str();
}

// A photo or audio extension settles the type without touching the file. A video extension does
// not, since an ".mp4" may hold only sound, so it goes on to the content check together with
// unknown extensions: "song.mp3" gives 4 at once, "clip.mp4" gives 3 or 4 after a look inside.
int MediaTypeForPath(const std::string& path) {
    const std::string ext = LowerExtension(path);
    const int nType = MediaTypeForExtension(ext);
    return nType == 2 || nType == 4 ? nType : MediaTypeFromContent(path, ext);
}

// Fills both arrays from the matching row, or leaves them untouched and returns false when no
// preset has that name. The frequencies are the same for each preset; only the gains differ.
bool EqPreset(const std::string& name, float freq[10], float gain[10]) {
    // Capitals, hyphens and underscores are evened out, so "Bass-Boost" and "bass_boost" both
    // become "bass boost" and can be typed without quotes.
    std::string wanted = Lower(name);
    std::replace(wanted.begin(), wanted.end(), '-', ' ');
    std::replace(wanted.begin(), wanted.end(), '_', ' ');
    for (const Preset& p : kPresets) {
        if (wanted == p.name) {
            for (int i = 0; i < 10; ++i) {
                freq[i] = kBandCentres[i];
                gain[i] = p.gain[i];
            }
            return true;
        }
    }
    return false;
}

// Normalises the name in the same way as EqPreset; the two must stay alike, or a name one of them
// accepts would be unknown to the other. "rock" gives 1, an unknown name -1.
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

// Built once from the table, so position i here is the preset for which EqPresetIndex returns i.
const std::vector<std::string>& EqPresetNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Preset& p : kPresets) v.emplace_back(p.name);
        return v;
    }();
    return names;
}

namespace {

// Long options without a short form get codes above the characters.
enum : int {
    // Starting at 256 keeps these codes clear of 'h' and 't' and of the '?' and ':' that
    // getopt_long returns for errors. The rest count up from here: kOptSize is 257.
    kOptHeadless = 256,
    kOptSize,
    kOptPlayFor,
    kOptSeek,
    kOptScreenshot,
    kOptAudioCapture,
    kOptVolume,
    kOptMute,
    kOptSpeed,
    kOptBalance,
    kOptEq,
    kOptEqPreset,
    kOptZoom,
    kOptFit,
    kOptFullscreen,
    kOptRotate,
    kOptFlipH,
    kOptFlipV,
    kOptSubtitles,
    kOptEffect,
    kOptSubtitleFile,
    kOptVisualGrid,
    kOptVisualSamples,
    kOptDuration,
    kOptInfo,
    kOptEvents,
    kOptVersion,
};

// With a null flag pointer getopt_long returns the last field as its code, and that code selects
// the case in ApplyOption. A new option needs a row here, a code above, a case there and a line in
// the usage text. The row of zeros ends the table and must stay last.
const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"type", required_argument, nullptr, 't'},
    {"headless", no_argument, nullptr, kOptHeadless},
    {"size", required_argument, nullptr, kOptSize},
    {"play-for", required_argument, nullptr, kOptPlayFor},
    {"seek", required_argument, nullptr, kOptSeek},
    {"screenshot", required_argument, nullptr, kOptScreenshot},
    {"audio-capture", required_argument, nullptr, kOptAudioCapture},
    {"volume", required_argument, nullptr, kOptVolume},
    {"mute", no_argument, nullptr, kOptMute},
    {"speed", required_argument, nullptr, kOptSpeed},
    {"balance", required_argument, nullptr, kOptBalance},
    {"eq", required_argument, nullptr, kOptEq},
    {"eq-preset", required_argument, nullptr, kOptEqPreset},
    {"zoom", required_argument, nullptr, kOptZoom},
    {"fit", no_argument, nullptr, kOptFit},
    {"fullscreen", no_argument, nullptr, kOptFullscreen},
    {"rotate", required_argument, nullptr, kOptRotate},
    {"flip-h", no_argument, nullptr, kOptFlipH},
    {"flip-v", no_argument, nullptr, kOptFlipV},
    {"subtitles", required_argument, nullptr, kOptSubtitles},
    {"effect", required_argument, nullptr, kOptEffect},
    {"subtitle-file", required_argument, nullptr, kOptSubtitleFile},
    {"visual-grid", required_argument, nullptr, kOptVisualGrid},
    {"visual-samples", required_argument, nullptr, kOptVisualSamples},
    {"duration", no_argument, nullptr, kOptDuration},
    {"info", no_argument, nullptr, kOptInfo},
    {"events", no_argument, nullptr, kOptEvents},
    {"version", no_argument, nullptr, kOptVersion},
    {nullptr, 0, nullptr, 0},
};

// Reads exactly ten "centre:gain" bands. They are written into the options as they are read, so
// after a failure some may already be changed; hasEq, which the caller sets only on success, tells
// whether they count.
bool ParseEq(const char* v, PlayOptions& o) {
    std::string s = v;
    int n = 0;
    size_t pos = 0;
    while (n < 10 && pos <= s.size()) {
        size_t comma = s.find(',', pos);
        std::string band = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        float f = 0, g = 0;
        char extra = 0;
        // The trailing %c catches leftovers: "80:4" fills two fields and passes, "80:4x" fills
        // three and is refused.
        if (std::sscanf(band.c_str(), "%f:%f%c", &f, &g, &extra) != 2) break;
        o.eqFreq[n] = f;
        o.eqGain[n] = g;
        ++n;
        if (comma == std::string::npos) {
            // One past the end marks that the text ended with a band. A trailing comma leaves pos
            // at s.size() instead, so the two endings can be told apart.
            pos = s.size() + 1;
            break;
        }
        pos = comma + 1;
    }
    // Both conditions are needed: nine bands fail on the count, and an eleventh band or a comma
    // after the tenth fails on the position.
    return n == 10 && pos == s.size() + 1;
}

// One option's value; false with the message when it is not one the option takes.
bool ApplyOption(int code, const char* v, PlayOptions& o, std::string& error) {
    double d = 0;
    long l = 0;
    // Each value is checked before it is stored, except where a case parses straight into the
    // options. An option given twice simply overwrites the first value.
    switch (code) {
    case 'h': o.help = true; return true;
    case 't':
        if (!ParseLong(v, l) || (l != 2 && l != 3 && l != 4)) {
            error = "--type takes 2 (photo), 3 (video) or 4 (audio or ringtone)";
            return false;
        }
        o.mediaType = static_cast<int>(l);
        return true;
    case kOptHeadless: o.headless = true; return true;
    case kOptSize: {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        // Three fields must be filled: "960x540" gives 960, 'x' and 540, while "960x540p" fills
        // the fourth and is refused. Each side must lie between 16 and 16384.
        if (std::sscanf(v, "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 16 || h < 16 ||
            w > 16384 || h > 16384) {
            error = "--size takes WxH, for example 960x540";
            return false;
        }
        o.width = w;
        o.height = h;
        o.sizeGiven = true;
        return true;
    }
    case kOptPlayFor:
        // Written as a negated test so that "nan" is refused too, since a comparison with it is
        // false; d < 0 would let it through.
        if (!ParseDouble(v, d) || !(d >= 0)) {
            error = "--play-for takes a number of seconds";
            return false;
        }
        o.playFor = d;
        return true;
    case kOptSeek:
        if (!ParseDouble(v, d) || !(d >= 0)) {
            error = "--seek takes a number of seconds";
            return false;
        }
        o.seek = d;
        return true;
    case kOptScreenshot: o.screenshot = v; return true;
    case kOptAudioCapture: o.audioCapture = v; return true;
    case kOptVolume:
        // The unit is a hundredth of a decibel, so -600 is 6 dB down and 0 is the loudest value
        // accepted.
        if (!ParseLong(v, l) || l > 0 || l < -10000) {
            error = "--volume takes 0 to -10000";
            return false;
        }
        o.hasVolume = true;
        o.volume = l;
        return true;
    case kOptMute: o.mute = true; return true;
    case kOptSpeed:
        if (!ParseDouble(v, d) || !(d >= 0.5 && d <= 2.0)) {
            error = "--speed takes 0.5 to 2.0";
            return false;
        }
        o.speed = d;
        return true;
    case kOptBalance:
        if (!ParseLong(v, l) || l < -10000 || l > 10000) {
            error = "--balance takes -10000 to 10000";
            return false;
        }
        o.hasBalance = true;
        o.balance = l;
        return true;
    case kOptEq:
        if (!ParseEq(v, o)) {
            error = "--eq takes ten bands F:G separated by commas";
            return false;
        }
        o.hasEq = true;
        return true;
    case kOptEqPreset: {
        // The arrays are filled only to find out whether the name exists. The options keep the
        // name as typed, so whoever applies it must look the preset up again.
        float f[10], g[10];
        if (!EqPreset(v, f, g)) {
            error = std::string("unknown equaliser preset: ") + v;
            return false;
        }
        o.eqPreset = v;
        return true;
    }
    case kOptZoom:
        // Zero is refused as well as negative factors, and 100 is the largest accepted.
        if (!ParseDouble(v, d) || !(d > 0) || d > 100) {
            error = "--zoom takes a positive factor";
            return false;
        }
        o.zoom = d;
        return true;
    case kOptFit: o.fit = true; return true;
    case kOptFullscreen: o.fullscreen = true; return true;
    case kOptRotate:
        if (!ParseLong(v, l)) {
            error = "--rotate takes degrees";
            return false;
        }
        o.rotate = static_cast<int>(l);
        return true;
    case kOptFlipH: o.flipH = true; return true;
    case kOptFlipV: o.flipV = true; return true;
    case kOptSubtitles: {
        std::string s = Lower(v);
        if (s != "on" && s != "off") {
            error = "--subtitles takes on or off";
            return false;
        }
        o.subtitles = s == "on" ? 1 : 0;
        return true;
    }
    case kOptEffect: {
        char extra = 0;
        // The three numbers go directly into the options, so "1,2" changes two of them before it
        // fails; hasEffect is set only when all three were read and nothing follows.
        if (std::sscanf(v, "%d,%d,%d%c", &o.effect[0], &o.effect[1], &o.effect[2], &extra) != 3) {
            error = "--effect takes B,C,S";
            return false;
        }
        o.hasEffect = true;
        return true;
    }
    case kOptSubtitleFile: o.subtitleFile = v; return true;
    case kOptVisualGrid:
        if (!ParseLong(v, l) || l < 0 || l > 1) {
            error = "--visual-grid takes 0 (wide bars) or 1 (narrow bars)";
            return false;
        }
        o.visualGrid = static_cast<int>(l);
        return true;
    case kOptVisualSamples:
        if (!ParseLong(v, l) || l < 0 || l > 3) {
            error = "--visual-samples takes 0 to 3 (32, 64, 128 or 256 samples)";
            return false;
        }
        o.visualSamples = static_cast<int>(l);
        return true;
    case kOptDuration: o.duration = true; return true;
    case kOptInfo: o.info = true; return true;
    case kOptEvents: o.events = true; return true;
    case kOptVersion: o.version = true; return true;
    // Reached only by a code without a case. It leaves the error text unset, so an option added to
    // the table but not here would fail without a message.
    default: return false;
    }
}

}  // namespace

// Runs in two passes: getopt_long hands each option to ApplyOption, then what remains is taken as
// the file. The first mistake ends it with a message, and the options stored up to then stay set,
// so the caller should use them only after true.
bool ParseOptions(int argc, char** argv, PlayOptions& o, std::string& error) {
    // getopt_long finds the options anywhere on the line; the values are checked by our own rules.
    // It is told to stay quiet, so that every message is ours and has one form.
    optind = 0;
    // Setting optind to 0 makes glibc's getopt start afresh, so the function can be called again
    // with another argument list.
    opterr = 0;
    for (;;) {
        // Remembers where this step began, to tell below whether getopt moved past a word. Before
        // the first call optind is still 0, while the first argument is number 1.
        const int before = optind == 0 ? 1 : optind;
        // The leading colon makes a missing value come back as ':' instead of '?', which lets the
        // two messages differ.
        int code = getopt_long(argc, argv, ":ht:", kLongOptions, nullptr);
        if (code == -1) break;
        if (code == '?' || code == ':') {
            // The word that stopped getopt: the last one it took.
            std::string word = optind - 1 >= before && optind - 1 < argc ? argv[optind - 1] : "";
            // An unknown short option is named by its letter. In "-xh" getopt has not yet left the
            // word when it reports x, so word is empty here and becomes "-x".
            if (code == '?' && optopt != 0 && word.rfind("--", 0) != 0) word = std::string("-") + static_cast<char>(optopt);
            // Only the name belongs in the message: "--bogus=3" is reported as "--bogus".
            size_t eq = word.find('=');
            if (word.rfind("--", 0) == 0 && eq != std::string::npos) word = word.substr(0, eq);
            if (code == ':') {
                // -t and --type share one code, so both are reported under the long name.
                if (optopt == 't') word = "--type";
                error = "option " + word + " needs a value";
            } else {
                error = "unknown option: " + word;
            }
            return false;
        }
        if (!ApplyOption(code, optarg, o, error)) return false;
    }
    // getopt_long has moved the words that are not options to the end, so they start at optind
    // wherever they stood on the line.
    for (int i = optind; i < argc; ++i) {
        if (!o.file.empty()) {
            error = "only one file can be given";
            return false;
        }
        o.file = argv[i];
    }
    return true;
}
