// The frame loop, shared by every target: the backend's input facts read by the core's
// input policy, the surface size into the context, one frame, the draw list rendered and
// presented, and, where no audio device pulls the mixer, the frame's audio pulled on the
// frame clock. Frames are paced to 60 per second, or take a fixed 1/60 s on a backend
// whose clock is fixed, which makes such a run deterministic from input to output.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/context.h"

namespace engine {

// One scripted pointer event, or computer key, queued at the start of its frame.
struct ScriptEvent {
    int frame = 0;
    PointerEvent event;
    bool isKey = false;  // a computer key: `key`, not `event`
    KeyEvent key;
};

struct Screenshot {
    int frame = 0;
    std::string path;
};

// What a hook may ask for in the frame that is about to run.
struct FrameRequests {
    std::vector<PointerEvent>* events;  // add pointer events for this frame (input->pointers)
    FrameInput* input;                  // the whole input of this frame
    std::string screenshot;             // a PNG of this frame to write, if not empty
    bool stop = false;                  // end the run before this frame
};

class Platform;

struct RunConfig {
    int width = 0, height = 0;  // 0: the backend's own size
    int frames = -1;            // -1: until the run is stopped or the user quits
    std::string startScene;     // empty: the first registered scene
    std::string fontPath;       // the label font; empty: none
    std::vector<ScriptEvent> script;  // in frame order
    std::vector<Screenshot> screenshots;
    std::string audioOut;  // where the frame loop pulls the mixer: its output as a 16-bit stereo WAV
    std::string tracePath;
    // Called at the start of every frame, after the script's events are queued.
    std::function<void(Context&, FrameRequests&)> hook;
    // The backend to run on, which the caller keeps (CreateHeadlessPlatform, or a test's
    // own); null: the window backend this build links (CreateWindowPlatform).
    Platform* platform = nullptr;
};

struct RunResult {
    int frames = 0;
    double seconds = 0;      // of the wall clock
    bool noDisplay = false;  // a window was asked for and there is no display
    int quitSignal = 0;      // the signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) that ended the run, if any
    std::string error;
    std::vector<std::string> written;  // files written whole, in order
    // One line for each file that could not be written whole, naming it and the reason:
    // "cannot write 'out.wav': No space left on device".
    std::vector<std::string> failed;
};

// Runs the program's frame loop on `ctx`, whose scenes are registered and whose asset
// root is set, until its frames are done, it is stopped or the user quits. Returns false
// with result.error (or result.noDisplay) when it cannot start. On a platform whose loop
// does not return (the browser) it returns true at once; ctx and config must then live on.
bool Run(Context& ctx, const RunConfig& config, RunResult& result);

// Writes RGBA8 pixels, top row first, as a PNG file. It is written under a temporary name
// next to `path` and renamed once complete, so a failure never leaves half a picture under
// the name; false, with `error` ("cannot write 'x': reason"), if it could not be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgbaTopFirst,
              std::string* error = nullptr);

}  // namespace engine
