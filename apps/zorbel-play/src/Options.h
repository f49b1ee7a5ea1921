// The command line of zorbel-play: what to open and how, shared by the window and headless modes.
#pragma once

#include <string>
#include <vector>

struct PlayOptions {
    std::string file;               // the file to open at start (may be empty)
    int mediaType = 0;              // 0: from the extension
    bool headless = false;
    int width = 960;
    int height = 540;
    bool sizeGiven = false;         // --size: the window keeps this size whatever the file is
    double playFor = -1.0;          // seconds; < 0: to the end
    double seek = -1.0;             // seconds; < 0: none
    std::string screenshot;         // PNG written when exiting
    std::string audioCapture;       // WAV of what the null sound device played
    bool hasVolume = false;
    long volume = 0;
    bool mute = false;
    double speed = 1.0;
    bool hasBalance = false;
    long balance = 0;
    bool hasEq = false;
    float eqFreq[10] = {};
    float eqGain[10] = {};          // half-decibel steps
    std::string eqPreset;
    double zoom = 0.0;              // 0: none
    bool fit = false;
    bool fullscreen = false;
    int rotate = 0;
    bool flipH = false;
    bool flipV = false;
    int subtitles = -1;             // -1 unchanged, 0 off, 1 on
    std::string subtitleFile;       // a SAMI file shown on the video (empty: none)
    bool hasEffect = false;
    int effect[3] = {};
    bool duration = false;
    bool info = false;
    bool events = false;
    bool help = false;
    bool version = false;           // --version: print the program's and the library's version
    int visualGrid = 0;             // the spectrum's bars: 0 wide, 1 narrow
    int visualSamples = 1;          // samples per spectrum frame: 0..3 for 32, 64, 128, 256
};

// Parses argv; on a bad option returns false and sets error to a one-line message.
bool ParseOptions(int argc, char** argv, PlayOptions& options, std::string& error);
// The usage text printed by --help: the options, then the keys of the window.
const char* UsageText();
// Media type code for a file: 2 photo, 4 audio or ringtone, 3 video, from the extension or, when
// that does not settle it, from the file's content.
int MediaTypeForPath(const std::string& path);
// The ten bands of a named preset (centres in Hz, gains in half-decibel steps); false if unknown.
bool EqPreset(const std::string& name, float freq[10], float gain[10]);
// Index of a named preset in EqPresetNames, -1 if unknown.
int EqPresetIndex(const std::string& name);
// Names of the presets, in the order the E key steps through them.
const std::vector<std::string>& EqPresetNames();
