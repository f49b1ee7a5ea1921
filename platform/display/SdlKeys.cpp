// SDL key symbols to the system's virtual-key codes.
#include "SdlBackend.h"

#include "winuser.h"

namespace zp::display {

// Translates an SDL key symbol to a virtual-key code, first by arithmetic over ranges that both
// sides number consecutively, then by a switch for single keys. Only key.sym is read, so the
// scancode and modifier state have no influence on the result. No state is kept, and 0 tells the
// caller that the symbol has no code here.
UINT VkFromSdl(const SDL_Keysym& key) {
    SDL_Keycode k = key.sym;
    // SDL's letter symbols are lower-case ASCII and the virtual keys upper-case ASCII: SDLK_c is 2
    // past SDLK_a and gives 'A' + 2 = 'C'.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<UINT>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<UINT>('0' + (k - SDLK_0));
    // SDL numbers F13 and up in a separate block, so they end in the default case.
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<UINT>(VK_F1 + (k - SDLK_F1));
    // SDL places keypad 0 after keypad 9, so it can't join this range and has its own case below.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<UINT>(VK_NUMPAD1 + (k - SDLK_KP_1));
    switch (k) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_RETURN:
    // Both Enter keys give one code; a caller that must tell them apart has to look at the SDL
    // symbol.
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    // Modifiers keep their side; the side-neutral VK_SHIFT, VK_CONTROL and VK_MENU are not
    // returned.
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: return VK_RMENU;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    // Symbols typed with Shift on one keyboard are keys of their own on another (the plus key of
    // many European layouts), and a synthetic key press names the symbol itself: each goes to the
    // virtual key that carries it on the system's US layout, as the system's keyboard layer does.
    case SDLK_PLUS: return VK_OEM_PLUS;
    // The Shift is lost here: '_' and '-' both give VK_OEM_MINUS.
    case SDLK_UNDERSCORE: return VK_OEM_MINUS;
    case SDLK_QUESTION: return VK_OEM_2;
    case SDLK_COLON: return VK_OEM_1;
    case SDLK_LESS: return VK_OEM_COMMA;
    case SDLK_GREATER: return VK_OEM_PERIOD;
    case SDLK_QUOTEDBL: return VK_OEM_7;
    case SDLK_AUDIOMUTE: return VK_VOLUME_MUTE;
    case SDLK_VOLUMEDOWN: return VK_VOLUME_DOWN;
    case SDLK_VOLUMEUP: return VK_VOLUME_UP;
    case SDLK_AUDIONEXT: return VK_MEDIA_NEXT_TRACK;
    case SDLK_AUDIOPREV: return VK_MEDIA_PREV_TRACK;
    case SDLK_AUDIOSTOP: return VK_MEDIA_STOP;
    case SDLK_AUDIOPLAY: return VK_MEDIA_PLAY_PAUSE;
    // Shifted symbols not listed above, such as '!', also end here.
    default: return 0;
    }
}

}  // namespace zp::display
