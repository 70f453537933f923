// The engine's trace, one JSON object a line.
#include "engine/trace.h"

#include <cstdio>

namespace engine {

std::string JsonEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if ((unsigned char)c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", (unsigned char)c);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

bool Trace::Open(const std::string& path, std::string* error) {
    if (file_.Open(path)) return true;
    if (error) *error = file_.Error();
    return false;
}

bool Trace::Close(std::string* error) {
    if (!file_.IsOpen()) return false;
    if (file_.Close()) return true;
    if (error) *error = file_.Error();
    return false;
}

void Trace::Emit(std::string line) {
    if (file_.IsOpen() && !file_.Failed()) {
        // One write a line, straight to the file: a run killed at any moment leaves whole
        // lines, and a full disk leaves the lines before the one it refused.
        const uint64_t whole = file_.Size();
        line += '\n';
        if (!file_.Append(line.data(), line.size())) file_.Truncate(whole);
        line.pop_back();
    }
    if (capture_) lines_.push_back(std::move(line));
}

void Trace::SceneLoaded(int frame, std::string_view name) {
    Emit("{\"frame\": " + std::to_string(frame) + ", \"event\": \"scene\", \"name\": \"" + JsonEscape(name) + "\"}");
}

void Trace::VoiceStart(int frame, std::string_view clip, std::string_view object) {
    Emit("{\"frame\": " + std::to_string(frame) + ", \"event\": \"voice_start\", \"clip\": \"" + JsonEscape(clip) +
         "\", \"object\": \"" + JsonEscape(object) + "\"}");
}

void Trace::VoiceEnd(int frame, std::string_view clip) {
    Emit("{\"frame\": " + std::to_string(frame) + ", \"event\": \"voice_end\", \"clip\": \"" + JsonEscape(clip) + "\"}");
}

}  // namespace engine
