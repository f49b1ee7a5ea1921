// TranslateMessage: key presses become WM_CHAR (or WM_SYSCHAR) with the character of a US layout.
#include "UserState.h"

namespace {

// The character a key gives with the given shift and caps-lock state (0: none).
WCHAR CharOf(UINT vk, bool shift, bool caps, bool ctrl) {
    // Virtual key codes of letters equal their upper-case ASCII codes.
    if (vk >= 'A' && vk <= 'Z') {
        // Control wins over shift and caps lock: Ctrl+C is 0x43 - 0x41 + 1 = 3.
        if (ctrl) return static_cast<WCHAR>(vk - 'A' + 1);  // control characters 1..26
        // Caps lock reverses shift for letters, so both together give lower case.
        bool upper = shift != caps;
        return static_cast<WCHAR>(upper ? vk : vk - 'A' + 'a');
    }
    if (ctrl) {
        if (vk == VK_OEM_4) return 0x1B;
        if (vk == VK_OEM_6) return 0x1D;
        if (vk == VK_OEM_5) return 0x1C;
    }
    if (vk >= '0' && vk <= '9') {
        // Indexed by the digit's value: shift with 2 picks entry 2, '@', and shift with 0 picks
        // ')'.
        static const char shifted[] = ")!@#$%^&*(";
        return static_cast<WCHAR>(shift ? shifted[vk - '0'] : vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<WCHAR>('0' + (vk - VK_NUMPAD0));
    switch (vk) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_BACK: return 0x08;
    case VK_TAB: return u'\t';
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return u'*';
    case VK_ADD: return u'+';
    case VK_SUBTRACT: return u'-';
    case VK_DECIMAL: return u'.';
    case VK_DIVIDE: return u'/';
    case VK_OEM_1: return shift ? u':' : u';';
    case VK_OEM_PLUS: return shift ? u'+' : u'=';
    case VK_OEM_COMMA: return shift ? u'<' : u',';
    case VK_OEM_MINUS: return shift ? u'_' : u'-';
    case VK_OEM_PERIOD: return shift ? u'>' : u'.';
    case VK_OEM_2: return shift ? u'?' : u'/';
    case VK_OEM_3: return shift ? u'~' : u'`';
    case VK_OEM_4: return shift ? u'{' : u'[';
    case VK_OEM_5: return shift ? u'|' : u'\\';
    case VK_OEM_6: return shift ? u'}' : u']';
    case VK_OEM_7: return shift ? u'"' : u'\'';
    default: return 0;
    }
}

}  // namespace

extern "C" {

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg) return FALSE;
    UINT m = lpMsg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_KEYUP && m != WM_SYSKEYUP) return FALSE;
    // A key release counts as translated but posts nothing, so one press gives one character
    // message.
    if (m == WM_KEYUP || m == WM_SYSKEYUP) return TRUE;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    // The low bit of the key state is the toggle; the high bit, tested for shift and control,
    // means held down.
    bool caps = (GetKeyState(VK_CAPITAL) & 0x0001) != 0;
    // Control is ignored for WM_SYSKEYDOWN, so WM_SYSCHAR carries the plain letter and not a
    // control character.
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0 && m == WM_KEYDOWN;
    WCHAR ch = CharOf(static_cast<UINT>(lpMsg->wParam), shift, caps, ctrl);
    // Keys without a character, such as F1, post nothing, yet the call still returns TRUE. The
    // key's lParam travels on with the character.
    if (ch) PostMessageW(lpMsg->hwnd, m == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, lpMsg->lParam);
    return TRUE;
}

}  // extern "C"
