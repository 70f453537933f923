// Decoding an asset root ahead of need: what goes first, clips playable the moment they
// are decoded (through the very handle a scene took before), and decoders that answer
// later or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/prefetch.h"
#include "engine/audio/mixer.h"
#include "support/files.h"
#include "support/media_files.h"
#include "support/warnings.h"

namespace fs = std::filesystem;

namespace {

using testing_support::RgbaPng;

// A stereo 16-bit WAV at 48 kHz of `frames` frames, every sample `value`.
std::vector<uint8_t> Wav(int frames, int16_t value = 1000) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < frames * 2; ++i) testing_support::PutLE(samples, (uint16_t)value, 2);
    return testing_support::WavFile(1, 16, 2, 48000, samples);
}

// A 1 x 2 PNG: red above blue.
std::vector<uint8_t> Png() { return RgbaPng(1, 2, {255, 0, 0, 255, 0, 0, 255, 255}); }
// A w x h PNG of one grey.
std::vector<uint8_t> Grey(int w, int h, uint8_t v) { return RgbaPng(w, h, std::vector<uint8_t>((size_t)w * h * 4, v)); }

// The platform's decoders elsewhere, as the tests make them: a kind left unset takes
// nothing.
struct Offload : engine::OffloadDecoder {
    template <class Handle>
    using Take = std::function<bool(const std::string& file, std::function<void(Handle)> done)>;
    Take<engine::TextureHandle> picture;
    Take<engine::AudioClipHandle> clip;
    bool Picture(const std::string& file, std::function<void(engine::TextureHandle)> done) override {
        return picture && picture(file, std::move(done));
    }
    bool Clip(const std::string& file, std::function<void(engine::AudioClipHandle)> done) override {
        return clip && clip(file, std::move(done));
    }
};

// The root of a small program: the intro's music and logo, a key picture, two key clips.
struct Program : testing_support::TempDir {
    engine::Resources store;
    Offload offload;
    app::Prefetch prefetch;
    std::vector<std::string> handed;  // files the decoders were given, in order

    Program() {
        Write("Intro/Audio/Music.wav", Wav(64));
        Write("Intro/Texture/Logo.png", Png());
        Write("Image/Keyboard/Key0.png", Png());
        Write("Instrument/Note 60.wav", Wav(32, 2000));
        Write("Instrument/Note 61.wav", Wav(48, 3000));
        store.SetRoot(Dir().string());
    }
    // Decoders that only note what they were given and leave it to be decoded here.
    void Watch() {
        offload.picture = [this](const std::string& f, auto) { return handed.push_back(Name(f)), false; };
        offload.clip = [this](const std::string& f, auto) { return handed.push_back(Name(f)), false; };
        prefetch.SetOffload(&offload);
    }
    std::string Name(const std::string& file) const { return fs::relative(file, Dir()).generic_string(); }
};

}  // namespace

TEST(Prefetch, TheIntroComesFirstThenPicturesThenClipsAndTheIntroStaysHere) {
    testing_support::Warnings warnings;
    Program p;
    p.Watch();
    p.prefetch.Plan(p.store, {"Intro/"});
    EXPECT_EQ(p.prefetch.Total(), 5);
    // A budget of nothing still decodes one item a step.
    p.prefetch.Step(p.store, 0);
    p.prefetch.Step(p.store, 0);
    EXPECT_EQ(p.prefetch.Decoded(), 2);
    EXPECT_TRUE(p.handed.empty()) << "the intro's own items are decoded here, at once";
    while (!p.prefetch.Done()) p.prefetch.Step(p.store, 0);
    EXPECT_EQ(p.handed, (std::vector<std::string>{"Image/Keyboard/Key0.png", "Instrument/Note 60.wav",
                                                  "Instrument/Note 61.wav"}));
    EXPECT_EQ(p.prefetch.Decoded(), 5);
    EXPECT_TRUE(warnings.messages.empty());
}

