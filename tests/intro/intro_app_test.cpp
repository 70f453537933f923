// The intro as the program runs it, with the real assets: in process, the disc pulses
// with the real music and rings are emitted at its peaks; as a headless program run
// with no input, the intro fades in, shows the red disc with soft edges and its rings,
// and loads the game scene once the music has ended; a tap on the arrow leaves earlier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/scenes.h"
#include "gfx/gfx.h"
#include "support/fixture.h"
#include "support/program.h"

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::Slurp;
using namespace engine;

namespace {

bool HaveAssets() { return fs::exists(fs::path(TONVALE_BUILD_ASSET_DIR) / "Intro" / "Audio" / "IntroMusic.wav"); }

// Frames of 1/60 s that the intro music lasts.
int MusicFrames() {
    std::vector<uint8_t> bytes;
    ReadFile((fs::path(TONVALE_BUILD_ASSET_DIR) / "Intro" / "Audio" / "IntroMusic.wav").string(), bytes);
    AudioClipHandle clip = DecodeAudio(bytes);
    return clip ? (int)(clip->frames * 60 / clip->sampleRate) : 0;
}



// The frame at which the trace says the game scene was loaded, or -1.
int GameSceneFrame(const std::string& trace) {
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        int frame = -1, end = -1;
        if (std::sscanf(line.c_str(), "{\"frame\": %d, \"event\": \"scene\", \"name\": \"Game Scene\"}%n", &frame,
                        &end) == 1 &&
            end == (int)line.size())
            return frame;
    }
    return -1;
}

}  // namespace

// The real music through the real mixer: the disc grows and shrinks with it and the
// peaks emit rings; the game scene follows the music's end.
TEST(IntroWithMusic, DiscPulsesAndPeaksEmitRingsUntilTheMusicEnds) {
    if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    Ostra::GFX::ResetSlots();
    {
        testing_support::Engine e(700, 500);
        app::RegisterScenes(e.ctx);
        ASSERT_EQ(e.ctx.SceneNames().front(), app::kIntroScene);  // the program's start scene
        ASSERT_TRUE(e.ctx.StartSceneNow(app::kIntroScene));
        const Shader* fill = e.ctx.resources.LoadShader("Gfx/Shader/CircleFillShader").get();
        const Shader* band = e.ctx.resources.LoadShader("Gfx/Shader/CircleBarShader").get();
        ASSERT_NE(fill, nullptr);
        float smallest = 1e9f, largest = 0;
        int rings = 0, visibleRings = 0, frames = 0;
        while (e.ctx.ActiveScene()->Name() == app::kIntroScene && frames < 3000) {
            e.Step();
            ++frames;
            if (e.ctx.ActiveScene()->Name() != app::kIntroScene) break;
            int bands = 0, visible = 0;
            for (const DrawCommand& c : e.Draws().commands) {
                if (c.shader == fill) {
                    const float size = e.Draws().ParamOf(c, "Size")->AsFloat();
                    smallest = std::min(smallest, size);
                    largest = std::max(largest, size);
                }
                if (c.shader == band) {
                    ++bands;
                    visible += e.Draws().ParamOf(c, "Color")->AsColor().a > 0;
                }
            }
            rings = bands;
            visibleRings = std::max(visibleRings, visible);
        }
        const int music = MusicFrames();
        RecordProperty("disc_smallest", std::to_string(smallest));
        RecordProperty("disc_largest", std::to_string(largest));
        RecordProperty("rings", rings);
        RecordProperty("visible_rings_most", visibleRings);
        RecordProperty("frames", frames);
        EXPECT_EQ(e.ctx.ActiveScene()->Name(), app::kGameScene);
        EXPECT_FLOAT_EQ(smallest, 0.12f);  // the floor, before the music is heard
        EXPECT_GT(largest, 0.14f);         // a pulse that shows
        EXPECT_LT(largest, 0.6f);          // and stays clear of the logo
        EXPECT_GE(rings, 4);               // one per peak of a phrase with clear onsets
        EXPECT_LE(visibleRings, 12);
        EXPECT_GE(frames, music + 60);     // the music, then a second of fade-out
        EXPECT_LE(frames, music + 120);
    }
    Ostra::GFX::ResetSlots();
}

class IntroProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    }
    int Run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--headless", "--assets", TONVALE_BUILD_ASSET_DIR};
        all.insert(all.end(), args.begin(), args.end());
        return testing_support::RunProgram(all, Path("stdout"), Path("stderr"));
    }
    std::string Path(const char* name) const { return dir_.Path(name); }
    TextureHandle Png(const char* name) const {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadFile(Path(name), bytes)) << name;
        return DecodeImage(bytes);
    }
    // Top-left origin; the decoder keeps rows bottom first.
    static const uint8_t* At(const TextureHandle& t, int x, int y) {
        return &t->rgba[((size_t)(t->height - 1 - y) * t->width + x) * 4];
    }
    testing_support::TempDir dir_;
};

// 280 x 200 pixels: shape space has 100 pixels a unit, the disc's centre (0, 0.095) is
// the pixel (140, 90.5); the intro screen has 5 units a pixel in both directions.
TEST_F(IntroProgram, WithoutInputFadesInShowsTheDiscAndLeavesAfterTheMusic) {
    const int music = MusicFrames();
    ASSERT_EQ(Run({"--size", "280x200", "--frames", std::to_string(music + 200), "--screenshot",
                   "15:" + Path("fading.png"), "--screenshot", "150:" + Path("standing.png"), "--trace",
                   Path("trace.jsonl")}),
              0)
        << Slurp(Path("stderr"));
    const std::string trace = Slurp(Path("trace.jsonl"));
    EXPECT_EQ(trace.rfind("{\"frame\": 0, \"event\": \"scene\", \"name\": \"Intro Scene\"}\n"
                          "{\"frame\": 0, \"event\": \"voice_start\", \"clip\": \"Intro/Audio/IntroMusic\", "
                          "\"object\": \"Intro\"}\n",
                          0),
              0u)
        << trace;
    const int left = GameSceneFrame(trace);
    EXPECT_GE(left, music + 60) << trace;
    EXPECT_LE(left, music + 120) << trace;

    // A quarter of the way into the fade-in the white is a grey over black.
    TextureHandle fading = Png("fading.png");
    ASSERT_TRUE(fading);
    const uint8_t* corner = At(fading, 3, 3);
    EXPECT_GT(corner[0], 40);
    EXPECT_LT(corner[0], 90);
    EXPECT_EQ(corner[0], corner[1]);

    TextureHandle standing = Png("standing.png");
    ASSERT_TRUE(standing);
    ASSERT_EQ(standing->width, 280);
    for (auto [x, y] : {std::pair{3, 3}, std::pair{276, 3}, std::pair{140, 196}, std::pair{20, 100}}) {
        const uint8_t* p = At(standing, x, y);
        EXPECT_EQ(p[0], 255) << x << "," << y;
        EXPECT_EQ(p[1], 255) << x << "," << y;
        EXPECT_EQ(p[2], 255) << x << "," << y;
    }
    // The disc: red about its centre, as far above and below it as left and right of it,
    // with soft pixels between red and white.
    const uint8_t* centre = At(standing, 140, 90);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 0);
    auto redReach = [&](int dx, int dy) {
        int n = 0;
        for (int x = 140, y = 90; At(standing, x, y)[1] < 128; x += dx, y += dy) ++n;
        return n;
    };
    const int right = redReach(1, 0), leftReach = redReach(-1, 0), down = redReach(0, 1), up = redReach(0, -1);
    EXPECT_GE(right, 11);  // at least the 0.12 floor, 12 pixels
    EXPECT_NEAR(right, leftReach, 1);
    EXPECT_NEAR(up + down, right + leftReach, 2);
    EXPECT_NEAR(up, down + 1, 1.5);  // the centre lies between rows 90 and 91
    int soft = 0;
    for (int x = 140 + right - 2; x < 140 + right + 4; ++x) {
        const uint8_t* p = At(standing, x, 90);
        soft += p[1] > 0 && p[1] < 255;
    }
    EXPECT_GE(soft, 1);
}

TEST_F(IntroProgram, ATapOnTheArrowLeavesWithinTheFadeOut) {
    // The arrow is (1190, 800, 160, 160) of 1400 x 1000: about (238..270, 160..192) here.
    std::ofstream(Path("tap.txt")) << "120 down 254 176\n122 up 254 176\n";
    ASSERT_EQ(Run({"--size", "280x200", "--frames", "300", "--script", Path("tap.txt"), "--trace",
                   Path("trace.jsonl")}),
              0)
        << Slurp(Path("stderr"));
    const int left = GameSceneFrame(Slurp(Path("trace.jsonl")));
    EXPECT_GE(left, 122 + 60);
    EXPECT_LE(left, 122 + 70);
}
