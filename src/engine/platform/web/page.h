// What the web program's main tells its page (web/tonvale.html), and how the page starts
// it. The program is loaded once the asset bundle is there; it plans its decoding, says
// it is ready, and the page shows its start overlay. The overlay's tap makes the page's
// AudioContext (browsers start audio only from a gesture) and calls the start given to
// Ready. The backend itself tells the page the rest (the run started, each frame, the
// WebGL context lost).
#pragma once

#include <functional>
#include <string>

namespace engine::page {

// The start overlay shows, with `items` to decode; its tap calls `start`, once.
void Ready(int items, std::function<void()> start);
// The program cannot run: the page says why instead of its overlay.
void Failed(const std::string& message);
// One line of the engine's trace (JSON), which the page keeps for its tests.
void Trace(const std::string& line);
// How far decoding has come.
void Decoded(int done, int total);
// Calls `task` once after `milliseconds`, giving the page back in between.
void Later(int milliseconds, std::function<void()> task);

}  // namespace engine::page
