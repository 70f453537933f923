// The program's files are complete, or it says which one is not and why, lists it nowhere
// as written, and exits 1, having finished every other file. A full disk comes two ways:
// /dev/full refuses every write at once, and a limit on the size of the files the program
// may write (RLIMIT_FSIZE) makes a disk that fills part way through the run. A run killed
// with SIGKILL leaves a WAV that reads, short of at most its last second, and a trace of
// whole lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/resources/resources.h"
#include "engine/wav_reading.h"
#include "support/program.h"

extern char** environ;

namespace fs = std::filesystem;
using testing_support::Slurp;

namespace {

constexpr int kFrameBytes = 800 * 4;  // one frame's audio: 800 stereo 16-bit frames
const std::string kFull = "/dev/full";

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What the program said on its standard error besides its warnings (an empty asset root
// has no label font), each line whole.
std::string Errors(const std::string& err) {
    std::string out;
    for (const std::string& l : Lines(err))
        if (l.rfind("tonvale: warning: ", 0) != 0) out += l + "\n";
    return out;
}

// One trace line, a flat JSON object of numbers and strings, parsed into its fields;
// false if it is not one (a line cut short, say).
bool ParseTraceLine(const std::string& l, std::map<std::string, std::string>& fields) {
    size_t i = 0;
    auto spaces = [&] {
        while (i < l.size() && l[i] == ' ') ++i;
    };
    auto text = [&](std::string& out) {
        if (i >= l.size() || l[i] != '"') return false;
        for (++i; i < l.size() && l[i] != '"'; ++i) {
            if ((unsigned char)l[i] < 0x20 || (l[i] == '\\' && ++i == l.size())) return false;
            out += l[i];
        }
        return i++ < l.size();
    };
    if (l.empty() || l[i++] != '{') return false;
    for (;;) {
        std::string key, value;
        spaces();
        if (!text(key)) return false;
        spaces();
        if (i >= l.size() || l[i++] != ':') return false;
        spaces();
        if (i < l.size() && l[i] == '"') {
            if (!text(value)) return false;
        } else {
            while (i < l.size() && std::isdigit((unsigned char)l[i])) value += l[i++];
            if (value.empty()) return false;
        }
        fields[key] = value;
        spaces();
        if (i < l.size() && l[i] == ',') {
            ++i;
            continue;
        }
        return i + 1 == l.size() && l[i] == '}';
    }
}

// Every line a whole trace line: an object with its frame and one of the trace's events.
void ExpectWholeTraceLines(const std::string& trace) {
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n') << "ends with a whole line";
    for (const std::string& l : Lines(trace)) {
        std::map<std::string, std::string> f;
        EXPECT_TRUE(ParseTraceLine(l, f)) << l;
        EXPECT_TRUE(f["event"] == "scene" || f["event"] == "voice_start" || f["event"] == "voice_end") << l;
        EXPECT_FALSE(f["frame"].empty()) << l;
    }
}

class Outputs : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("tonvale-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "assets");  // the test scene makes all it shows
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Out(const char* name) const { return (dir_ / "out" / name).string(); }

    // The test scene headless at 320 x 200 for `frames`, with a 440 Hz tone from the tap
    // at frame 20, and `args`.
    std::vector<std::string> Scene(int frames, std::vector<std::string> args) {
        std::ofstream(dir_ / "tap.txt") << "20 down 160 150\n26 up 160 150\n";
        std::vector<std::string> a = {"--headless", "--size", "320x200", "--frames", std::to_string(frames),
                                      "--scene", "Test Scene", "--assets", (dir_ / "assets").string(),
                                      "--script", (dir_ / "tap.txt").string()};
        a.insert(a.end(), args.begin(), args.end());
        return a;
    }

    // Runs the program; `fileLimit` bytes (0: none) is the most any file it writes may
    // hold, as if the disk were full from there on.
    Outcome Tonvale(const std::vector<std::string>& args, rlim_t fileLimit = 0) {
        std::vector<std::string> argv{TONVALE_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        const std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            if (fileLimit) {
                signal(SIGXFSZ, SIG_IGN);  // the write fails instead, as on a full disk
                rlimit l{fileLimit, fileLimit};
                setrlimit(RLIMIT_FSIZE, &l);
            }
            execv(raw[0], raw.data());
            _exit(127);
        }
        int status = 0;
        Outcome r;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }

    fs::path dir_;
};

// The WAV holds whole frames and its header says how many; returns the frames.
uint64_t ExpectReadableWav(const std::string& path) {
    wav_reading::Header h;
    std::vector<int16_t> samples;
    std::string why;
    const std::string bytes = Slurp(path);
    EXPECT_TRUE(wav_reading::Read(bytes, h, samples, why)) << path << ": " << why;
    EXPECT_EQ(h.dataBytes % 4, 0u);
    return h.dataBytes / 4;
}

}  // namespace

TEST_F(Outputs, EachOutputOnAFullDiskIsNamedAndTheOthersAreWrittenWhole) {
    if (!fs::exists(kFull)) GTEST_SKIP() << "no " << kFull;
    const std::string wav = Out("out.wav"), trace = Out("trace.jsonl"), shot = Out("shot.png");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> whole;  // the files still written and listed
    } cases[] = {
        // The WAV's header cannot be written: the run does not start.
        {"the WAV", {"--audio-out", kFull, "--trace", trace}, {}},
        {"the trace", {"--trace", kFull, "--audio-out", wav, "--screenshot", "10:" + shot}, {shot, wav}},
        {"a screenshot", {"--screenshot", "5:" + kFull, "--screenshot", "10:" + shot, "--trace", trace}, {shot, trace}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : {wav, trace, shot}) fs::remove(f);
        Outcome r = Tonvale(Scene(40, c.args));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(Errors(r.err), "tonvale: cannot write '" + kFull + "': No space left on device\n");
        EXPECT_FALSE(Has(r.out, kFull)) << r.out;
        std::string listed;
        for (const std::string& f : c.whole) listed += "tonvale: wrote " + f + "\n";
        EXPECT_EQ(r.out, listed);
        for (const std::string& f : c.whole) EXPECT_TRUE(fs::exists(f)) << f;
        if (fs::exists(wav) && !c.whole.empty()) {
            EXPECT_EQ(ExpectReadableWav(wav), 40u * 800) << "all 40 frames";
        }
        if (fs::exists(trace) && !c.whole.empty()) ExpectWholeTraceLines(Slurp(trace));
    }
}

