// What the engine did, one JSON object a line, each with the frame number: scene loads,
// voice starts and voice ends. Off unless a file is open or lines are captured, so it
// costs nothing otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/output_file.h"

namespace engine {

class Trace {
public:
    // Writes the trace into `path` from now on, each line as it comes, so that a run that
    // is killed leaves whole lines up to its last frame. False, with `error`, if the file
    // cannot be made.
    bool Open(const std::string& path, std::string* error);
    // Closes the file; false, with `error`, if a line did not reach it (the file then
    // holds the whole lines before that one).
    bool Close(std::string* error);
    bool IsOpen() const { return file_.IsOpen(); }
    void Capture(bool on) { capture_ = on; }
    bool Enabled() const { return file_.IsOpen() || capture_; }
    const std::vector<std::string>& Lines() const { return lines_; }

    void SceneLoaded(int frame, std::string_view name);
    void VoiceStart(int frame, std::string_view clip, std::string_view object);
    void VoiceEnd(int frame, std::string_view clip);

private:
    void Emit(std::string line);
    OutputFile file_;
    bool capture_ = false;
    std::vector<std::string> lines_;
};

std::string JsonEscape(std::string_view s);

}  // namespace engine
