#pragma once

#include <cstdint>
#include <functional>

namespace fw {

// The keys the framework has names for. A key the window system reports that is not in this
// list has no named code, and its presses and releases reach no handler.
enum class KeyCode : std::uint16_t {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Key0, Key1, Key2, Key3, Key4, Key5, Key6, Key7, Key8, Key9,
    Escape, Return, Space, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
    Left, Right, Up, Down,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    LShift, RShift, LControl, RControl, LAlt, RAlt, LSuper, RSuper,
    Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Apostrophe, Grave, Comma, Period, Slash,
    CapsLock, NumLock, ScrollLock, PrintScreen, Pause,
    Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    NumpadEnter, NumpadPlus, NumpadMinus, NumpadMultiply, NumpadDivide, NumpadPeriod,
};

// Modifier keys held with a key press or release.
struct KeyMods {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super = false;
};

}

template <>
struct std::hash<fw::KeyCode> {
    std::size_t operator()(fw::KeyCode key) const noexcept { return static_cast<std::size_t>(key); }
};
