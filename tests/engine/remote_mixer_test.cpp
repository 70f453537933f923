// A mixer that runs elsewhere, through its front (RemoteMixer) and its host (MixerHost),
// joined here by plain calls where the browser has a message port: the intro and the
// game scene see, frame by frame, exactly what the local mixer shows them, and sound the
// same; and the cases the front must get right by itself, before the host has heard of
// a voice, after a slot was reused, when a clip has ended, for the spectrum and for the
// clips it sends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/scenes.h"
#include "engine/audio/mixer_host.h"
#include "engine/audio/mixer_link.h"
#include "engine/audio/remote_mixer.h"
#include "support/fixture.h"

using namespace engine;

namespace {

// The message port: commands and clips straight into a host, and the host's report
// back after every block it mixes, as the audio worklet sends it.
class Loopback final : public RemoteMixer::Link {
public:
    MixerHost host;
    int posts = 0, wakes = 0;
    std::vector<std::vector<double>> batches;
    struct Sent {
        int id;
        bool now;
    };
    std::vector<Sent> sent;  // every SendClip call

    void Post(const double* commands, int count) override {
        ++posts;
        batches.emplace_back(commands, commands + (size_t)count * mixer_link::kCommandSize);
        host.Apply(commands, count);
    }
    void SendClip(int id, const AudioClipHandle& clip, bool now) override {
        sent.push_back({id, now});
        for (size_t i = 0; i + 1 < sent.size(); ++i)
            if (sent[i].id == id) return;  // it went the first time
        int16_t* to = host.AddClip(id, clip->channels, clip->frames, clip->sampleRate);
        ASSERT_NE(to, nullptr);
        std::memcpy(to, clip->samples.data(), sizeof(int16_t) * clip->samples.size());
    }
    void Wake() override { ++wakes; }

    // One block from the host, then its report to the front.
    void Pull(RemoteMixer& front, float* out, int frames) {
        host.Mix(out, frames);
        int32_t voices[Mixer::kSlots * mixer_link::kVoiceReportSize];
        const int n = host.Report(voices);
        float window[kSpectrumSize];
        if (host.SpectrumOn()) host.Window(window);
        front.Report(voices, n, host.SpectrumOn() ? window : nullptr);
    }
};

// Passes everything on to another front and writes down every answer it gives: what
// the components see.
class Witness final : public MixerFront {
public:
    explicit Witness(MixerFront& to) : to_(to) {}
    mutable std::vector<double> seen;

