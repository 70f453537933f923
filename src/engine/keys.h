// The computer keys the engine knows, in one table (keys.cpp): each by its place on the
// keyboard, as the USB HID usage that the desktop's scancodes are and that the browser's
// KeyboardEvent.code names, with the name a --script line gives it and the code the
// components read (KeyEvent::key). Keys go by their place on a US keyboard whatever the
// layout: the piano rows lie where the fingers are, not where the letters are printed.
#pragma once

#include <string_view>

namespace engine {

// The engine's code of the key at `usage`; 0 for a key the engine does not know.
int KeyOfUsage(int usage);
// The usage of a KeyboardEvent.code name ("KeyZ", "Digit2", "ControlLeft"); 0 for none.
int UsageOfCode(std::string_view code);
// The engine's code of a script's key name: a letter or a digit, or escape, tab, enter or
// space, in either case; 0 for none.
int KeyOfName(std::string_view name);

}  // namespace engine
