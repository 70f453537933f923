// The program in a real window, on an X server of the test's own with a 640 x 360 screen
// and no sound device: --fullscreen covers the screen, one Escape leaves full screen and
// a second quits, F11 takes a window to full screen and back, and the missing sound
// device is told in one line of ours, none of the sound library's. What the window did
// is read from the run's screenshots (the size each frame was drawn at) and its trace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/resources.h"
#include "support/program.h"
#include "support/x_server.h"

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::Slurp;

namespace {

constexpr int kScreenWidth = 640, kScreenHeight = 360;

struct Outcome {
    int status = -1;
    std::string out, err;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("tonvale-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // ALSA with an empty configuration knows no device, and the sound server named is
        // not there: no sound device, whatever this machine has.
        std::ofstream(dir_ / "alsa.conf").flush();
        x_ = std::make_unique<testing_support::XServer>(kScreenWidth, kScreenHeight);
        ASSERT_FALSE(x_->Display().empty()) << x_->Error();
    }
    void TearDown() override {
        x_.reset();
        fs::remove_all(dir_);
    }

    // The program in a window on our X server, with the input `script` (if not empty).
    Outcome Tonvale(std::vector<std::string> args, const std::string& script = "") {
        if (!script.empty()) {
            std::ofstream(dir_ / "script.txt") << script;
            args.insert(args.end(), {"--script", Path("script.txt")});
        }
        const std::string prefix = "env -u SDL_AUDIODRIVER -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 DISPLAY=" +
                                   x_->Display() + " ALSA_CONFIG_PATH=" + Quote(Path("alsa.conf")) +
                                   " PULSE_SERVER=" + Quote("unix:" + Path("no-sound-server")) + " ";
        Outcome r;
        r.status = testing_support::RunProgram(args, dir_ / "stdout", dir_ / "stderr", prefix);
        r.out = Slurp(dir_ / "stdout");
        r.err = Slurp(dir_ / "stderr");
        return r;
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    // The size a screenshot of the run was drawn at, "WxH"; "none" if it was not written.
    std::string ShotSize(const char* name) {
        std::vector<uint8_t> bytes;
        if (!engine::ReadFile(Path(name), bytes)) return "none";
        engine::TextureHandle t = engine::DecodeImage(bytes);
        return t ? std::to_string(t->width) + "x" + std::to_string(t->height) : "not a picture";
    }
    // The trace's full-screen lines, one "FRAME on|off" each.
    std::vector<std::string> FullscreenChanges() {
        std::vector<std::string> changes;
        std::ifstream trace(dir_ / "trace.jsonl");
        for (std::string line; std::getline(trace, line);) {
            if (line.find("\"event\": \"fullscreen\"") == std::string::npos) continue;
            const size_t at = line.find(':') + 2;
            changes.push_back(line.substr(at, line.find(',') - at) +
                              (line.find("\"on\": true") != std::string::npos ? " on" : " off"));
        }
        return changes;
    }
    // The common arguments: the test scene, a 320 x 200 window, up to 200 frames.
    std::vector<std::string> Run(std::vector<std::string> more) {
        std::vector<std::string> args{"--scene", "Test Scene", "--assets", TONVALE_BUILD_ASSET_DIR, "--size",
                                      "320x200", "--frames", "200", "--trace", Path("trace.jsonl")};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    fs::path dir_;
    std::unique_ptr<testing_support::XServer> x_;
};

const std::string kScreen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);

TEST_F(WindowTest, FullScreenCoversTheScreenAndOneEscapeLeavesItBeforeASecondQuits) {
    Outcome r = Tonvale(Run({"--fullscreen", "--screenshot", "5:" + Path("full.png"), "--screenshot",
                             "20:" + Path("left.png"), "--screenshot", "40:" + Path("after.png")}),
                        "10 key down escape\n11 key up escape\n30 key down escape\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ShotSize("full.png"), kScreen);
    EXPECT_NE(ShotSize("left.png"), "none") << "the first Escape quit:\n" << r.err;
    EXPECT_EQ(FullscreenChanges(), (std::vector<std::string>{"10 off"}));
    // The second Escape quit: nothing after frame 30 was drawn.
    EXPECT_EQ(ShotSize("after.png"), "none");
    EXPECT_NE(r.err.find("no screenshot '" + Path("after.png") + "': the run ended before frame 40"),
              std::string::npos)
        << r.err;
}

TEST_F(WindowTest, F11TakesAWindowToFullScreenAndBack) {
    Outcome r = Tonvale(Run({"--screenshot", "5:" + Path("window.png"), "--screenshot", "15:" + Path("full.png"),
                             "--screenshot", "40:" + Path("after.png")}),
                        "10 key down f11\n11 key up f11\n20 key down f11\n21 key up f11\n30 key down escape\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ShotSize("window.png"), "320x200");
    // Drawn at the screen's size from the frame after F11: a resize like any other.
    EXPECT_EQ(ShotSize("full.png"), kScreen);
    EXPECT_EQ(FullscreenChanges(), (std::vector<std::string>{"10 on", "20 off"}));
    // Back in a window, Escape quits at once. (Without a window manager, nothing gives the
    // window its old size back, so the size after full screen tells nothing here.)
    EXPECT_EQ(ShotSize("after.png"), "none");
}

TEST_F(WindowTest, WithoutASoundDeviceOneLineOfOursSaysSo) {
    // The program as the user starts it: the intro, the assets next to it.
    Outcome r = Tonvale({"--size", "320x200", "--frames", "30"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("tonvale: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("no audio device ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("); the piano is silent\n"), std::string::npos) << r.err;
}

}  // namespace
