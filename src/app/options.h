// The program's command line and its input scripts (pointers and computer keys). Parsing only: nothing here
// opens a window or runs a frame, so a bad option stops the program before anything runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime.h"

namespace app {

struct Options {
    bool headless = false;
    bool help = false;
    int width = 0, height = 0;  // 0: the default size
    int frames = -1;            // -1: the default
    std::string scene;
    std::string assets;
    std::string script;
    std::vector<engine::Screenshot> screenshots;
    std::string audioOut;
    std::string trace;
    std::string demo;  // output directory of the headless demo
};

// False with a one-line `error` naming the bad option or value.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// One event a line: "FRAME down|move|up X Y [FINGER]" (FINGER 1 to 10; none: the mouse)
// or "FRAME key down|up NAME"; "#" starts a comment. False with "script:LINE: ..." in
// `error`. The events come out in frame order, in the order of the lines within a frame.
bool ParseScript(std::string_view text, std::vector<engine::ScriptEvent>& events, std::string& error);

// The --help text: one line per option.
std::string HelpText();

}  // namespace app
