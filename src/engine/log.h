// The program's log channel. A warning is something the user should know that does not
// stop the run (a file that does not load, a missing sound device, a screenshot that
// could not be written); each goes to stderr as one line, "tonvale: warning: <message>",
// and to the sink a test installs to read what was said. A lock keeps a worker thread's
// warning whole beside the main thread's.
//
// All of it lives in this header: every build that compiles a part of the engine (the
// program, the tests, the browser build, the fuzzers' decoder library) has it.
#pragma once

#include <cstdio>
#include <mutex>
#include <string_view>

namespace engine {

class LogSink {
public:
    virtual void Warning(std::string_view message) = 0;

protected:
    ~LogSink() = default;
};

namespace log_channel {
inline std::mutex mutex;
inline LogSink* sink = nullptr;
}  // namespace log_channel

inline void Warn(std::string_view message) {
    std::lock_guard<std::mutex> lock(log_channel::mutex);
    std::fprintf(stderr, "tonvale: warning: %.*s\n", (int)message.size(), message.data());
    if (log_channel::sink) log_channel::sink->Warning(message);
}

// Installs `sink` (null: none) and returns the one it replaces, so that a scope can put
// the old one back.
inline LogSink* SetLogSink(LogSink* sink) {
    std::lock_guard<std::mutex> lock(log_channel::mutex);
    LogSink* previous = log_channel::sink;
    log_channel::sink = sink;
    return previous;
}

}  // namespace engine
