/*
 * Keeps the key list as fixed text in display order and formats it into one padded line an entry;
 * the entries are words only, so editing one binds no key.
 */
#include "KeyHelp.h"

const std::vector<KeyHelpEntry>& KeyHelpList() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<KeyHelpEntry> list = {
        {"Space", "play or pause"},
        {"S", "stop"},
        {"Left / Right", "seek 5 s, Shift 1 min, Ctrl 10 min (photos: next picture)"},
        {"PageUp / PageDown", "previous or next file of the folder"},
        {"Up / Down, wheel", "volume by 5 % or 2 % (over a photo the wheel zooms)"},
        {"M", "mute"},
        {"[ / ]   , / .", "slower or faster; one frame back or on"},
        {"P", "next equaliser preset"},
        {"E, C, T", "equaliser panel, video-effects panel, subtitle menu"},
        {"+ / -", "zoom in or out"},
        {"0", "fit to the window"},
        {"R, H, V", "photos only: rotate, flip sideways or upside down"},
        {"I", "photos only: photo information"},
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
        // The longest keys, "F, F11, double click", take 22 characters with the indent, so 24
        // keeps every description in one column.
        std::string line = std::string("  ") + e.keys;
        while (line.size() < 24) line += ' ';
        lines.push_back(line + " " + e.what);
    }
    return lines;
}