TEST(Prefetch, AKeyClipTakenBeforeItIsDecodedPlaysOnceItIs) {
    Program p;
    p.prefetch.Plan(p.store, {"Intro/"});
    // The scene loads its clips at once: the key clips are there, empty; the intro's music
    // is not held back.
    engine::AudioClipHandle key = p.store.LoadAudioClip("Instrument/Note 61");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->frames, 0);
    EXPECT_EQ(p.store.LoadAudioClip("Intro/Audio/Music")->frames, 64);
    engine::Mixer mixer;
    EXPECT_FALSE(mixer.Start(key, 1).Valid()) << "no voice of a clip still being decoded";

    p.prefetch.FinishFirst(p.store);
    EXPECT_EQ(key->frames, 0);
    while (!p.prefetch.Done()) p.prefetch.Step(p.store, 1000);
    // The same handle, filled in.
    EXPECT_EQ(p.store.LoadAudioClip("Instrument/Note 61"), key);
    EXPECT_EQ(key->frames, 48);
    EXPECT_EQ(key->channels, 2);
    EXPECT_EQ(key->sampleRate, 48000);
    ASSERT_EQ(key->samples.size(), 96u);
    EXPECT_EQ(key->samples[95], 3000);
    EXPECT_TRUE(mixer.Start(key, 1).Valid());
    // The picture is in the store as decoded, rows bottom first: blue, then red.
    engine::TextureHandle t = p.store.LoadTexture("Image/Keyboard/Key0");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rgba[2], 255);
    EXPECT_EQ(t->rgba[4], 255);
}

// A clip the plan put in the store empty is told to the store's listener (the browser's
// audio thread, which keeps its own copy) when it is filled in, and only then.
TEST(Prefetch, EachClipIsToldOnceFilledIn) {
    Program p;
    p.prefetch.Plan(p.store, {"Intro/"});
    std::vector<std::string> told;
    p.store.SetClipListener([&](const engine::AudioClipHandle& c) { told.push_back(c->path + " " + std::to_string(c->frames)); });
    EXPECT_TRUE(told.empty()) << "every clip of the plan is still empty or not loaded";
    p.prefetch.FinishFirst(p.store);
    while (!p.prefetch.Done()) p.prefetch.Step(p.store, 1000);
    EXPECT_EQ(told, (std::vector<std::string>{"Intro/Audio/Music 64", "Instrument/Note 60 32", "Instrument/Note 61 48"}));
}

TEST(Prefetch, DecodersAnswerLaterAndWhatTheyCannotIsDecodedHere) {
    Program p;
    std::vector<std::function<void()>> answers;
    // The picture decoder answers later with a picture of its own; the clip decoder
    // answers later that it could not.
    auto own = engine::Resources::CreateTexture(3, 3);
    p.offload.picture = [&](const std::string&, std::function<void(engine::TextureHandle)> done) {
        answers.push_back([done, own] { done(own); });
        return true;
    };
    p.offload.clip = [&](const std::string&, std::function<void(engine::AudioClipHandle)> done) {
        answers.push_back([done] { done(nullptr); });
        return true;
    };
    p.prefetch.SetOffload(&p.offload);
    p.prefetch.Plan(p.store, {"Intro/"});
    engine::AudioClipHandle key = p.store.LoadAudioClip("Instrument/Note 60");
    while (p.prefetch.Decoded() + p.prefetch.Away() < p.prefetch.Total()) p.prefetch.Step(p.store, 1000);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(p.prefetch.Away(), 3);
    EXPECT_FALSE(p.prefetch.Done());
    EXPECT_EQ(key->frames, 0);

    for (auto& answer : answers) answer();
    EXPECT_TRUE(p.prefetch.Done());
    EXPECT_EQ(p.prefetch.Decoded(), 5);
    EXPECT_EQ(p.store.LoadTexture("Image/Keyboard/Key0"), own);
    EXPECT_EQ(key->frames, 32) << "decoded here when the decoder could not";
    EXPECT_EQ(key->samples[0], 2000);
}

