// The program's resident memory, run headless as a person would run it, and measured as its
// own (not the test process's, which runs it through a small parent): it stays flat over
// a long intro (the software rasteriser's queue and the pictures do not pile up frame after
// frame), and a game scene with its 60 clips, every picture and 17 sounding voices stays
// under a bound (pictures at the levels the surface shows, decoded as they go up, each CPU
// copy freed at once).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>


#include "instrument/instrument.h"
#include "support/program.h"

namespace {

namespace fs = std::filesystem;

// Sanitizers keep memory of their own (shadow, quarantine): these figures are the
// release build's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

bool HaveAssets() {
    const fs::path assets = TONVALE_BUILD_ASSET_DIR;
    return fs::exists(assets / (Tonvale::INSTRUMENT::ClipPath(36) + ".wav")) &&
           fs::exists(assets / "Image/Keyboard/Key0.png");
}

long PeakKb(std::vector<std::string> args) {
    args.insert(args.begin(), {"--headless", "--assets", TONVALE_BUILD_ASSET_DIR});
    // One rasteriser thread, as the figures are given for (and as a queue that is never
    // waited for grows fastest).
    return testing_support::RunProgramPeakKb(args, {{"LP_NUM_THREADS", "1"}, {"SDL_VIDEODRIVER", "offscreen"}});
}

TEST(ProgramMemory, APeakIsTheProgramsOwnNotThatOfTheProcessThatRanIt) {
    if (kSanitized) GTEST_SKIP() << "memory figures are the release build's";
    // This process holds 128 MB; a small program run from it peaks at a few megabytes. A
    // child forked from here would count the 128 MB into its peak.
    std::vector<char> held(128u << 20, 1);
    for (size_t i = 0; i < held.size(); i += 4096) held[i] = (char)i;
    const long peak = testing_support::RunProgramPeakKb({}, {}, "/bin/true");
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 16 * 1024) << "peak " << peak << " kB, this process " << held[4096];
}

TEST(ProgramMemory, AnIntroOfSixHundredFramesPeaksWithinTwentyMegabytesOfOneOfSixty) {
    if (kSanitized) GTEST_SKIP() << "memory figures are the release build's";
    if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    const long short60 = PeakKb({"--frames", "60"});
    const long long600 = PeakKb({"--frames", "600"});
    ASSERT_GT(short60, 0);
    ASSERT_GT(long600, 0);
    EXPECT_LE(long600, short60 + 20 * 1024) << "60 frames: " << short60 << " kB, 600 frames: " << long600 << " kB";
}

TEST(ProgramMemory, AGameSceneWithSeventeenVoicesStaysUnderItsBound) {
    if (kSanitized) GTEST_SKIP() << "memory figures are the release build's";
    if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    const testing_support::TempDir dir;
    const fs::path script = dir / "script.txt", trace = dir / "trace.jsonl";
    testing_support::WriteSeventeenVoices(script);
    const long peak = PeakKb({"--scene", "Game Scene", "--frames", "120", "--script", script.string(), "--trace", trace.string()});
    int starts = 0;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) starts += line.find("\"voice_start\"") != std::string::npos;
    ASSERT_GT(peak, 0);
    ASSERT_EQ(starts, 17);
    // The clips are packed, 9.7 MB of the 46 MB of 16-bit PCM they come as; the driver
    // with its compiler, the surface and the program take some 85 MB before any picture.
    // On this 1600 x 1000 surface the pictures come from their level 1, about 27 MB on
    // the GPU (the seven key stages at 1280 pixels an octave take most of it), which is
    // the process's own memory on a software rasteriser, with a few decoded ahead of
    // their upload: about 140 MB in all. Clips kept as they come (170 MB), every level
    // loaded (the 2560 x 1600 pictures), a CPU copy kept after the upload, or every
    // picture array's storage made before the first upload goes over the bound.
    EXPECT_LE(peak, 154 * 1024) << "peak " << peak << " kB";
}

}  // namespace
