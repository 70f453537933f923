// Packed clips: what unpacks is what was packed, block by block with the frame after
// each, on signals that take each of the codes (small residuals, escapes, blocks kept as
// they are); and a packed clip plays to the very samples of the same clip unpacked, at
// the output's rate and another, through ramps, releases and blocks that cross the
// packed blocks' bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/resources/packed_samples.h"

using namespace engine;

namespace {

constexpr int kBlock = PackedSamples::kBlockFrames;

struct Signal {
    const char* name;
    std::function<int16_t(int ch, int64_t i)> level;
};

// A fixed generator, so that every run packs the same noise.
int16_t Noise(int ch, int64_t i) {
    uint32_t x = (uint32_t)(i * 2654435761u) ^ (uint32_t)(ch * 40503u + 12345u);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return (int16_t)(x & 0xffff);
}

const std::vector<Signal>& Signals() {
    static const std::vector<Signal> signals = {
        {"silence", [](int, int64_t) { return (int16_t)0; }},
        // A decaying tone, as a struck string gives: small residuals.
        {"decay", [](int ch, int64_t i) {
             return (int16_t)std::lround(20000 * std::exp(-(double)i / 30000) * std::sin(0.031 * (double)i + ch));
         }},
        // Full scale flipping every sample: residuals too large for the Rice code.
        {"flip", [](int ch, int64_t i) { return (int16_t)(((i + ch) & 1) ? 32767 : -32768); }},
        // Noise of full scale: the blocks are kept as they are.
        {"noise", Noise},
        // Quiet, with spikes of every height to 47 and one of full scale: codes of every
        // length around the longest, and escapes among them.
        {"spikes", [](int ch, int64_t i) {
             if (i == 700) return (int16_t)(ch ? -32768 : 32767);
             return (int16_t)(i % 97 == 0 ? (i / 97) % 48 : (i % 5) - 2);
         }},
    };
    return signals;
}

std::vector<int16_t> Interleaved(const Signal& s, int channels, int64_t frames) {
    std::vector<int16_t> v;
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) v.push_back(s.level(c, i));
    return v;
}

}  // namespace

TEST(PackedSamples, UnpackToWhatWasPackedBlockByBlockWithTheFrameAfterEach) {
    for (const Signal& s : Signals())
        for (int channels : {1, 2})
            for (int64_t frames : {1, 2, 3, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 5}) {
                SCOPED_TRACE(testing::Message() << s.name << ", " << channels << " channels, " << frames << " frames");
                const std::vector<int16_t> samples = Interleaved(s, channels, frames);
                const PackedSamples p = PackSamples(samples.data(), channels, frames);
                ASSERT_EQ(p.frames, frames);
                ASSERT_EQ(p.BlockCount(), (frames + kBlock - 1) / kBlock);
                EXPECT_EQ(UnpackSamples(p), samples);
                std::vector<int16_t> block((kBlock + 1) * channels);
                for (int64_t b = 0; b < p.BlockCount(); ++b) {
                    const int n = UnpackBlock(p, b, block.data());
                    ASSERT_EQ(n, std::min<int64_t>(kBlock, frames - b * kBlock));
                    // The frame after: the next block's first, or the clip's last again.
                    const int64_t after = std::min<int64_t>(b * kBlock + n, frames - 1);
                    for (int c = 0; c < channels; ++c)
                        EXPECT_EQ(block[(size_t)n * channels + c], samples[(size_t)after * channels + c]) << "block " << b;
                }
                EXPECT_EQ(UnpackBlock(p, p.BlockCount(), block.data()), 0);
            }
}

TEST(PackedSamples, ATonePacksSmallAndNoiseNoLargerThanItIs) {
    const int64_t frames = 48000;
    const auto size = [&](const Signal& s) {
        const std::vector<int16_t> samples = Interleaved(s, 2, frames);
        return (double)PackSamples(samples.data(), 2, frames).Bytes() / (double)(samples.size() * 2);
    };
    EXPECT_LT(size(Signals()[1]), 0.5);  // the decay
    EXPECT_LT(size(Signals()[3]), 1.01);  // the noise: its blocks as they are, and their headers
}