    VoiceHandle Start(AudioClipHandle clip, float volume) override {
        VoiceHandle v = to_.Start(std::move(clip), volume);
        seen.push_back(v.Valid());
        return v;
    }
    void SetVolume(VoiceHandle v, float volume) override { to_.SetVolume(v, volume); }
    void Release(VoiceHandle v) override { to_.Release(v); }
    bool IsPlaying(VoiceHandle v) const override {
        const bool p = to_.IsPlaying(v);
        seen.push_back(p ? -1 : -2);
        return p;
    }
    int64_t Position(VoiceHandle v) const override {
        const int64_t p = to_.Position(v);
        seen.push_back((double)p);
        return p;
    }
    void GetSpectrum(float* out256) const override {
        to_.GetSpectrum(out256);
        seen.insert(seen.end(), out256, out256 + kSpectrumBins);
    }
    void ClipReady(const AudioClipHandle& clip) override { to_.ClipReady(clip); }

private:
    MixerFront& to_;
};

bool HaveAssets() { return std::filesystem::is_directory(TONVALE_BUILD_ASSET_DIR); }

// One run of a scene, with the audio pulled after every frame in blocks of `block`
// frames, through the local mixer or through a front and its host.
struct Outcome {
    std::vector<double> seen;
    std::vector<float> audio;
    std::vector<std::string> trace;
    int posts = 0, frames = 0;
};

// Taps of the game session: chords of up to five fingers on white and black keys, each
// held three frames, eleven chords in 1.5 s, so that the pool passes 16 voices and the
// limit removes the furthest.
void GameTaps(testing_support::Engine& e, int frame) {
    static const float kWhite[] = {273, 380, 487, 594, 701, 808, 915, 1022};
    static const float kBlack[] = {314, 444, 635, 754, 874};
    if (frame < 5 || frame > 93 || frame % 8 % 5 != 0) return;
    const int chord = frame / 8;
    for (int f = 0; f < 1 + chord % 5; ++f) {
        const bool black = (chord + f) % 3 == 0;
        const float x = black ? kBlack[(chord + f) % 5] : kWhite[(chord * 3 + f) % 8];
        if (frame % 8 == 5)
            e.Down(x, black ? 600.0f : 850.0f, f + 1);
        else
            e.Up(x, black ? 600.0f : 850.0f, f + 1);
    }
}

Outcome Play(const char* scene, int frames, bool remote, RemoteMixer::Posting posting, int block = 800) {
    testing_support::Engine e;
    e.ctx.trace.Capture(true);
    Loopback link;
    RemoteMixer front(link, posting);
    Witness witness(remote ? (MixerFront&)front : (MixerFront&)e.ctx.mixer);
    e.ctx.UseMixer(witness);
    app::RegisterScenes(e.ctx);
    e.ctx.StartSceneNow(scene);
    Outcome o;
    std::vector<float> out((size_t)block * 2);
    for (int f = 0; f < frames; ++f) {
        if (std::string(scene) == app::kGameScene) GameTaps(e, f);
        e.input.Clear();
        e.input.pointers.swap(e.events);
        e.ctx.RunFrame(e.input);
        e.events.clear();
        if (remote) front.Flush();
        for (int done = 0; done < 800; done += block) {
            if (remote)
                link.Pull(front, out.data(), block);
            else
                e.ctx.mixer.Mix(out.data(), block);
            o.audio.insert(o.audio.end(), out.begin(), out.end());
        }
    }
    e.ctx.UseMixer(e.ctx.mixer);
    o.seen = witness.seen;
    o.trace = e.ctx.trace.Lines();
    o.posts = link.posts;
    o.frames = frames;
    return o;
}

float Peak(const std::vector<float>& audio) {
    float peak = 0;
    for (float v : audio) peak = std::max(peak, std::fabs(v));
    return peak;
}

void ExpectSame(const Outcome& local, const Outcome& remote) {
    ASSERT_GT(Peak(local.audio), 0.05f) << "the run sounds";
    ASSERT_EQ(local.seen.size(), remote.seen.size());
    for (size_t i = 0; i < local.seen.size(); ++i) ASSERT_EQ(local.seen[i], remote.seen[i]) << "answer " << i;
    EXPECT_EQ(local.trace, remote.trace);
    ASSERT_EQ(local.audio.size(), remote.audio.size());
    for (size_t i = 0; i < local.audio.size(); ++i) ASSERT_EQ(local.audio[i], remote.audio[i]) << "sample " << i;
}

constexpr RemoteMixer::Posting kPostings[] = {RemoteMixer::Posting::BatchPerFrame, RemoteMixer::Posting::EachCommand};

}  // namespace

TEST(RemoteMixer, TheIntroSeesAndSoundsAsWithTheLocalMixer) {
    if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    const Outcome local = Play(app::kIntroScene, 240, false, kPostings[0]);
    ASSERT_GT(local.seen.size(), 240u * kSpectrumBins) << "the intro read the spectrum every frame";
    for (RemoteMixer::Posting posting : kPostings) {
        SCOPED_TRACE(posting == RemoteMixer::Posting::EachCommand ? "each command" : "a batch per frame");
        ExpectSame(local, Play(app::kIntroScene, 240, true, posting));
    }
}

TEST(RemoteMixer, TheVoicePoolSeesAndSoundsAsWithTheLocalMixer) {
    if (!HaveAssets()) GTEST_SKIP() << "no generated assets";
    const Outcome local = Play(app::kGameScene, 200, false, kPostings[0]);
    int removals = 0;
    for (const std::string& line : local.trace) removals += line.find("voice_end") != std::string::npos;
    ASSERT_GT(removals, 0) << "the session ran into the voice limit";
    for (RemoteMixer::Posting posting : kPostings) {
        SCOPED_TRACE(posting == RemoteMixer::Posting::EachCommand ? "each command" : "a batch per frame");
        const Outcome remote = Play(app::kGameScene, 200, true, posting);
        ExpectSame(local, remote);
        if (posting == RemoteMixer::Posting::BatchPerFrame) {
            EXPECT_LE(remote.posts, remote.frames);
        }
    }
}

