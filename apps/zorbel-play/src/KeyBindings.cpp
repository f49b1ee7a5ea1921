/*
 * Looks up one static table in two directions: KeyCommand goes from a virtual key to its command,
 * KeyShortcut from a command to the name of its key, which the menu and tooltip texts append. Both
 * searches stop at the first match, so a key or command entered twice is found only in its earlier
 * row. KeyList and KeyHelpLines walk the same table, so its order is also the order of the printed
 * list.
 */
#include "KeyBindings.h"

#include "winuser.h"

const std::vector<KeyBinding>& KeyBindings() {
    // Letters and digits are virtual keys by their upper-case character: a lower-case 'p' would be
    // 0x70, which is VK_F1. A row with null list texts must follow the row whose text names its
    // key, as VK_RIGHT follows "Left / Right".
    static const std::vector<KeyBinding> table = {
        {ID_CTRL_PLAYPAUSE, {VK_SPACE}, u"Space", "Space", "play or pause"},
        {ID_CTRL_STOP, {'S'}, u"S", "S", "stop"},
        {ID_KEY_SEEK_BACK, {VK_LEFT}, u"Left", "Left / Right", "seek 5 s, Shift 1 min, Ctrl 10 min (photos: next picture)"},
        {ID_KEY_SEEK_FORWARD, {VK_RIGHT}, u"Right", nullptr, nullptr},
        {ID_CTRL_PREV_FILE, {VK_PRIOR}, u"PgUp", "PageUp / PageDown", "previous or next file of the folder"},
        {ID_CTRL_NEXT_FILE, {VK_NEXT}, u"PgDn", nullptr, nullptr},
        {ID_KEY_VOLUME_UP, {VK_UP}, u"Up", "Up / Down, wheel", "volume by 5 % or 2 % (over a photo the wheel zooms)"},
        {ID_KEY_VOLUME_DOWN, {VK_DOWN}, u"Down", nullptr, nullptr},
        {ID_CTRL_MUTE, {'M'}, u"M", "M", "mute"},
        {ID_CTRL_SLOWER, {VK_OEM_4}, u"[", "[ / ]   , / .", "slower or faster; one frame back or on"},
        {ID_CTRL_FASTER, {VK_OEM_6}, u"]", nullptr, nullptr},
        {ID_KEY_FRAME_BACK, {VK_OEM_COMMA}, u",", nullptr, nullptr},
        {ID_KEY_FRAME_ON, {VK_OEM_PERIOD}, u".", nullptr, nullptr},
        {ID_CTRL_EQ_NEXT, {'P'}, u"P", "P", "next equaliser preset"},
        {ID_PANEL_EQ, {'E'}, u"E", "E, C, T", "equaliser panel, video-effects panel, subtitle menu"},
        {ID_PANEL_EFFECTS, {'C'}, u"C", nullptr, nullptr},
        {ID_PANEL_SUBTITLES, {'T'}, u"T", nullptr, nullptr},
        {ID_CTRL_ZOOM_IN, {VK_OEM_PLUS, VK_ADD}, u"+", "+ / -", "zoom in or out"},
        {ID_CTRL_ZOOM_OUT, {VK_OEM_MINUS, VK_SUBTRACT}, u"-", nullptr, nullptr},
        {ID_CTRL_FIT, {'0', VK_NUMPAD0}, u"0", "0", "fit to the window"},
        {ID_CTRL_ROTATE, {'R'}, u"R", "R, H, V", "photos only: rotate, flip sideways or upside down"},
        {ID_CTRL_FLIP_H, {'H'}, u"H", nullptr, nullptr},
        {ID_CTRL_FLIP_V, {'V'}, u"V", nullptr, nullptr},
        {ID_CTRL_INFO, {'I'}, u"I", "I", "photos only: photo information"},
        {ID_CTRL_FULLSCREEN, {'F', VK_F11}, u"F", "F, F11, double click", "full screen (Esc leaves it)"},
        {ID_CTRL_OPEN, {'O'}, u"O", "O", "open a file"},
        {ID_CTRL_HELP, {VK_OEM_2, VK_F1}, u"?", "? or F1", "this list of keys"},
        {ID_CTRL_QUIT, {'Q'}, u"Q", "Q", "quit"},
    };
    return table;
}

UINT KeyCommand(UINT nKey) {
    // Unused places in nKeys are 0, so without this test key 0 would match the padding of the
    // first row and give ID_CTRL_PLAYPAUSE.
    if (nKey == 0) return 0;
    for (const KeyBinding& b : KeyBindings())
        for (UINT k : b.nKeys)
            if (k == nKey) return b.nCommand;
    return 0;
}

std::u16string KeyShortcut(UINT nCommand) {
    for (const KeyBinding& b : KeyBindings())
        if (b.nCommand == nCommand) return b.shortcut;
    return {};
}

std::u16string MenuItemText(const char16_t* label, UINT nCommand) {
    std::u16string text = label ? label : u"";
    // A command without a row, such as ID_CTRL_SUBTITLES, gets an empty key and so no trailing
    // tab; ID_CTRL_STOP with "Stop" gives "Stop", a tab and "S".
    const std::u16string key = KeyShortcut(nCommand);
    return key.empty() ? text : text + u"\t" + key;
}

std::u16string TipItemText(const char16_t* label, UINT nCommand) {
    std::u16string text = label ? label : u"";
    const std::u16string key = KeyShortcut(nCommand);
    return key.empty() ? text : text + u" (" + key + u")";
}

std::vector<KeyListRow> KeyList() {
    std::vector<KeyListRow> rows;
    // The rows copy only pointers to string literals, so they stay valid after the vector is gone.
    for (const KeyBinding& b : KeyBindings())
        if (b.listKeys) rows.push_back({b.listKeys, b.listWhat});
    return rows;
}

std::vector<std::string> KeyHelpLines() {
    std::vector<std::string> lines;
    for (const KeyListRow& row : KeyList()) {
        // "Space" makes 7 characters with the indent and is padded to 24; longer keys would not be
        // cut but would push their description right.
        std::string line = std::string("  ") + row.keys;
        while (line.size() < 24) line += ' ';
        lines.push_back(line + " " + row.what);
    }
    return lines;
}
