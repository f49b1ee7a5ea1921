// The key table itself: every key gives one thing, every binding reaches the frame's handling, the
// key list keeps its rows and the menu's and tooltips' key texts are made from it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "KeyBindings.h"
#include "winuser.h"

// Two containers show that the table is one-to-one: `commands` rejects a second binding for a
// command, and `seen` rejects a key that is already taken. KeyCommand must then lead from each key
// back to its binding.
TEST(KeyBindings, EachKeyGivesOneCommandThatTheFrameHandles) {
    std::map<UINT, UINT> seen;  // key -> command
    std::set<UINT> commands;
    for (const KeyBinding& b : KeyBindings()) {
        EXPECT_TRUE(commands.insert(b.nCommand).second) << "command " << b.nCommand << " bound twice";
        // What the frame's key handling dispatches: a button's command or one of its own actions.
        const bool control = b.nCommand >= ID_CTRL_PLAYPAUSE && b.nCommand <= ID_CTRL_LAST;
        const bool panel = b.nCommand >= ID_PANEL_EQ && b.nCommand <= ID_PANEL_SUBTITLES;
        const bool action = b.nCommand >= ID_KEY_SEEK_BACK && b.nCommand <= ID_KEY_FRAME_ON;
        EXPECT_TRUE(control || panel || action) << "command " << b.nCommand;
        // The first slot must be filled; later slots may be 0.
        ASSERT_NE(b.nKeys[0], 0u) << "command " << b.nCommand << " has no key";
        // Fatal, because the next line builds a string from this pointer.
        ASSERT_NE(b.shortcut, nullptr);
        EXPECT_FALSE(std::u16string(b.shortcut).empty());
        EXPECT_EQ(b.listKeys == nullptr, b.listWhat == nullptr) << "command " << b.nCommand;
        for (UINT k : b.nKeys) {
            // Zero marks an unused slot. Without the skip, two bindings with spare slots would
            // clash on key 0 in `seen`.
            if (!k) continue;
            // emplace keeps an existing entry, so on a clash `it->second` is the command that took
            // the key first.
            const auto [it, fresh] = seen.emplace(k, b.nCommand);
            EXPECT_TRUE(fresh) << "key " << k << " bound to " << it->second << " and " << b.nCommand;
            EXPECT_EQ(KeyCommand(k), b.nCommand) << "key " << k;
        }
    }
    // An empty table would pass the loop above unchecked, and front() below needs an element.
    ASSERT_FALSE(KeyBindings().empty());
    EXPECT_NE(KeyBindings().front().listKeys, nullptr) << "the first binding starts a row";
    // 0 is tried because it also fills the unused slots, which a lookup must not match.
    for (UINT unbound : {0u, static_cast<UINT>('Z'), static_cast<UINT>(VK_ESCAPE), static_cast<UINT>(VK_F5)})
        EXPECT_EQ(KeyCommand(unbound), 0u) << "key " << unbound;
}

TEST(KeyBindings, KeyListRowsAndTheirLines) {
    const std::vector<KeyListRow> rows = KeyList();
    // The panel that shows the list is sized for these rows.
    ASSERT_EQ(rows.size(), 17u);
    EXPECT_STREQ(rows.front().keys, "Space");
    EXPECT_STREQ(rows.back().keys, "Q");
    const std::vector<std::string> lines = KeyHelpLines();
    // Fatal, because the loop below indexes both lists with the same i.
    ASSERT_EQ(lines.size(), rows.size());
    EXPECT_EQ(lines.front(), "  Space                  play or pause");
    for (size_t i = 0; i < rows.size(); ++i) {
        // rfind with position 0 can only match at the start, so this tests the line's prefix; the
        // next check tests its ending.
        EXPECT_EQ(lines[i].rfind(std::string("  ") + rows[i].keys, 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].substr(lines[i].size() - std::string(rows[i].what).size()), rows[i].what) << lines[i];
    }
}

TEST(KeyBindings, MenuAndTipTextsTakeTheKeyFromTheTable) {
    struct Case {
        UINT nCommand;
        const char16_t* label;
        const char16_t* menu;
        const char16_t* tip;
    } cases[] = {
        {ID_CTRL_QUIT, u"Quit", u"Quit\tQ", u"Quit (Q)"},
        {ID_CTRL_NEXT_FILE, u"Next file", u"Next file\tPgDn", u"Next file (PgDn)"},
        {ID_CTRL_ZOOM_OUT, u"Zoom out", u"Zoom out\t-", u"Zoom out (-)"},
        {ID_CTRL_HELP, u"Keys", u"Keys\t?", u"Keys (?)"},
        {ID_CTRL_SUBTITLES, u"Subtitles", u"Subtitles", u"Subtitles"},  // no key
        {ID_CTRL_SEEK_BACK, u"Back", u"Back", u"Back"},
        {ID_CTRL_FIT, nullptr, u"\t0", u" (0)"},
    };
    for (const Case& c : cases) {
        // A key adds a tab and its text here, and brackets in the tip; without a key the label
        // stays as it is. A null label counts as empty, leaving "\t0" and " (0)".
        EXPECT_EQ(MenuItemText(c.label, c.nCommand), c.menu) << c.nCommand;
        EXPECT_EQ(TipItemText(c.label, c.nCommand), c.tip) << c.nCommand;
    }
    EXPECT_EQ(KeyShortcut(ID_CTRL_FULLSCREEN), u"F");
    EXPECT_EQ(KeyShortcut(0), u"");
}