// The worklet mixes 128-frame quanta and reports after each: the players see positions
// move in steps of 128, as they do with the desktop's device of that period.
TEST(RemoteMixer, PositionsMoveByTheHostsBlocks) {
    Loopback link;
    RemoteMixer front(link);
    auto clip = testing_support::ConstantClip(48000);
    const VoiceHandle v = front.Start(clip, 1);
    front.Flush();
    std::vector<float> out(256);
    for (int q = 1; q <= 7; ++q) {
        link.Pull(front, out.data(), 128);
        EXPECT_EQ(front.Position(v), 128 * q);
    }
}

TEST(RemoteMixer, AVoicePlaysAtZeroUntilTheHostReportsItAndIsGoneOnceReleased) {
    Loopback link;
    RemoteMixer front(link);
    auto clip = testing_support::ConstantClip(48000);
    std::vector<float> out(2 * 128);
    const VoiceHandle a = front.Start(clip, 1);
    ASSERT_TRUE(a.Valid());
    // Not flushed: the host knows nothing of it, nor does a report.
    link.Pull(front, out.data(), 128);
    EXPECT_TRUE(front.IsPlaying(a));
    EXPECT_EQ(front.Position(a), 0);
    EXPECT_EQ(out[0], 0.0f);
    front.Flush();
    link.Pull(front, out.data(), 128);
    EXPECT_EQ(front.Position(a), 128);
    EXPECT_FLOAT_EQ(out[0], 8000 / 32768.0f);

    // Released and its slot taken by a new voice in the same batch: the old handle is
    // stale at once, and stays so when the host's reports of the old voice come in.
    front.Release(a);
    EXPECT_FALSE(front.IsPlaying(a));
    EXPECT_EQ(front.Position(a), 0);
    const VoiceHandle b = front.Start(clip, 0.5f);
    ASSERT_EQ(b.slot, a.slot);
    front.SetVolume(a, 1);  // stale: must not reach b
    link.Pull(front, out.data(), 128);  // a report from before the batch
    EXPECT_EQ(front.Position(a), 0);
    EXPECT_EQ(front.Position(b), 0);
    EXPECT_TRUE(front.IsPlaying(b));
    front.Flush();
    link.Pull(front, out.data(), 128);
    EXPECT_EQ(front.Position(b), 128);
    // b at 0.5, and a fading out under it (released voices de-click).
    EXPECT_EQ(link.host.mixer().ActiveVoices(), 2);
    for (int q = 0; q < 4; ++q) link.Pull(front, out.data(), 128);
    EXPECT_EQ(link.host.mixer().ActiveVoices(), 1);
    EXPECT_FLOAT_EQ(out[0], 0.5f * 8000 / 32768.0f);
    // The host keeps to generations too: a command for the slot's old voice does nothing.
    const double stale[] = {mixer_link::kVolume, (double)a.slot, (double)a.generation, 1, 0,
                            mixer_link::kRelease, (double)a.slot, (double)a.generation, 0, 0};
    link.host.Apply(stale, 2);
    link.Pull(front, out.data(), 128);
    EXPECT_FLOAT_EQ(out[0], 0.5f * 8000 / 32768.0f);
    EXPECT_TRUE(front.IsPlaying(b));
    EXPECT_EQ(front.Position(b), 6 * 128);
}

TEST(RemoteMixer, AVoiceWhoseClipEndedStopsPlayingAtTheClipsLength) {
    Loopback link;
    RemoteMixer front(link);
    const VoiceHandle v = front.Start(testing_support::ConstantClip(300), 1);
    front.Flush();
    std::vector<float> out(2 * 128);
    for (int q = 0; q < 2; ++q) link.Pull(front, out.data(), 128);
    EXPECT_TRUE(front.IsPlaying(v));
    link.Pull(front, out.data(), 128);
    EXPECT_FALSE(front.IsPlaying(v));
    EXPECT_EQ(front.Position(v), 300);
}

TEST(RemoteMixer, AVoiceTheHostCannotStartReadsAsEndedAtZero) {
    Loopback link;
    RemoteMixer front(link);
    const VoiceHandle v = front.Start(testing_support::ConstantClip(1000), 1);
    // The host loses the clip (as it would one it never got).
    const double start[] = {mixer_link::kStart, (double)v.slot, (double)v.generation, 99, 1};
    link.host.Apply(start, 1);
    std::vector<float> out(2 * 128);
    link.Pull(front, out.data(), 128);
    EXPECT_FALSE(front.IsPlaying(v));
    EXPECT_EQ(front.Position(v), 0);
}

