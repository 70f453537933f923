// The program run headless from the game scene with a pointer script: three taps on the
// keys start three voices with the right clips, each sounding at its pitch, and the
// screenshots show a pressed key, the notes on the staff, a scrolled keyboard after a
// locked drag and the record lamp.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/game_support.h"
#include "game/pitch.h"
#include "support/program.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    engine::TextureHandle t;
    // Brightness at a pixel, (x, y) from the top-left.
    float Luma(int x, int y) const {
        const uint8_t* p = &t->rgba[((size_t)(t->height - 1 - y) * t->width + x) * 4];
        return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
    float MeanLuma(int x0, int y0, int x1, int y1) const {
        float s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) s += Luma(x, y);
        return s / (float)((x1 - x0) * (y1 - y0));
    }
};

Picture Load(const fs::path& p) {
    std::vector<uint8_t> bytes;
    engine::ReadFile(p.string(), bytes);
    return {engine::DecodeImage(bytes)};
}

using pitch::Goertzel;

}  // namespace

TEST(GameProgram, ScriptedTapsSoundTheirNotesAndShowOnScreen) {
    const fs::path assets = TONVALE_BUILD_ASSET_DIR;
    const std::string lowest = Tonvale::INSTRUMENT::ClipPath(36);
    if (!fs::exists(assets / (lowest + ".wav")) && !fs::exists(assets / (lowest + ".ogg")))
        GTEST_SKIP() << "no piano clip at the instrument's path '" << lowest << "' in the asset root";

    const testing_support::TempDir dir;
    // 800 x 500 pixels: half the virtual units.
    std::ofstream(dir / "script.txt") << "# C3, F3 and A3, 40 frames apart\n"
                                         "5 down 150 425\n8 up 150 425\n"
                                         "45 down 300 425\n48 up 300 425\n"
                                         "85 down 400 425\n88 up 400 425\n"
                                         "# lock, drag left, unlock, record\n"
                                         "100 down 50 255\n101 up 50 255\n"
                                         "104 down 400 300\n107 move 300 300\n110 move 200 300\n112 up 200 300\n"
                                         "115 down 50 255\n116 up 50 255\n"
                                         "119 down 750 45\n120 up 750 45\n";
    const auto at = [&](const char* name) { return (dir / name).string(); };
    ASSERT_EQ(testing_support::RunProgram(
                  {"--headless", "--scene", "Game Scene", "--size", "800x500", "--frames", "124", "--assets",
                   assets.string(), "--script", at("script.txt"), "--screenshot", "1:" + at("rest.png"),
                   "--screenshot", "6:" + at("pressed.png"), "--screenshot", "98:" + at("notes.png"),
                   "--screenshot", "123:" + at("scrolled.png"), "--audio-out", at("out.wav"), "--trace",
                   at("trace.jsonl")},
                  at("stdout.txt"), at("stderr.txt")),
              0)
        << testing_support::Slurp(dir / "stderr.txt");

    // Three voices, each of its key's clip, in the frames of the strikes.
    std::ifstream trace(dir / "trace.jsonl");
    std::vector<std::string> starts;
    for (std::string line; std::getline(trace, line);)
        if (line.find("voice_start") != std::string::npos) starts.push_back(line);
    ASSERT_EQ(starts.size(), 3u);
    const int notes[3] = {48, 53, 57};
    const int frames[3] = {5, 45, 85};
    const double pitches[3] = {130.81, 174.61, 220.0};
    for (int i = 0; i < 3; ++i) {
        const std::string clip = Tonvale::INSTRUMENT::ClipPath(notes[i]), frame = std::to_string(frames[i]);
        EXPECT_NE(starts[i].find("\"" + clip + "\""), std::string::npos) << starts[i];
        EXPECT_NE(starts[i].find("\"frame\": " + frame), std::string::npos) << starts[i];
        EXPECT_NE(starts[i].find("\"Audio\""), std::string::npos) << starts[i];
    }

    // Each note sounds at its pitch: in the half second after its strike its fundamental
    // is far stronger than before, and than a semitone either side.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(engine::ReadFile((dir / "out.wav").string(), bytes));
    engine::AudioClipHandle wav = engine::DecodeAudio(bytes);
    ASSERT_TRUE(wav);
    const int n = wav->sampleRate / 2;
    const int perFrame = wav->sampleRate / 60;
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    for (int i = 0; i < 3; ++i) {
        const int64_t onset = (int64_t)(frames[i] + 1) * perFrame;
        const double at = Goertzel(*wav, onset, n, pitches[i]);
        SCOPED_TRACE(notes[i]);
        const int m = 4000;  // the first strike comes 0.1 s into the run
        EXPECT_GT(Goertzel(*wav, onset, m, pitches[i]), 10 * Goertzel(*wav, onset - m, m, pitches[i]));
        EXPECT_GT(at, 4 * Goertzel(*wav, onset, n, pitches[i] * semitone));
        EXPECT_GT(at, 4 * Goertzel(*wav, onset, n, pitches[i] / semitone));
    }

    const Picture rest = Load(dir / "rest.png"), pressed = Load(dir / "pressed.png");
    const Picture staff = Load(dir / "notes.png"), scrolled = Load(dir / "scrolled.png");
    ASSERT_TRUE(rest.t && pressed.t && staff.t && scrolled.t);
    ASSERT_EQ(rest.t->width, 800);
    // The pressed C3 (virtual x 220 to 327) is cut from the deepest picture: its lower
    // part looks different from its neighbours', which are as at rest.
    auto strip = [](const Picture& p, float x0, float x1) { return p.MeanLuma((int)x0 / 2 + 4, 420, (int)x1 / 2 - 4, 470); };
    const float c3 = strip(pressed, 220, 327), d3 = strip(pressed, 327, 434), b2 = strip(pressed, 113, 220);
    EXPECT_GT(std::fabs(c3 - d3), 10) << c3 << " " << d3;
    EXPECT_NEAR(d3, strip(rest, 327, 434), 1);
    EXPECT_NEAR(b2, strip(rest, 113, 220), 1);

    // The staff shows the three notes: the newest A3 (position -4) at x 1060 has its head
    // near virtual (1078, 321); the two before it 40 and 80 units to the left.
    for (float x : {1078.0f, 1038.0f, 998.0f}) {
        const float y = x == 1078 ? 321 : x == 1038 ? 334 : 353.5f;  // A3, F3, C3
        const int px = (int)(x / 2), py = (int)(y / 2);
        EXPECT_GT(staff.MeanLuma(px - 2, py - 1, px + 2, py + 2), rest.MeanLuma(px - 2, py - 1, px + 2, py + 2) + 30)
            << "note at " << x;
    }

    // After the locked drag the keys lie elsewhere: the black keys' row has changed.
    int changed = 0;
    for (int x = 0; x < 800; ++x) changed += std::fabs(scrolled.Luma(x, 300) - rest.Luma(x, 300)) > 40;
    EXPECT_GT(changed, 100);
    // The record lamp (virtual 1480 to 1520, 77 to 117) is lit: brighter than at rest.
    EXPECT_GT(scrolled.MeanLuma(745, 44, 755, 52), rest.MeanLuma(745, 44, 755, 52) + 10);
}
