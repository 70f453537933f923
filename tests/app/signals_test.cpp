// Ctrl-C, SIGTERM, a closed terminal's SIGHUP and SIGQUIT end a headless run within a
// frame or so, with the shell's status for the signal, and leave the WAV and the trace it
// was writing complete and valid.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/program.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

uint32_t U32(const std::string& s, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

TEST(Signals, EndAHeadlessRunAtOnceWithItsFilesComplete) {
    if (!fs::is_directory(TONVALE_BUILD_ASSET_DIR)) GTEST_SKIP() << "no generated assets";
    struct Case {
        int signal;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGQUIT, 131}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        const testing_support::TempDir dir(std::to_string(c.signal));
        const std::string wav = (dir / "out.wav").string(), trace = (dir / "trace.jsonl").string();
        std::vector<std::string> args = {TONVALE_PROGRAM, "--headless", "--size", "320x200", "--frames", "1000000",
                                         "--audio-out", wav, "--trace", trace};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, TONVALE_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);

        // Wait until frames run: the WAV grows by one frame of audio per frame. (The program
        // tries each output path at its start, a file made and removed, so the file may be
        // gone for a moment between two looks.)
        auto grown = [&] {
            std::error_code ec;
            const auto size = fs::file_size(wav, ec);
            return !ec && size > 80 + 60 * 3200;
        };
        for (int i = 0; i < 600 && !grown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(grown()) << "the run never got going";

        const auto sent = std::chrono::steady_clock::now();
        kill(pid, c.signal);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - sent < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        if (took >= 10) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the run went on after the signal";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of ending the run";
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        // A run that went on would take hours for its million frames; ending within a frame
        // takes milliseconds, and a few seconds leave room for a sanitizer build on a busy
        // machine (a whole-second bound failed there).
        EXPECT_LT(took, 3.0);

        // The WAV's sizes are patched to what it holds; the trace ends with a whole line.
        const std::string w = testing_support::Slurp(wav);
        ASSERT_GE(w.size(), 80u);
        EXPECT_EQ(U32(w, 4), w.size() - 8);
        EXPECT_EQ(U32(w, 76), w.size() - 80);
        EXPECT_EQ((w.size() - 80) % 4, 0u);
        const std::string t = testing_support::Slurp(trace);
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.back(), '\n');
    }
}
