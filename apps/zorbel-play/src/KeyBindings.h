// The keys of the zorbel-play window in one table: the frame's key handling, the key list (--help
// and the panel that ? and F1 show), the right-click menu's key column and the control bar's
// tooltips are all drawn from it.
#pragma once

#include <string>
#include <vector>

#include "windef.h"

// The commands of the control bar's buttons, the menu and the keys (WM_COMMAND ids).
enum ControlCommand : UINT {
    ID_CTRL_PLAYPAUSE = 40001,
    ID_CTRL_STOP,
    ID_CTRL_MUTE,
    ID_CTRL_SLOWER,
    ID_CTRL_FASTER,
    ID_CTRL_EQ_NEXT,
    ID_CTRL_SUBTITLES,
    ID_CTRL_ZOOM_OUT,
    ID_CTRL_ZOOM_IN,
    ID_CTRL_FIT,
    ID_CTRL_ROTATE,
    ID_CTRL_FLIP_H,
    ID_CTRL_FLIP_V,
    ID_CTRL_FULLSCREEN,
    ID_CTRL_INFO,
    ID_CTRL_LEAVE_FULLSCREEN,
    ID_CTRL_QUIT,
    ID_CTRL_SEEK_BACK,
    ID_CTRL_SEEK_FORWARD,
    ID_CTRL_PREV_FILE,
    ID_CTRL_NEXT_FILE,
    ID_CTRL_OPEN,
    ID_CTRL_HELP,
    ID_CTRL_LAST = ID_CTRL_HELP,
    // Not a button: the subtitle menu's file row.
    ID_CTRL_SUBTITLE_FILE = 40100,
};

// The commands that open and close the panels.
enum PanelCommand : UINT {
    ID_PANEL_EQ = 40201,
    ID_PANEL_EFFECTS,
    ID_PANEL_SUBTITLES,
};

// What a key does that is no button's command: the frame acts on these itself.
enum KeyAction : UINT {
    ID_KEY_SEEK_BACK = 40400,  // photos: the previous picture
    ID_KEY_SEEK_FORWARD,       // photos: the next picture
    ID_KEY_VOLUME_UP,
    ID_KEY_VOLUME_DOWN,
    ID_KEY_FRAME_BACK,
    ID_KEY_FRAME_ON,
};

struct KeyBinding {
    UINT nCommand;             // an ID_CTRL_ or ID_PANEL_ command, or an ID_KEY_ action
    UINT nKeys[3];             // the virtual keys that give it, 0 past the last
    const char16_t* shortcut;  // the key as the menu and the tooltips name it
    // The key list's row this binding starts (both null: it belongs to the row above).
    const char* listKeys;
    const char* listWhat;
};

const std::vector<KeyBinding>& KeyBindings();
// The command or action a virtual key gives; 0 for a key that is not bound.
UINT KeyCommand(UINT nKey);
// How the menu and the tooltips name a command's key; empty when no key gives it.
std::u16string KeyShortcut(UINT nCommand);
// A menu item's text: "label\tkey", or the label alone without a key.
std::u16string MenuItemText(const char16_t* label, UINT nCommand);
// A tooltip: "label (key)", or the label alone without a key.
std::u16string TipItemText(const char16_t* label, UINT nCommand);

// The rows of the key list: the keys, then what they do.
struct KeyListRow {
    const char* keys;
    const char* what;
};
std::vector<KeyListRow> KeyList();
// One line a row, the keys in a column: "  Space          play or pause".
std::vector<std::string> KeyHelpLines();
