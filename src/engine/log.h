// The program's log channel. A warning is something the user should know that does not
// stop the run (a file that does not load, a missing sound device, a screenshot that
// could not be written); each goes to stderr as one line, "tonvale: warning: <message>",
// and to the sink a test installs to read what was said.
#pragma once

#include <string_view>

namespace engine {

class LogSink {
public:
    virtual void Warning(std::string_view message) = 0;

protected:
    ~LogSink() = default;
};

void Warn(std::string_view message);

// Installs `sink` (null: none) and returns the one it replaces, so that a scope can put
// the old one back.
LogSink* SetLogSink(LogSink* sink);

}  // namespace engine
