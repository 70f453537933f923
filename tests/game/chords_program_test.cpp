// The program run headless with scripts of several fingers and computer keys: every
// chord's notes start in one frame, the WAV holds every pitch of every chord, a tap
// within one frame sounds as on the desktop; Tab leaves the intro and Escape quits.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/game_support.h"
#include "game/pitch.h"
#include "support/program.h"

namespace {

namespace fs = std::filesystem;

bool HavePianoClips() {
    const fs::path assets = TONVALE_BUILD_ASSET_DIR;
    const std::string lowest = Tonvale::INSTRUMENT::ClipPath(36);
    return fs::exists(assets / (lowest + ".wav")) || fs::exists(assets / (lowest + ".ogg"));
}

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HavePianoClips()) GTEST_SKIP() << "no piano clips in the asset root";
    }
    std::string At(const char* name) const { return dir_.Path(name); }
    // Runs the program headless with the script and the asset root, writing the WAV and
    // the trace; returns its exit status.
    int Run(const std::string& script, std::vector<std::string> args) {
        std::ofstream(dir_ / "script.txt") << script;
        args.insert(args.end(), {"--headless", "--assets", TONVALE_BUILD_ASSET_DIR, "--script", At("script.txt"),
                                 "--audio-out", At("out.wav"), "--trace", At("trace.jsonl")});
        return testing_support::RunProgram(args, dir_ / "stdout.txt", dir_ / "stderr.txt");
    }
    std::string Err() const { return testing_support::Slurp(dir_ / "stderr.txt"); }
    // Voice starts by frame, and the scene loads, from the trace.
    std::map<int, std::multiset<int>> StartsByFrame() const {
        std::map<int, std::multiset<int>> starts;
        std::ifstream trace(dir_ / "trace.jsonl");
        for (std::string line; std::getline(trace, line);) {
            if (line.find("\"voice_start\"") == std::string::npos) continue;
            const int frame = std::atoi(line.c_str() + line.find("\"frame\": ") + 9);
            const size_t clipEnd = line.find("\", \"object\"");
            starts[frame].insert(std::atoi(line.substr(clipEnd - 2, 2).c_str()));
        }
        return starts;
    }
    int SceneFrame(const std::string& name) const {
        std::ifstream trace(dir_ / "trace.jsonl");
        for (std::string line; std::getline(trace, line);)
            if (line.find("\"name\": \"" + name + "\"") != std::string::npos)
                return std::atoi(line.c_str() + line.find("\"frame\": ") + 9);
        return -1;
    }
    engine::AudioClipHandle Wav() const {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(engine::ReadFile(At("out.wav"), bytes));
        return engine::DecodeAudio(bytes);
    }

    testing_support::TempDir dir_;
};

}  // namespace

