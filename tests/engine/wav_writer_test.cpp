// The WAV writer: its header on either side of the 4 GiB line (RIFF, then RF64, never a
// wrapped size), the file readable every second while it records, a file that stops
// growing (a full disk) cut back to whole frames with a header that says so, and a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/wav_reading.h"
#include "engine/wav_writer.h"
#include "support/program.h"

namespace fs = std::filesystem;
using testing_support::Slurp;

namespace {

constexpr int kRate = 48000;

std::string Header(uint64_t dataBytes) {
    const auto h = engine::WavHeader(dataBytes, kRate);
    return std::string(h.begin(), h.end());
}

fs::path Scratch(const std::string& name) {
    const fs::path dir = fs::path(testing::TempDir()) / ("tonvale-wav-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// `seconds` of a stereo ramp that also runs past full scale on both sides.
std::vector<float> Ramp(double seconds) {
    std::vector<float> s((size_t)(seconds * kRate) * 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = (float)((double)(i % 4801) / 2000.0 - 1.2);
    return s;
}

int16_t AsStored(float v) { return (int16_t)std::lround(std::fmax(-1.0f, std::fmin(1.0f, v)) * 32767.0f); }

}  // namespace

TEST(WavWriter, TheHeaderSaysTheSizesOnEitherSideOfThe4GiBLine) {
    // The RIFF size counts 72 header bytes besides the samples, so the last file that
    // 32-bit sizes can describe holds 2^32 - 76 bytes of whole frames; 4 bytes more and
    // the RIFF size would wrap to 0 while the data size still fits.
    constexpr uint64_t kLastRiff = 0xFFFFFFFFull - 72 - 3;
    struct Case {
        uint64_t data;
        bool rf64;
    } cases[] = {
        {0, false},
        {4, false},
        {192000, false},
        {kLastRiff, false},
        {kLastRiff + 4, true},
        {1ull << 32, true},             // the data size alone would read 0
        {2400000000ull * 4, true},      // 9.6 GB: 13.9 hours at 48 kHz
        {(1ull << 40) + 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        wav_reading::Header h;
        std::string why;
        const std::string bytes = Header(c.data);
        ASSERT_EQ(bytes.size(), 80u);
        ASSERT_TRUE(wav_reading::ReadHeader(bytes, h, why)) << why;
        EXPECT_EQ(h.rf64, c.rf64);
        EXPECT_EQ(h.dataAt, 80u);
        EXPECT_EQ(h.dataBytes, c.data);
        EXPECT_EQ(h.riffBytes, c.data + 72);
        EXPECT_EQ((h.format == 1) + (h.channels == 2) + (h.rate == kRate) + (h.byteRate == kRate * 4) +
                      (h.blockAlign == 4) + (h.bits == 16),
                  6)
            << "16-bit stereo PCM at 48 kHz";
        if (c.rf64) {
            EXPECT_TRUE(h.haveDs64);
            EXPECT_EQ(h.riffSize32, 0xFFFFFFFFu);
            EXPECT_EQ(h.dataSize32, 0xFFFFFFFFu);
            EXPECT_EQ(h.frames, c.data / 4);
            EXPECT_EQ(wav_reading::LittleEndian(bytes, 44, 4), 0u) << "no table of other chunks";
        } else {
            // Room for ds64, kept as a chunk that every reader skips.
            EXPECT_EQ(bytes.substr(12, 8), std::string("JUNK\x1c\0\0\0", 8));
            EXPECT_EQ(bytes.substr(20, 28), std::string(28, '\0'));
            EXPECT_EQ(h.riffSize32, c.data + 72);
            EXPECT_EQ(h.dataSize32, c.data);
        }
    }
}

TEST(WavWriter, WhileItRecordsTheFileReadsAsWhatReachedItEverySecond) {
    const fs::path path = Scratch("recording.wav");
    const std::vector<float> in = Ramp(2.5);
    engine::WavWriter w;
    ASSERT_TRUE(w.Open(path.string(), kRate)) << w.Error();
    // Written in frame-sized blocks, as the frame loop does; read back along the way.
    struct Check {
        double after;    // seconds written
        double holds;    // seconds the file reads as
    } checks[] = {{0.0, 0.0}, {0.5, 0.0}, {1.0, 1.0}, {1.9, 1.0}, {2.5, 2.0}};
    size_t at = 0;
    for (const Check& c : checks) {
        SCOPED_TRACE(c.after);
        for (const size_t end = (size_t)(c.after * kRate) * 2; at < end; at += 800 * 2) w.Write(&in[at], 800);
        const std::string bytes = Slurp(path);
        wav_reading::Header h;
        std::vector<int16_t> samples;
        std::string why;
        ASSERT_TRUE(wav_reading::Read(bytes, h, samples, why)) << why;
        EXPECT_EQ(h.dataBytes, (uint64_t)(c.holds * kRate) * 4);
        EXPECT_EQ(bytes.size(), 80 + h.dataBytes) << "the samples before the header counts them, none after";
    }
    ASSERT_TRUE(w.Close()) << w.Error();
    wav_reading::Header h;
    std::vector<int16_t> samples;
    std::string why;
    ASSERT_TRUE(wav_reading::Read(Slurp(path), h, samples, why)) << why;
    ASSERT_EQ(samples.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(samples[i], AsStored(in[i])) << "sample " << i;
    EXPECT_EQ(Slurp(path).size(), 80 + in.size() * 2);
    fs::remove(path);
}

// A file that may not grow past a limit stands for a disk that fills up: the writes that
// meet it fail as on a full disk (here "File too large" rather than "No space left").
TEST(WavWriter, AFileThatStopsGrowingKeepsItsWholeFramesAndAHeaderThatSaysSo) {
    const fs::path path = Scratch("full.wav");
    const uint64_t limit = 80 + 1000 * 4 + 2;  // half a frame past 1000 frames
    engine::WavWriter w;
    ASSERT_TRUE(w.Open(path.string(), kRate)) << w.Error();
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    limited.rlim_cur = limit;
    auto* xfsz = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::vector<float> in = Ramp(2.5);
    for (size_t at = 0; at < in.size(); at += 800 * 2) w.Write(&in[at], 800);
    const bool closed = w.Close();
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, xfsz);

    EXPECT_FALSE(closed);
    EXPECT_EQ(w.Error(), "cannot write '" + path.string() + "': File too large");
    const std::string bytes = Slurp(path);
    wav_reading::Header h;
    std::vector<int16_t> samples;
    std::string why;
    ASSERT_TRUE(wav_reading::Read(bytes, h, samples, why)) << why;
    EXPECT_EQ(h.dataBytes, 1000u * 4);
    EXPECT_EQ(bytes.size(), 80 + 1000u * 4) << "the half frame is cut off";
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], AsStored(in[i])) << "sample " << i;
    fs::remove(path);
}

TEST(WavWriter, APipeGetsAHeaderOfUnknownLengthAndEverySample) {
    const fs::path path = Scratch("pipe.wav");
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] {
        const int fd = open(path.c_str(), O_RDONLY);
        char buffer[65536];
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, (size_t)n);
        if (fd >= 0) close(fd);
    });
    const std::vector<float> in = Ramp(1.5);
    engine::WavWriter w;
    const bool opened = w.Open(path.string(), kRate);
    for (size_t at = 0; opened && at < in.size(); at += 800 * 2) w.Write(&in[at], 800);
    const bool closed = opened && w.Close();
    reader.join();
    fs::remove(path);
    ASSERT_TRUE(opened) << w.Error();
    EXPECT_TRUE(closed) << w.Error();
    ASSERT_EQ(got.size(), 80 + in.size() * 2);
    wav_reading::Header h;
    std::string why;
    ASSERT_TRUE(wav_reading::ReadHeader(got, h, why)) << why;
    EXPECT_FALSE(h.rf64);
    EXPECT_EQ(h.riffSize32, 0xFFFFFFFFu) << "not known while it streams";
    EXPECT_EQ(h.dataSize32, 0xFFFFFFFFu);
    for (size_t i = 0; i < in.size(); i += 997) {
        int16_t s;
        std::memcpy(&s, got.data() + 80 + 2 * i, 2);
        ASSERT_EQ(s, AsStored(in[i])) << "sample " << i;
    }
}