TEST(Prefetch, AClipAsWavAndAsOggIsOneItemAndABrokenClipWarnsOnce) {
    testing_support::Warnings warnings;
    Program p;
    p.Write("Instrument/Note 61.ogg", std::vector<uint8_t>{'O', 'g', 'g', 'S', 0, 2, 0, 0});  // beside its WAV
    p.Write("Instrument/Note 62.ogg", std::vector<uint8_t>{'O', 'g', 'g', 'S', 0, 2, 0, 0});  // alone, and broken
    p.prefetch.Plan(p.store, {"Intro/"});
    EXPECT_EQ(p.prefetch.Total(), 6);
    engine::AudioClipHandle broken = p.store.LoadAudioClip("Instrument/Note 62");
    while (!p.prefetch.Done()) p.prefetch.Step(p.store, 1000);
    EXPECT_EQ(p.store.LoadAudioClip("Instrument/Note 61")->frames, 48) << "the WAV, as the store would load it";
    EXPECT_EQ(broken->frames, 0);
    ASSERT_EQ(warnings.messages.size(), 1u);
    EXPECT_NE(warnings.messages[0].find("Instrument/Note 62"), std::string::npos);
}

TEST(Prefetch, APictureFromADecoderHasTheLevelsTheStoreWouldGiveIt) {
    struct Case {
        const char* name;
        int level1W, level1H;
        size_t levels;  // as the store's own load gives them
        size_t warnings;
    } cases[] = {{"halves", 2, 1, 2, 0}, {"a level of the wrong size", 3, 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.Write("Image/Menu/Panel.png", Grey(4, 2, 10));
        p.Write("Image/Menu/Panel@1.png", Grey(c.level1W, c.level1H, 20));
        p.Write("Image/Menu/Panel@2.png", Grey(1, 1, 30));
        p.Write("Image/Menu/Panel@4.png", Grey(1, 1, 40));  // not after @3: not a level
        engine::Resources fresh;
        fresh.SetRoot(p.Dir().string());
        const engine::TextureHandle expected = fresh.LoadTexture("Image/Menu/Panel");
        ASSERT_EQ(expected->levels.size(), c.levels);
        testing_support::Warnings warnings;  // from here on: what the prefetch says

        // A decoder that answers each file later, as the browser's does.
        std::vector<std::function<void()>> answers;
        std::vector<std::string> files;
        p.offload.picture = [&](const std::string& file, std::function<void(engine::TextureHandle)> done) {
            files.push_back(p.Name(file));
            answers.push_back([file, done] {
                std::vector<uint8_t> bytes;
                engine::ReadFile(file, bytes);
                done(engine::DecodeImage(bytes));
            });
            return true;
        };
        p.prefetch.SetOffload(&p.offload);
        p.prefetch.Plan(p.store, {"Intro/"});
        EXPECT_EQ(p.prefetch.Total(), 6) << "a picture with its levels is one item";
        while (p.prefetch.Decoded() + p.prefetch.Away() < p.prefetch.Total()) p.prefetch.Step(p.store, 1000);
        EXPECT_EQ(files, (std::vector<std::string>{"Image/Keyboard/Key0.png", "Image/Menu/Panel.png",
                                                   "Image/Menu/Panel@1.png", "Image/Menu/Panel@2.png"}));
        for (size_t i = answers.size(); i-- > 0;) answers[i]();  // in any order
        ASSERT_TRUE(p.prefetch.Done());
        const engine::TextureHandle got = p.store.LoadTexture("Image/Menu/Panel");
        ASSERT_TRUE(got);
        EXPECT_EQ(got->rgba, expected->rgba);
        EXPECT_EQ(got->levels, expected->levels);
        EXPECT_EQ(warnings.messages.size(), c.warnings);
    }
}
