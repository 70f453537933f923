// Keeps the ALSA library's own error lines off the terminal. Where no sound device opens
// (no card, no sound server), ALSA prints a screenful of its configuration's failures to
// stderr before SDL gives us its one error; the user reads that error in our one line.
#pragma once

namespace engine {

// Silences ALSA's error printing if SDL has loaded the library (its ALSA driver was
// picked); else does nothing. Called after SDL's audio starts, before a device opens.
void QuietAlsa();

}  // namespace engine
