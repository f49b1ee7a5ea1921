// The keys of the zorbel-play window, listed once: for --help and for the panel that ? and F1 show.
#pragma once

#include <string>
#include <vector>

struct KeyHelpEntry {
    const char* keys;
    const char* what;
};

const std::vector<KeyHelpEntry>& KeyHelpList();
// One line a key, the keys in a column: "  Space          play or pause".
std::vector<std::string> KeyHelpLines();
