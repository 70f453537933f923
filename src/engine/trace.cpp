// The engine's trace, one JSON object a line.
#include "engine/trace.h"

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

void Trace::Emit(std::string line) {
    if (file_) {
        std::fputs(line.c_str(), file_);
        std::fputc('\n', file_);
        // Each line as it happens: a reader of a pipe (a benchmark timing the program by
        // its events) sees it then. The lines are few: scene loads and voices.
        std::fflush(file_);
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
