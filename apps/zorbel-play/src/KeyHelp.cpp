#include "KeyHelp.h"

const std::vector<KeyHelpEntry>& KeyHelpList() {
    static const std::vector<KeyHelpEntry> list = {
        {"Space", "play or pause"},
        {"S", "stop"},
        {"Left / Right", "seek 5 s back or on (photos: previous or next picture)"},
        {"PageUp / PageDown", "previous or next file of the folder"},
        {"Up / Down, wheel", "volume (over a photo the wheel zooms at the pointer)"},
        {"M", "mute"},
        {"[ / ]", "slower or faster"},
        {"P", "next equaliser preset"},
        {"E, C, T", "equaliser panel, video-effects panel, subtitle menu"},
        {"+ / -", "zoom in or out"},
        {"0", "fit to the window"},
        {"R, H, V", "rotate, flip left and right, flip top and bottom"},
        {"I", "photo information"},
        {"F, F11, double click", "full screen (Esc leaves it)"},
        {"O", "open a file"},
        {"? or F1", "this list of keys"},
        {"Q", "quit"},
    };
    return list;
}

std::vector<std::string> KeyHelpLines() {
    std::vector<std::string> lines;
    for (const KeyHelpEntry& e : KeyHelpList()) {
        std::string line = std::string("  ") + e.keys;
        while (line.size() < 24) line += ' ';
        lines.push_back(line + " " + e.what);
    }
    return lines;
}