TEST(PackedSamples, AreMadeOfOneOrTwoChannelsOnly) {
    const std::vector<int16_t> samples(3 * 100, 7);
    EXPECT_TRUE(PackSamples(samples.data(), 3, 100).Empty());
    EXPECT_TRUE(PackSamples(samples.data(), 2, 0).Empty());

    AudioClip clip;
    clip.channels = 3;
    clip.sampleRate = 48000;
    clip.frames = 100;
    clip.samples = samples;
    clip.Pack();  // stays as it is
    EXPECT_EQ(clip.samples.size(), samples.size());
    EXPECT_TRUE(clip.HasSamples());
}

namespace {

AudioClipHandle Clip(const Signal& s, int channels, int rate, int64_t frames, bool packed) {
    auto c = std::make_shared<AudioClip>();
    c->channels = channels;
    c->sampleRate = rate;
    c->frames = frames;
    c->samples = Interleaved(s, channels, frames);
    if (packed) c->Pack();
    return c;
}

// A session on a fresh mixer: two voices of the clip, the second 100 frames later; blocks
// pulled in sizes that do not divide the packed block. The first voice's volume changes
// over the pull of frames 561 to 1561, and the second is let go as frame 2129 is pulled:
// both lines cross a packed block's end (1024, and 2048 of the second voice's clip,
// at either rate). Returns the output and the positions seen after each pull.
std::pair<std::vector<float>, std::vector<int64_t>> Play(const AudioClipHandle& clip, int outputRate) {
    Mixer m(outputRate);
    const std::vector<int> pulls = {100, 333, 128, 1000, 7};
    std::vector<float> out;
    std::vector<int64_t> positions;
    VoiceHandle a = m.Start(clip, 0.8f), b;
    for (int at = 0, k = 0; at < 6 * kBlock; ++k) {
        const int n = pulls[(size_t)k % pulls.size()];
        if (k == 1) b = m.Start(clip, 0.5f);
        if (k == 3) m.SetVolume(a, 0.3f);
        if (k == 8) m.Release(b);
        std::vector<float> block((size_t)n * 2);
        m.Mix(block.data(), n);
        out.insert(out.end(), block.begin(), block.end());
        positions.push_back(m.Position(a));
        at += n;
    }
    return {out, positions};
}

}  // namespace

TEST(PackedSamples, APackedClipPlaysToTheSamplesOfTheSameClipUnpacked) {
    for (const Signal& s : Signals())
        for (int channels : {1, 2})
            for (int rate : {48000, 44100}) {
                SCOPED_TRACE(testing::Message() << s.name << ", " << channels << " channels at " << rate << " Hz");
                // Ends inside a block, before the session does.
                const int64_t frames = 4 * kBlock + 300;
                const auto plain = Play(Clip(s, channels, rate, frames, false), 48000);
                const AudioClipHandle packed = Clip(s, channels, rate, frames, true);
                ASSERT_TRUE(packed->samples.empty());
                ASSERT_TRUE(packed->HasSamples());
                const auto played = Play(packed, 48000);
                EXPECT_EQ(played.second, plain.second);
                ASSERT_EQ(played.first.size(), plain.first.size());
                size_t differ = 0;
                for (size_t i = 0; i < plain.first.size(); ++i) differ += played.first[i] != plain.first[i];
                EXPECT_EQ(differ, 0u);
            }
}

TEST(PackedSamples, AVoiceInASlotThatPlayedAnotherPackedClipReadsItsOwn) {
    const int64_t frames = 3 * kBlock;
    const auto run = [&](bool packed) {
        Mixer m(48000);
        const AudioClipHandle first = Clip(Signals()[1], 2, 48000, frames, packed);
        const AudioClipHandle second = Clip(Signals()[4], 2, 48000, frames, packed);
        std::vector<float> out(2 * 4000);
        m.Release(m.Start(first, 1.0f));
        m.Mix(out.data(), 500);  // the fade ends and frees the slot
        const VoiceHandle v = m.Start(second, 1.0f);
        EXPECT_EQ(v.slot, 0);
        m.Mix(out.data(), 4000);
        return out;
    };
    EXPECT_EQ(run(true), run(false));
}
