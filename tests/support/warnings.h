// What the program warned about while a test ran: installed on the log channel for its
// lifetime (the warnings still go to stderr), and the one it replaced put back after.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"

namespace testing_support {

class Warnings : public engine::LogSink {
public:
    Warnings() : previous_(engine::SetLogSink(this)) {}
    ~Warnings() { engine::SetLogSink(previous_); }
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;

    void Warning(std::string_view message) override { messages.emplace_back(message); }

    std::vector<std::string> messages;  // in the order said

private:
    engine::LogSink* previous_;
};

}  // namespace testing_support
