/*
 * Translates key codes in both directions by searching one table of pairs, so the two directions
 * agree with each other. A key missing from the table is reported as an empty optional on the way
 * in and as SDLK_UNKNOWN on the way out. The functions keep no state, and a pair added to the
 * table serves both of them at once.
 */
#include "framework/keys.h"

#include "framework/context_impl.h"

#include <SDL.h>

#include <utility>

namespace fw {

namespace {

// The one translation between SDL's key codes and ours. Letters follow the character the key
// produces in the current layout, so Z and X are the keys with those letters printed on them.
constexpr std::pair<KeyCode, SDL_Keycode> KEY_TABLE[] = {
    { KeyCode::A, SDLK_a }, { KeyCode::B, SDLK_b }, { KeyCode::C, SDLK_c }, { KeyCode::D, SDLK_d },
    { KeyCode::E, SDLK_e }, { KeyCode::F, SDLK_f }, { KeyCode::G, SDLK_g }, { KeyCode::H, SDLK_h },
    { KeyCode::I, SDLK_i }, { KeyCode::J, SDLK_j }, { KeyCode::K, SDLK_k }, { KeyCode::L, SDLK_l },
    { KeyCode::M, SDLK_m }, { KeyCode::N, SDLK_n }, { KeyCode::O, SDLK_o }, { KeyCode::P, SDLK_p },
    { KeyCode::Q, SDLK_q }, { KeyCode::R, SDLK_r }, { KeyCode::S, SDLK_s }, { KeyCode::T, SDLK_t },
    { KeyCode::U, SDLK_u }, { KeyCode::V, SDLK_v }, { KeyCode::W, SDLK_w }, { KeyCode::X, SDLK_x },
    { KeyCode::Y, SDLK_y }, { KeyCode::Z, SDLK_z },
    { KeyCode::Key0, SDLK_0 }, { KeyCode::Key1, SDLK_1 }, { KeyCode::Key2, SDLK_2 }, { KeyCode::Key3, SDLK_3 },
    { KeyCode::Key4, SDLK_4 }, { KeyCode::Key5, SDLK_5 }, { KeyCode::Key6, SDLK_6 }, { KeyCode::Key7, SDLK_7 },
    { KeyCode::Key8, SDLK_8 }, { KeyCode::Key9, SDLK_9 },
    { KeyCode::Escape, SDLK_ESCAPE }, { KeyCode::Return, SDLK_RETURN }, { KeyCode::Space, SDLK_SPACE },
    { KeyCode::Tab, SDLK_TAB }, { KeyCode::Backspace, SDLK_BACKSPACE }, { KeyCode::Delete, SDLK_DELETE },
    { KeyCode::Insert, SDLK_INSERT }, { KeyCode::Home, SDLK_HOME }, { KeyCode::End, SDLK_END },
    { KeyCode::PageUp, SDLK_PAGEUP }, { KeyCode::PageDown, SDLK_PAGEDOWN },
    { KeyCode::Left, SDLK_LEFT }, { KeyCode::Right, SDLK_RIGHT }, { KeyCode::Up, SDLK_UP }, { KeyCode::Down, SDLK_DOWN },
    { KeyCode::F1, SDLK_F1 }, { KeyCode::F2, SDLK_F2 }, { KeyCode::F3, SDLK_F3 }, { KeyCode::F4, SDLK_F4 },
    { KeyCode::F5, SDLK_F5 }, { KeyCode::F6, SDLK_F6 }, { KeyCode::F7, SDLK_F7 }, { KeyCode::F8, SDLK_F8 },
    { KeyCode::F9, SDLK_F9 }, { KeyCode::F10, SDLK_F10 }, { KeyCode::F11, SDLK_F11 }, { KeyCode::F12, SDLK_F12 },
    { KeyCode::LShift, SDLK_LSHIFT }, { KeyCode::RShift, SDLK_RSHIFT }, { KeyCode::LControl, SDLK_LCTRL },
    { KeyCode::RControl, SDLK_RCTRL }, { KeyCode::LAlt, SDLK_LALT }, { KeyCode::RAlt, SDLK_RALT },
    { KeyCode::LSuper, SDLK_LGUI }, { KeyCode::RSuper, SDLK_RGUI },
    { KeyCode::Minus, SDLK_MINUS }, { KeyCode::Equals, SDLK_EQUALS }, { KeyCode::LeftBracket, SDLK_LEFTBRACKET },
    { KeyCode::RightBracket, SDLK_RIGHTBRACKET }, { KeyCode::Backslash, SDLK_BACKSLASH },
    { KeyCode::Semicolon, SDLK_SEMICOLON }, { KeyCode::Apostrophe, SDLK_QUOTE }, { KeyCode::Grave, SDLK_BACKQUOTE },
    { KeyCode::Comma, SDLK_COMMA }, { KeyCode::Period, SDLK_PERIOD }, { KeyCode::Slash, SDLK_SLASH },
    { KeyCode::CapsLock, SDLK_CAPSLOCK }, { KeyCode::NumLock, SDLK_NUMLOCKCLEAR },
    { KeyCode::ScrollLock, SDLK_SCROLLLOCK }, { KeyCode::PrintScreen, SDLK_PRINTSCREEN }, { KeyCode::Pause, SDLK_PAUSE },
    { KeyCode::Numpad0, SDLK_KP_0 }, { KeyCode::Numpad1, SDLK_KP_1 }, { KeyCode::Numpad2, SDLK_KP_2 },
    { KeyCode::Numpad3, SDLK_KP_3 }, { KeyCode::Numpad4, SDLK_KP_4 }, { KeyCode::Numpad5, SDLK_KP_5 },
    { KeyCode::Numpad6, SDLK_KP_6 }, { KeyCode::Numpad7, SDLK_KP_7 }, { KeyCode::Numpad8, SDLK_KP_8 },
    { KeyCode::Numpad9, SDLK_KP_9 }, { KeyCode::NumpadEnter, SDLK_KP_ENTER }, { KeyCode::NumpadPlus, SDLK_KP_PLUS },
    { KeyCode::NumpadMinus, SDLK_KP_MINUS }, { KeyCode::NumpadMultiply, SDLK_KP_MULTIPLY },
    { KeyCode::NumpadDivide, SDLK_KP_DIVIDE }, { KeyCode::NumpadPeriod, SDLK_KP_PERIOD },
};

}

// Gives an empty result for an SDL key that has no pair, such as a media key or an accented letter
// of some layouts, so callers must check before using it. Keys that look alike stay apart:
// SDLK_RETURN gives Return, while SDLK_KP_ENTER gives NumpadEnter.
std::optional<KeyCode> key_code_from_sdl(SDL_Keycode key)
{
    // The first match wins, so an SDL code listed twice would always give the earlier key. The
    // order of the pairs matters for nothing else.
    for (const auto& [ours, theirs] : KEY_TABLE) {
        if (theirs == key)
            return ours;
    }
    return std::nullopt;
}

// The reverse lookup, comparing the other half of each pair: KeyCode::Grave gives SDLK_BACKQUOTE,
// and that code passed to key_code_from_sdl() gives Grave again. This round trip holds as long as
// neither half of a pair appears twice in the table.
SDL_Keycode key_code_to_sdl(KeyCode key)
{
    for (const auto& [ours, theirs] : KEY_TABLE) {
        if (ours == key)
            return theirs;
    }
    // Reached for a KeyCode without a pair, so a new enumerator needs a table entry before it can
    // be translated. SDLK_UNKNOWN is zero in SDL and stands for no key.
    return SDLK_UNKNOWN;
}

}
