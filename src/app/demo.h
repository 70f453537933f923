// The headless demo: a built-in script that goes through the intro into the game scene,
// plays a melody, locks, scrolls, zooms, unlocks and plays again, writing PNG frames, a
// WAV and the trace into a directory.
#pragma once

#include <string>

#include "engine/context.h"
#include "engine/runtime.h"

namespace app {

struct DemoResult {
    bool ok = false;
    std::string error;
    std::vector<std::string> written;  // files written whole
    std::vector<std::string> failed;   // a line for each file not written whole
    int frames = 0;
    double seconds = 0;
    int quitSignal = 0;  // the signal that ended the demo early, if any
};

// `base` carries the size and the font; the demo fills in the rest.
DemoResult RunDemo(engine::Context& ctx, const std::string& outDir, engine::RunConfig base);

}  // namespace app
