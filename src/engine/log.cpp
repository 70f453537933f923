// The log channel: stderr, and the installed sink under a lock, so that a worker thread
// may warn while the main thread does.
#include "engine/log.h"

#include <cstdio>
#include <mutex>

namespace engine {

namespace {
std::mutex g_mutex;
LogSink* g_sink = nullptr;
}  // namespace

void Warn(std::string_view message) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::fprintf(stderr, "tonvale: warning: %.*s\n", (int)message.size(), message.data());
    if (g_sink) g_sink->Warning(message);
}

LogSink* SetLogSink(LogSink* sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    LogSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

}  // namespace engine