TEST_F(Outputs, ADiskThatFillsPartWayKeepsTheWavReadableAndFinishesTheOthers) {
    // Room for the trace and the small screenshot, and for the WAV's first second only
    // in part: its first write of samples (a second of them) meets the limit half way
    // through a frame.
    const std::string wav = Out("out.wav"), trace = Out("trace.jsonl"), shot = Out("shot.png");
    Outcome r = Tonvale(Scene(120, {"--audio-out", wav, "--trace", trace, "--screenshot", "30:" + shot}),
                        (64 << 10) + 2);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Errors(r.err), "tonvale: cannot write '" + wav + "': File too large\n");
    EXPECT_EQ(r.out, "tonvale: wrote " + shot + "\ntonvale: wrote " + trace + "\n");

    // A shorter recording that says it is one, never one that claims the whole run.
    const uint64_t frames = ExpectReadableWav(wav);
    EXPECT_EQ(fs::file_size(wav), 80 + frames * 4) << "whole frames, nothing after them";
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames * 4, 64u << 10);
    EXPECT_LT(frames, 120u * 800);
    const std::string t = Slurp(trace);
    ExpectWholeTraceLines(t);
    EXPECT_TRUE(Has(t, "{\"frame\": 20, \"event\": \"voice_start\"")) << t;
    std::vector<uint8_t> png;
    ASSERT_TRUE(engine::ReadFile(shot, png));
    auto picture = engine::DecodeImage(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 320);
}

TEST_F(Outputs, AScreenshotThatDoesNotFitLeavesNoHalfFileUnderItsName) {
    // A full-size frame of the test scene is larger than the room left; the picture that
    // was there before stays as it was, and a new name is not made at all.
    const std::string kept = Out("kept.png"), fresh = Out("fresh.png");
    std::ofstream(kept) << "kept\n";
    std::vector<std::string> args = Scene(4, {"--screenshot", "1:" + kept, "--screenshot", "2:" + fresh});
    args[2] = "1600x1000";
    Outcome r = Tonvale(args, 4096);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Errors(r.err), "tonvale: cannot write '" + kept + "': File too large\ntonvale: cannot write '" + fresh +
                         "': File too large\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Slurp(kept) == "kept\n") << "the file that was there stays as it was";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_ / "out")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"kept.png"}) << "no half file, under any name";
}

