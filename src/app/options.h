// The program's command line and its input scripts (pointers and computer keys). Nothing
// here opens a window or runs a frame, so a bad option stops the program before anything
// runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime.h"

namespace app {

struct Options {
    bool headless = false;
    bool fullscreen = false;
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

// Whether every file the run is to write (screenshots, audio, trace) can be written: its
// folder exists and takes the file, or the file is there and opens for writing. False
// with a one-line `error` naming the option, the path and what is wrong. Leaves the
// files as they are.
bool CheckOutputs(const Options& options, std::string& error);

// The largest --script file that is read.
constexpr size_t kMaxScriptBytes = 16u << 20;

// One event a line: "FRAME down|move|up X Y [FINGER]" (FINGER 1 to 10; none: the mouse)
// or "FRAME key down|up NAME"; "#" starts a comment. False with "script:LINE: ..." in
// `error`. The events come out in frame order, in the order of the lines within a frame.
bool ParseScript(std::string_view text, std::vector<engine::ScriptEvent>& events, std::string& error);

// `s` in single quotes for a message, with control characters written out (\n, \x01),
// so that every error stays one line.
std::string Quoted(std::string_view s);

// The --help text: one line per option, then how to play.
std::string HelpText();

}  // namespace app