TEST(RemoteMixer, EachClipGoesOnceAndAheadOfItsFirstVoice) {
    Loopback link;
    RemoteMixer front(link);
    auto a = testing_support::ConstantClip(1000), b = testing_support::ConstantClip(1000, 4000);
    auto empty = std::make_shared<AudioClip>();  // not decoded yet
    front.ClipReady(a);
    front.ClipReady(a);
    front.ClipReady(empty);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_FALSE(link.sent[0].now) << "a decoded clip may take its time";
    EXPECT_FALSE(front.Start(empty, 1).Valid());
    front.Start(b, 1);  // never announced: it goes now
    front.Start(b, 1);
    front.Start(a, 1);  // announced: asked for now once, for its first voice
    front.Start(a, 1);
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(link.sent[1].id, 1);
    EXPECT_TRUE(link.sent[1].now);
    EXPECT_EQ(link.sent[2].id, 0);
    EXPECT_TRUE(link.sent[2].now);
    EXPECT_EQ(link.posts, 0) << "the starts wait for the batch";
}

TEST(RemoteMixer, CommandsGoAsTheyHappenOrInOneBatchPerFrame) {
    auto clip = testing_support::ConstantClip(48000);
    {
        Loopback link;
        RemoteMixer front(link, RemoteMixer::Posting::EachCommand);
        const VoiceHandle v = front.Start(clip, 1);
        front.SetVolume(v, 0.5f);
        front.Release(v);
        EXPECT_EQ(link.posts, 3);
        EXPECT_EQ(link.wakes, 0);
    }
    Loopback link;
    RemoteMixer front(link, RemoteMixer::Posting::BatchPerFrame);
    const VoiceHandle v = front.Start(clip, 1);
    const VoiceHandle w = front.Start(clip, 0.25f);
    front.SetVolume(v, 0.5f);
    front.Release(w);
    EXPECT_EQ(link.wakes, 1) << "once, for the batch's first command";
    EXPECT_EQ(link.posts, 0);
    front.Flush();
    front.Flush();
    ASSERT_EQ(link.posts, 1);
    using namespace mixer_link;
    const std::vector<double> expected = {kStart,  0, 1, 0, 1,    kStart,   1, 1, 0, 0.25,
                                          kVolume, 0, 1, 0.5, 0,  kRelease, 1, 1, 0, 0};
    EXPECT_EQ(link.batches[0], expected);
}

TEST(RemoteMixer, TheSpectrumComesWhileItIsReadAndMatchesTheLocalMixers) {
    // A sine on bin 8, 0.5 full scale, through both mixers.
    auto sine = std::make_shared<AudioClip>();
    sine->channels = 1;
    sine->sampleRate = 48000;
    sine->frames = 48000;
    for (int i = 0; i < 48000; ++i)
        sine->samples.push_back((int16_t)std::lround(16384 * std::sin(2 * M_PI * 8 * i / (double)kSpectrumSize)));
    Mixer local;
    Loopback link;
    RemoteMixer front(link);
    local.Start(sine, 1);
    front.Start(sine, 1);
    float bins[kSpectrumBins], localBins[kSpectrumBins];
    front.GetSpectrum(bins);  // the first read asks for the windows
    front.Flush();
    ASSERT_TRUE(link.host.SpectrumOn());
    std::vector<float> out(2 * 1024);
    local.Mix(out.data(), 1024);
    link.Pull(front, out.data(), 1024);
    local.GetSpectrum(localBins);
    front.GetSpectrum(bins);
    EXPECT_NEAR(bins[8], 0.5f, 1e-3);
    for (int k = 0; k < kSpectrumBins; ++k) ASSERT_EQ(bins[k], localBins[k]) << "bin " << k;
    // Unread for a while (the game scene has no one reading it): the host stops.
    for (int q = 0; q < 40; ++q) {
        link.Pull(front, out.data(), 128);
        front.Flush();
    }
    EXPECT_FALSE(link.host.SpectrumOn());
    front.GetSpectrum(bins);
    front.Flush();
    EXPECT_TRUE(link.host.SpectrumOn());
}
