// The tonvale program, run as it is built: headless on the test scene with a script,
// checking the PNG pixels where the scene draws, the WAV (silence until the tap, a
// 440 Hz tone from the tap on) and the trace; option, script and output-path errors;
// --help.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/resources/resources.h"
#include "support/program.h"

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::Slurp;

namespace {

// Runs the built program as a process of its own and judges it by what it leaves behind: the exit
// status, the text on its two output streams and the files it wrote. A test first puts its inputs
// in the fixture's temporary folder, then calls Tonvale, which hands back an Outcome, and then
// reads pictures, sound and trace from that same folder. The picture helpers turn a PNG into
// pixels that can be addressed from the top left. Where files of a successful run are read back,
// the status is asserted first, so a failed run shows its error text instead of a trail of missing
// files.
struct Outcome {
    int status = -1;
    std::string out, err;
};



class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test scene makes everything it shows; an empty asset root will do.
        assets_ = dir_ / "assets";
        // The folder has to exist even though it is empty: a missing asset root ends the program
        // with status 1.
        fs::create_directories(assets_);
    }

    // `prefix` goes before the program on the shell line (a directory change, variables).
    Outcome Tonvale(const std::vector<std::string>& args, const std::string& prefix = "") {
        // The two stream files have the same names on every call, so they are read into the
        // Outcome straight after the run. An Outcome thus stays good when a test runs the program
        // again.
        Outcome r;
        r.status = testing_support::RunProgram(args, dir_ / "stdout", dir_ / "stderr", prefix);
        r.out = Slurp(dir_ / "stdout");
        r.err = Slurp(dir_ / "stderr");
        return r;
    }
    std::string Path(const char* name) const { return dir_.Path(name); }
    std::string Write(const char* name, const std::string& text) { return dir_.Write(name, text); }

    // GoogleTest makes a new fixture object for each test, so scripts and outputs of one test are
    // not seen by the next.
    testing_support::TempDir dir_;
    fs::path assets_;
};

// At does no range check and needs a decoded texture, so tests assert `t` first. It flips the row:
// in a 320 x 200 picture, At(5, 195) reads stored row 200 - 1 - 195 = 4, which starts at byte (4 *
// 320 + 5) * 4 = 5140.
struct Picture {
    engine::TextureHandle t;
    // Top-left origin; the decoder keeps rows bottom first.
    const uint8_t* At(int x, int y) const { return &t->rgba[((size_t)(t->height - 1 - y) * t->width + x) * 4]; }
};

Picture LoadPng(const std::string& path) {
    std::vector<uint8_t> bytes;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
    // read the code still goes on to decode, so the caller has to check the texture itself.
    EXPECT_TRUE(engine::ReadFile(path, bytes)) << path;
    return {engine::DecodeImage(bytes)};
}

// Each channel may be off by 2, so 24 to 28 pass for 26. Alpha is not compared. `where` names the
// spot, as a failure is reported from these lines and not from the caller's.
void ExpectRgb(const uint8_t* p, int r, int g, int b, const std::string& where) {
    EXPECT_NEAR(p[0], r, 2) << where;
    EXPECT_NEAR(p[1], g, 2) << where;
    EXPECT_NEAR(p[2], b, 2) << where;
}