TEST_F(Outputs, TheDemoOnAFullDiskNamesWhatItCouldNotWrite) {
    if (!fs::is_directory(TONVALE_BUILD_ASSET_DIR)) GTEST_SKIP() << "no generated assets";
    // Its small pictures and the trace fit; its WAV (3.7 MB at any size) does not.
    const fs::path demo = dir_ / "out" / "demo";
    Outcome r = Tonvale({"--demo", demo.string(), "--size", "160x100"}, 512 << 10);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string wav = (demo / "demo.wav").string();
    EXPECT_EQ(Errors(r.err), "tonvale: cannot write '" + wav + "': File too large\n");
    EXPECT_FALSE(Has(r.out, wav)) << r.out;
    for (const char* f : {"intro.png", "game.png", "melody.png", "locked-scrolled-zoomed.png", "end.png", "trace.jsonl"})
        EXPECT_TRUE(Has(r.out, "  " + (demo / f).string() + "\n")) << f << " listed in:\n" << r.out;
    const uint64_t frames = ExpectReadableWav(wav);
    EXPECT_LT(frames * 4, 512u << 10);
    ExpectWholeTraceLines(Slurp(demo / "trace.jsonl"));
}

TEST_F(Outputs, ARunKilledMidWayLeavesAWavThatReadsAndATraceOfWholeLines) {
    const std::string wav = Out("killed.wav"), trace = Out("killed.jsonl");
    std::vector<std::string> args = Scene(1000000, {"--audio-out", wav, "--trace", trace});
    args.insert(args.begin(), TONVALE_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, TONVALE_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
    // Killed two seconds in: once two seconds of audio have reached the file. (Headless
    // frames of this scene run far faster than real time; two seconds on the clock would
    // be minutes of audio.)
    // The program tries each output path at its start (a file made and removed) before it
    // makes it for good: the file may be gone for a moment between two looks.
    auto grown = [&] {
        std::error_code ec;
        const auto size = fs::file_size(wav, ec);
        return !ec && size >= 80 + 2 * 48000 * 4;
    };
    const auto start = std::chrono::steady_clock::now();
    while (!grown() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(grown()) << "the run never got going";

    // The trace went out frame by frame: whole lines, up to the frames just run.
    const std::string t = Slurp(trace);
    ExpectWholeTraceLines(t);
    EXPECT_TRUE(Has(t, "{\"frame\": 0, \"event\": \"scene\", \"name\": \"Test Scene\"}\n")) << t;
    EXPECT_TRUE(Has(t, "{\"frame\": 20, \"event\": \"voice_start\", \"clip\": \"Test/Tone\"")) << t;

    // The WAV reads as what reached it by its last checkpoint.
    wav_reading::Header h;
    std::vector<int16_t> samples;
    std::string why;
    const std::string bytes = Slurp(wav);
    ASSERT_TRUE(wav_reading::Read(bytes, h, samples, why)) << why;
    EXPECT_EQ(h.rate, 48000);
    EXPECT_EQ(h.channels, 2);
    const uint64_t frames = h.dataBytes / 4;
    ASSERT_GE(frames, 48000u) << "at least a second of audio";
    EXPECT_LE(bytes.size() - 80 - h.dataBytes, 48000u * 4 + kFrameBytes) << "short of at most its last second";
    // The samples are the run's: silence, then the tone from the tap at frame 20.
    for (size_t i = 0; i < 20 * 800 * 2; ++i) ASSERT_EQ(samples[i], 0) << "sample " << i;
    double energy = 0;
    for (size_t i = 24000 * 2; i < 48000 * 2; i += 2) energy += std::pow(samples[i] / 32768.0, 2);
    EXPECT_GT(std::sqrt(energy / 24000), 0.2) << "the tone";

    // And in a standard tool, where there is one.
    if (std::system("command -v soxi >/dev/null 2>&1") == 0) {
        const std::string cmd = "soxi -s " + testing_support::Quote(wav) + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[256] = {};
        const bool read = std::fgets(line, sizeof line, p) != nullptr;
        EXPECT_EQ(pclose(p), 0) << line;
        EXPECT_TRUE(read);
        EXPECT_EQ(std::strtoull(line, nullptr, 10), frames) << "sox reads: " << line;
    }
}
