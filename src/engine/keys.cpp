// The one table of the computer keys the engine knows.
#include "engine/keys.h"

#include <cctype>

#include "engine/input.h"

namespace engine {

namespace {

struct KeyRow {
    int usage;              // USB HID usage (page 7, keyboard)
    std::string_view code;  // the browser's KeyboardEvent.code
    std::string_view name;  // in a --script line; empty: none
    int key;                // KeyEvent::key
};

constexpr KeyRow kKeys[] = {
    {0x04, "KeyA", "a", 'a'}, {0x05, "KeyB", "b", 'b'}, {0x06, "KeyC", "c", 'c'}, {0x07, "KeyD", "d", 'd'},
    {0x08, "KeyE", "e", 'e'}, {0x09, "KeyF", "f", 'f'}, {0x0A, "KeyG", "g", 'g'}, {0x0B, "KeyH", "h", 'h'},
    {0x0C, "KeyI", "i", 'i'}, {0x0D, "KeyJ", "j", 'j'}, {0x0E, "KeyK", "k", 'k'}, {0x0F, "KeyL", "l", 'l'},
    {0x10, "KeyM", "m", 'm'}, {0x11, "KeyN", "n", 'n'}, {0x12, "KeyO", "o", 'o'}, {0x13, "KeyP", "p", 'p'},
    {0x14, "KeyQ", "q", 'q'}, {0x15, "KeyR", "r", 'r'}, {0x16, "KeyS", "s", 's'}, {0x17, "KeyT", "t", 't'},
    {0x18, "KeyU", "u", 'u'}, {0x19, "KeyV", "v", 'v'}, {0x1A, "KeyW", "w", 'w'}, {0x1B, "KeyX", "x", 'x'},
    {0x1C, "KeyY", "y", 'y'}, {0x1D, "KeyZ", "z", 'z'},
    {0x1E, "Digit1", "1", '1'}, {0x1F, "Digit2", "2", '2'}, {0x20, "Digit3", "3", '3'}, {0x21, "Digit4", "4", '4'},
    {0x22, "Digit5", "5", '5'}, {0x23, "Digit6", "6", '6'}, {0x24, "Digit7", "7", '7'}, {0x25, "Digit8", "8", '8'},
    {0x26, "Digit9", "9", '9'}, {0x27, "Digit0", "0", '0'},
    {0x28, "Enter", "enter", KeyEvent::Enter},
    {0x29, "Escape", "escape", KeyEvent::Escape},
    {0x2B, "Tab", "tab", KeyEvent::Tab},
    {0x2C, "Space", "space", KeyEvent::Space},
    {0x58, "NumpadEnter", "", KeyEvent::Enter},
    // Ctrl is a modifier: the core keeps whether it is held and turns the wheel into a zoom.
    {0xE0, "ControlLeft", "", KeyEvent::Ctrl},
    {0xE4, "ControlRight", "", KeyEvent::Ctrl},
};

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

}  // namespace

int KeyOfUsage(int usage) {
    for (const KeyRow& k : kKeys)
        if (k.usage == usage) return k.key;
    return 0;
}

int UsageOfCode(std::string_view code) {
    for (const KeyRow& k : kKeys)
        if (k.code == code) return k.usage;
    return 0;
}

int KeyOfName(std::string_view name) {
    if (name.empty()) return 0;
    for (const KeyRow& k : kKeys)
        if (SameName(k.name, name)) return k.key;
    return 0;
}

}  // namespace engine