TEST_F(ProgramTest, RunsTheTestSceneHeadlessWithAScript) {
    // A press at frame 20 in an empty part of the screen, released at frame 26.
    std::string script = Write("input.txt",
                               "# a tap\n"
                               "20 down 160 150\n"
                               "23 move 162 150   # dragging a little\n"
                               "26 up 162 150\n");
    // The frame numbers hang together: the shot at 10 comes before the press at 20, the shot at 22
    // falls while the pointer is down, and 40 frames leave enough sound after the press to measure
    // the tone.
    Outcome r = Tonvale({"--headless", "--size", "320x200", "--frames", "40", "--scene", "Test Scene", "--assets",
                     assets_.string(), "--script", script, "--screenshot", "10:" + Path("before.png"),
                     "--screenshot", "22:" + Path("held.png"), "--audio-out", Path("out.wav"), "--trace",
                     Path("trace.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : {"before.png", "held.png", "out.wav", "trace.jsonl"})
        EXPECT_NE(r.out.find(Path(f)), std::string::npos) << "names " << f << ":\n" << r.out;

    // The scene's layout, in fractions of 320 x 200 (origin top-left).
    Picture before = LoadPng(Path("before.png"));
    ASSERT_TRUE(before.t);
    // The size is asserted because the positions below are fixed pixels and At would read outside
    // a smaller picture.
    ASSERT_EQ(before.t->width, 320);
    ASSERT_EQ(before.t->height, 200);
    ExpectRgb(before.At(5, 195), 26, 26, 77, "background");
    ExpectRgb(before.At(50, 40), 255, 255, 255, "checker, top-left white");
    ExpectRgb(before.At(100, 40), 255, 0, 0, "checker, top-right red");
    ExpectRgb(before.At(50, 80), 255, 0, 0, "checker, bottom-left red");
    ExpectRgb(before.At(100, 80), 255, 255, 255, "checker, bottom-right white");
    ExpectRgb(before.At(160, 40), 128, 255, 255, "tinted checker, white part");
    ExpectRgb(before.At(190, 40), 128, 0, 0, "tinted checker, red part");
    ExpectRgb(before.At(256, 150), 255, 255, 0, "mesh");
    ExpectRgb(before.At(220, 150), 26, 26, 77, "left of the mesh");
    ExpectRgb(before.At(161, 150), 26, 26, 77, "no pointer marker yet");
    Picture held = LoadPng(Path("held.png"));
    ASSERT_TRUE(held.t);
    ExpectRgb(held.At(161, 150), 255, 255, 255, "pointer marker at the dragged position");

    // 40 frames of 800 stereo frames: silence until frame 20, then the tone.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(engine::ReadFile(Path("out.wav"), bytes));
    auto clip = engine::DecodeAudio(bytes);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->sampleRate, 48000);
    // 48000 samples a second at 800 per picture frame is 60 frames a second, so the whole file is
    // 32000 sample frames and the press at frame 20 falls on sample 16000.
    ASSERT_EQ(clip->frames, 40 * 800);
    const int start = 20 * 800;
    // Samples are interleaved, so i * 2 picks the left channel. ASSERT stops at the first sound
    // instead of reporting thousands of samples, and i / 800 turns the position back into a
    // picture frame.
    for (int i = 0; i < start; ++i) ASSERT_EQ(clip->samples[i * 2], 0) << "sound before the tap at frame " << i / 800;
    double energy = 0;
    int crossings = 0;
    // A quarter of a second, samples 16000 to 27999, inside the 32000 recorded. The release at
    // frame 26 is sample 20800, so the tone has to sound on after it to pass.
    for (int i = start; i < start + 12000; ++i) {
        double s = clip->samples[i * 2] / 32768.0;
        energy += s * s;
        // A change of sign between neighbours is a crossing, with zero counted as positive. The
        // first sample is left out since its neighbour belongs to the silence.
        if (i > start && (clip->samples[(i - 1) * 2] < 0) != (clip->samples[i * 2] < 0)) ++crossings;
    }
    EXPECT_GT(std::sqrt(energy / 12000), 0.2) << "the tone sounds from the tap on";
    // Two crossings make one period: 440 Hz gives 220 crossings in the quarter second, and 220 / 2
    // / 0.25 = 440. The tolerance of 10 Hz lets 215 to 225 crossings through.
    EXPECT_NEAR(crossings / 2.0 / (12000 / 48000.0), 440, 10) << "at 440 Hz";

    std::string trace = Slurp(Path("trace.jsonl"));
    // rfind with position 0 matches at the very start or not at all, so the scene event has to be
    // the first line of the trace. The voice event below may stand anywhere but must carry frame
    // 20, the frame of the press.
    EXPECT_EQ(trace.rfind("{\"frame\": 0, \"event\": \"scene\", \"name\": \"Test Scene\"}\n", 0), 0u) << trace;
    EXPECT_NE(trace.find("{\"frame\": 20, \"event\": \"voice_start\", \"clip\": \"Test/Tone\", \"object\": \"Audio\"}"),
              std::string::npos)
        << trace;
}

TEST_F(ProgramTest, BadOptionsAndScriptsStopBeforeAnythingRuns) {
    std::string badScript = Write("bad.txt", "# fine\n10 down 1 2\n11 press 3 4\n");
    std::string badFrame = Write("badframe.txt", "x down 1 2\n");
    std::string shortLine = Write("short.txt", "\n\n5 up 1\n");
    const std::string folder = dir_.Dir().string();
    // Only a name: nothing creates this folder, so paths below it have no parent.
    const std::string missing = Path("missing");
    struct Case {
        std::vector<std::string> args;
        // A part of the error text that must appear, not the whole line.
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--size", "12"}, "option --size: bad value '12'"},
        {{"--size", "0x10"}, "option --size: bad value '0x10'"},
        {{"--frames"}, "option --frames needs a value"},
        {{"--frames", "-3"}, "option --frames: bad value '-3'"},
        {{"--frames", "ten"}, "option --frames: bad value 'ten'"},
        {{"--screenshot", "abc"}, "option --screenshot: bad value 'abc'"},
        {{"--screenshot", "5:"}, "option --screenshot: bad value '5:'"},
        {{"--headless=yes"}, "option --headless takes no value"},
        {{"--scene", "Nowhere"}, "option --scene: no scene named 'Nowhere'"},
        {{"--script", Path("missing.txt")}, "option --script: cannot read"},
        {{"--script", badScript}, "script:3: unknown event 'press'"},
        {{"--script", badFrame}, "script:1: bad frame 'x'"},
        {{"--script", shortLine}, "script:3: expected 'FRAME down|move|up X Y'"},
        // A directory as the script once aborted the program (its size read as 2^63 - 1).
        {{"--script", folder}, "option --script: cannot read '" + folder + "': it is a directory"},
        // Every output path is checked before the run: a screenshot into a missing folder
        // once only warned at the end and exited 0.
        {{"--screenshot", "1:" + missing + "/b.png"},
         "option --screenshot: cannot write '" + missing + "/b.png': there is no folder '" + missing + "'"},
        {{"--audio-out", missing + "/out.wav"}, "option --audio-out: cannot write '" + missing + "/out.wav': there is no folder"},
        {{"--trace", missing + "/t.jsonl"}, "option --trace: cannot write '" + missing + "/t.jsonl': there is no folder"},
        {{"--trace", badScript + "/t.jsonl"}, "'" + badScript + "' is not a folder"},
        {{"--audio-out", folder}, "option --audio-out: cannot write '" + folder + "': it is a directory"},
    };
    for (const Case& c : cases) {
        // A complete, valid run to which the case adds its one mistake. The screenshot at frame 0
        // is the witness: it would exist if even the first frame had been drawn.
        std::vector<std::string> args = {"--headless", "--frames", "2", "--assets", assets_.string(),
                                         "--screenshot", "0:" + Path("shot.png")};
        // The case goes last, which `--frames` without a value depends on: anything after it would
        // be taken as its value.
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = Tonvale(args);
        // Status 2 stands for a refused command line; a missing asset root gives 1 in a test
        // below.
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "got: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
        EXPECT_FALSE(fs::exists(Path("shot.png"))) << "nothing ran for " << c.message;
    }
}

// An output file that is there but may not be written is refused at start and left as
// it is. Root may write anything, so then the program runs as the unprivileged user.
TEST_F(ProgramTest, AnOutputFileThatCannotBeWrittenIsRefusedAtStart) {
    const std::string locked = Write("locked.jsonl", "kept\n");
    // This replaces the permissions, so the owner loses the right to write as well.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string prefix;
    if (geteuid() == 0) {
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // The other user must be able to enter the temporary folder to reach the locked file;
        // `add` keeps the permissions already there.
        fs::permissions(dir_.Dir(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        // A trial run with --help tells a machine that cannot switch users, or a program that user
        // cannot start, from a real failure, and skips the test.
        if (Tonvale({"--help"}, prefix).status != 0) GTEST_SKIP() << "cannot run the program as an unprivileged user";
    }
    Outcome r = Tonvale({"--headless", "--frames", "1", "--assets", assets_.string(), "--trace", locked}, prefix);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("option --trace: cannot write '" + locked + "': it cannot be written (Permission denied)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The check for writing must not empty or replace the file.
    EXPECT_EQ(Slurp(locked), "kept\n");
}

TEST_F(ProgramTest, AMissingAssetRootIsNamed) {
    Outcome r = Tonvale({"--headless", "--frames", "1", "--assets", Path("nowhere")});
    // Status 1, not 2: the option is well formed, but the folder it names is not there.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(Path("nowhere")), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(ProgramTest, TheDemoGoesThroughTheIntroIntoTheGameAndWritesItsFiles) {
    // Small frames keep it quick; the demo's script is in the game's virtual units.
    Outcome r = Tonvale({"--demo", Path("demo"), "--size", "160x100"});
    // The run names no asset root, so it does not use the fixture's empty one, and the `demo`
    // folder is left for the program to make.
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : {"intro.png", "game.png", "melody.png", "locked-scrolled-zoomed.png", "end.png", "demo.wav",
                          "trace.jsonl"}) {
        std::string path = (dir_ / "demo" / f).string();
        EXPECT_NE(r.out.find(path), std::string::npos) << f << " listed in:\n" << r.out;
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    Picture shot = LoadPng((dir_ / "demo" / "end.png").string());
    ASSERT_TRUE(shot.t);
    // The width shows that --size holds for the demo too.
    EXPECT_EQ(shot.t->width, 160);
    std::string trace = Slurp(dir_ / "demo" / "trace.jsonl");
    EXPECT_NE(trace.find("{\"frame\": 0, \"event\": \"scene\", \"name\": \"Intro Scene\"}"), std::string::npos)
        << trace;
    // No frame number here, so the test does not depend on how long the intro lasts.
    EXPECT_NE(trace.find("\"event\": \"scene\", \"name\": \"Game Scene\"}"), std::string::npos) << trace;
}

TEST_F(ProgramTest, WithoutADisplayAWindowRunGivesTheDemoInstead) {
    // SDL's offscreen driver stands for a machine without a display.
    Outcome r = Tonvale({"--size", "80x50"}, "cd " + Quote(dir_.Dir().string()) + " && SDL_VIDEODRIVER=offscreen ");
    // The change of directory matters: the demo folder is found below relative to it, so the
    // output lands in the temporary folder and not where the tests were started.
    ASSERT_EQ(r.status, 0) << r.err;
    // Falling back is no failure: the notice goes to stderr while the status stays 0.
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("tonvale-demo/end.png"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir_ / "tonvale-demo" / "demo.wav"));
}

TEST_F(ProgramTest, HelpListsEveryOptionOnALineOfItsOwn) {
    Outcome r = Tonvale({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--headless", "--size WxH", "--frames N", "--scene NAME", "--assets DIR",
                               "--script FILE", "--screenshot FRAME:PATH", "--audio-out PATH", "--trace PATH",
                               "--demo OUTDIR", "--help"}) {
        // The line break and two spaces require the option to open a line, so a mention inside
        // another option's description does not count. The space at the end keeps a longer word
        // from matching.
        std::string line = std::string("\n  ") + option + " ";
        EXPECT_NE(r.out.find(line), std::string::npos) << option << " in:\n" << r.out;
    }
}

}  // namespace
