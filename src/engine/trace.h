// What the engine did, one JSON object a line, each with the frame number: scene loads,
// voice starts and voice ends. Off unless a sink is set, so it costs nothing otherwise.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Trace {
public:
    void SetFile(FILE* f) { file_ = f; }
    void Capture(bool on) { capture_ = on; }
    bool Enabled() const { return file_ || capture_; }
    const std::vector<std::string>& Lines() const { return lines_; }

    void SceneLoaded(int frame, std::string_view name);
    void VoiceStart(int frame, std::string_view clip, std::string_view object);
    void VoiceEnd(int frame, std::string_view clip);

private:
    void Emit(std::string line);
    FILE* file_ = nullptr;
    bool capture_ = false;
    std::vector<std::string> lines_;
};

std::string JsonEscape(std::string_view s);

}  // namespace engine