TEST_F(ProgramRun, ChordsStartInOneFrameAndTheWavHoldsEveryPitch) {
    // 400 x 250 pixels: a quarter of the virtual units. Keys at virtual y 900 (lower
    // band) and 600 (black keys); x at the keys' centres with the keyboard as it starts.
    const std::string script =
        "# C3 E3 G3 with three fingers\n"
        "10 down 68.25 225 1\n10 down 121.75 225 2\n10 down 175 225 3\n"
        "40 up 68.25 225 1\n40 up 121.75 225 2\n40 up 175 225 3\n"
        "# D3 F#3 A3 C#4 with four, once the first chord has died away\n"
        "200 down 95 225 1\n200 down 158.6 150 2\n200 down 201.8 225 3\n200 down 266 150 4\n"
        "230 up 95 225 1\n230 up 158.6 150 2\n230 up 201.8 225 3\n230 up 266 150 4\n"
        "# a click inside one frame, on G3\n"
        "300 down 175 225\n300 up 175 225\n"
        "# C3 E3 G3 on the computer keys\n"
        "330 key down z\n330 key down c\n330 key down b\n"
        "360 key up z\n360 key up c\n360 key up b\n";
    ASSERT_EQ(Run(script, {"--scene", "Game Scene", "--size", "400x250", "--frames", "380"}), 0) << Err();

    const std::map<int, std::multiset<int>> starts = StartsByFrame();
    // The fingers' chords strike in the frame they go down, the click in its frame, the
    // computer keys (whose frame runs two passes) in the next.
    const std::map<int, std::multiset<int>> expected = {
        {10, {48, 52, 55}}, {200, {50, 54, 57, 61}}, {300, {55}}, {331, {48, 52, 55}}};
    EXPECT_EQ(starts, expected);

    engine::AudioClipHandle wav = Wav();
    ASSERT_TRUE(wav);
    const int perFrame = wav->sampleRate / 60;
    const int n = wav->sampleRate / 2;
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    for (int frame : {10, 200}) {
        const std::multiset<int>& chord = expected.at(frame);
        // The strike's frame mixes its voices into that frame's block of audio.
        const int64_t onset = (int64_t)frame * perFrame;
        // A neighbour a semitone off that is near a harmonic of a chord note says nothing.
        auto harmonic = [&](double f) {
            for (int note : chord)
                for (int k = 1; k <= 4; ++k)
                    if (std::fabs(f / (k * pitch::NoteFrequency(note)) - 1) < 0.02) return true;
            return false;
        };
        for (int note : chord) {
            SCOPED_TRACE(::testing::Message() << "note " << note << " of the chord at frame " << frame);
            const double f = pitch::NoteFrequency(note);
            const double at = pitch::Goertzel(*wav, onset, n, f);
            // Silent before, loud after.
            EXPECT_GT(pitch::Goertzel(*wav, onset, 4000, f), 100 * pitch::Goertzel(*wav, onset - 4000, 4000, f));
            for (double off : {f * semitone, f / semitone}) {
                if (harmonic(off)) continue;
                EXPECT_GT(at, 4 * pitch::Goertzel(*wav, onset, n, off)) << off << " Hz";
            }
        }
    }
}

// The scene's clips are read while its first frame draws; a key struck in the next frame
// (the first that takes a touch) sounds from that frame, as any later one does.
TEST_F(ProgramRun, AKeyStruckInTheGameScenesSecondFrameSoundsFromIt) {
    ASSERT_EQ(Run("1 down 175 225\n4 up 175 225\n", {"--scene", "Game Scene", "--size", "400x250", "--frames", "30"}), 0)
        << Err();
    EXPECT_EQ(StartsByFrame(), (std::map<int, std::multiset<int>>{{1, {55}}}));
    engine::AudioClipHandle wav = Wav();
    ASSERT_TRUE(wav);
    const int perFrame = wav->sampleRate / 60;
    const double g3 = pitch::NoteFrequency(55);
    EXPECT_EQ(pitch::Goertzel(*wav, 0, perFrame, g3), 0.0) << "silent in the scene's first frame";
    EXPECT_GT(pitch::Goertzel(*wav, perFrame, perFrame, g3), 1e9) << "G3 from the second on";
}

TEST_F(ProgramRun, TabLeavesTheIntroAndEscapeQuits) {
    ASSERT_EQ(Run("20 key down tab\n21 key up tab\n150 key down escape\n",
                  {"--size", "160x100", "--frames", "400", "--screenshot", "200:" + At("late.png")}),
              0)
        << Err();
    // The intro fades out from where it stood at the key, a third of a second in.
    const int game = SceneFrame("Game Scene");
    EXPECT_GT(game, 20);
    EXPECT_LT(game, 60);
    // Escape ends the run before its frame: 150 frames of audio, no late screenshot.
    engine::AudioClipHandle wav = Wav();
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->frames, 150 * wav->sampleRate / 60);
    EXPECT_FALSE(fs::exists(At("late.png")));
    // Warned on stderr in the program's own words, one line.
    const std::string warning =
        "tonvale: warning: no screenshot '" + At("late.png") + "': the run ended before frame 200\n";
    EXPECT_NE(Err().find(warning), std::string::npos) << Err();
}
