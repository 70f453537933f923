// The resource store and its decoders: every sample format and colour type gives the
// right samples and pixels for a small file made here from known content; missing,
// truncated, corrupt, hostile and wrong-format files, directories and pipes give an
// empty handle and one warning naming the path; the shader format splits by its marker
// lines wherever they stand.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/resources/resources.h"
#include "support/files.h"
#include "support/media_files.h"
#include "support/warnings.h"

using namespace engine;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A 16-bit stereo WAV of `frames` frames counting up in steps of 7.
std::vector<uint8_t> CountingWav(int frames) {
    std::vector<uint8_t> data;
    for (int i = 0; i < frames * 2; ++i) PutLE(data, (uint16_t)(i * 7), 2);
    return WavFile(1, 16, 2, 48000, data);
}

// A 2 x 1 PNG: red, then green.
std::vector<uint8_t> RedGreenPng() { return RgbaPng(2, 1, {255, 0, 0, 255, 0, 255, 0, 255}); }

// A 1 x 1 picture in formats other than PNG (stb_image took them all).
std::vector<uint8_t> Bmp(int32_t width) {
    std::vector<uint8_t> b = {'B', 'M'};
    for (uint32_t v : {14u + 40 + 4, 0u, 54u, 40u, (uint32_t)width, 1u}) PutLE(b, v, 4);
    PutLE(b, 1, 2);   // planes
    PutLE(b, 24, 2);  // bits per pixel
    for (uint32_t v : {0u, 4u, 0u, 0u, 0u, 0u, 0x00FF00FFu}) PutLE(b, v, 4);
    return b;
}
const std::vector<uint8_t> kGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1,   0,   0x80, 0, 0, 255, 255, 255, 0, 0,
                                   0,   ',', 0,   0,   0,   0,   1, 0, 1,   0,   0,    2, 2, 0x44, 1,   0,   ';'};

// A 251-byte Ogg file, damaged in its codebook header, on which stb_vorbis crashed
// while cleaning up.
const std::vector<uint8_t> kDamagedOgg = {
    0x4f, 0x67, 0x67, 0x53, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd2, 0x04, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x9e, 0x0f, 0xc3, 0x4f, 0x01, 0x1e, 0x01, 0x76, 0x6f, 0x72, 0x62, 0x69, 0x73, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x40, 0x1f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xb0, 0x36, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x99, 0x01, 0x4f, 0x67, 0x67, 0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xd2, 0x04, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xa0, 0xa3, 0x96, 0xed, 0x0b, 0x44, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xb5, 0x03, 0x76, 0x6f, 0x72, 0x62, 0x69, 0x73, 0x34, 0x00, 0x00, 0x00, 0x58,
    0x69, 0x70, 0xe8, 0x99, 0x63, 0x96, 0x31, 0x46, 0x1d, 0x63, 0xce, 0x5a, 0x4a, 0x9d, 0x63, 0xd6, 0x31, 0x45,
    0x1d, 0x63, 0x52, 0x52, 0x49, 0xa1, 0x73, 0x18, 0x3a, 0x66, 0xc5, 0x64, 0x69, 0x73, 0x34, 0x00, 0x00, 0x00,
    0x58, 0x69, 0x70, 0x68, 0x2e, 0x7e, 0x72, 0x67, 0x20, 0x6c, 0x69, 0x62, 0x56, 0x6f, 0x72, 0x62, 0x69, 0x73,
    0x20, 0x49, 0x20, 0x32, 0x30, 0x32, 0x30, 0x30, 0x37, 0x30, 0x34, 0x20, 0x28, 0x52, 0x65, 0x64, 0x75, 0x63,
    0x69, 0x6e, 0x67, 0x20, 0x45, 0x6e, 0x76, 0x69, 0x72, 0x6f, 0x6e, 0x6d, 0x65, 0x6e, 0x74, 0x29, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x05, 0x76, 0x6f, 0x72, 0x62, 0x69, 0x73, 0x12, 0x42, 0x43, 0x56, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x0c, 0x52, 0xb4, 0xff, 0x40, 0x06, 0x00, 0x80, 0x00, 0x14, 0x45, 0x71, 0x14, 0xc7, 0x71, 0x1c, 0x47,
    0x92, 0x24, 0xcb, 0x02, 0x42, 0x43, 0x56, 0x01, 0x00, 0x40, 0x00, 0x00, 0x02, 0x00, 0x00, 0x28, 0x8e,
};

}  // namespace

TEST(Resources, LoadsByPathUnderTheRootAndCaches) {
    TempDir root;
    root.Write("Image/Keyboard/Key0.png", RedGreenPng());
    root.Write("Instrument/Note.wav", CountingWav(10));
    root.Write("Gfx/Shader/S.glsl",
               Bytes("// a shader\n// @vertex\nvoid main() {}\n// @fragment\n// @blend off\nvoid main() {}\n"));
    Warnings warnings;
    Resources r;
    ASSERT_TRUE(r.SetRoot(root.Dir().string()));
    auto t = r.LoadTexture("Image/Keyboard/Key0");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 2);
    EXPECT_EQ(t->height, 1);
    EXPECT_EQ(t->rgba[0], 255);  // red first
    EXPECT_EQ(t->rgba[5], 255);  // then green
    EXPECT_EQ(r.LoadTexture("Image/Keyboard/Key0"), t);

    auto c = r.LoadAudioClip("Instrument/Note");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->frames, 10);
    EXPECT_EQ(c->channels, 2);
    EXPECT_EQ(c->samples[3], 21);
    EXPECT_EQ(c->path, "Instrument/Note");

    auto s = r.LoadShader("Gfx/Shader/S");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->vertexSource, "void main() {}\n");
    EXPECT_FALSE(s->blend);
    EXPECT_TRUE(warnings.messages.empty());
}

// Once a scene has ended, the textures that only it loaded and that nothing holds go;
// one held elsewhere, one the next scene loaded too and one that no scene has loaded
// yet (put into the store ahead of need) stay. One that went is read again when asked.
TEST(Resources, AnEndedScenesTexturesGoUnlessHeldOrLoadedAgain) {
    Warnings warnings;
    TempDir root;
    for (const char* name : {"Only", "Held", "Both", "Ahead"}) root.Write(std::string(name) + ".png", RedGreenPng());
    Resources r;
    ASSERT_TRUE(r.SetRoot(root.Dir().string()));
    r.Provide("Ahead", DecodeImage(RedGreenPng()));
    r.SetScene(1);
    std::weak_ptr<Texture> only = r.LoadTexture("Only");
    const uint64_t onlyUid = only.lock()->uid;
    TextureHandle held = r.LoadTexture("Held");
    r.LoadTexture("Both");
    r.SetScene(2);
    r.LoadTexture("Both");
    const uint64_t before = r.TextureGeneration();
    r.DropTexturesOfEndedScenes();
    EXPECT_TRUE(only.expired());
    std::vector<std::string> left;
    for (const TextureHandle& t : r.LoadedTextures()) left.push_back(t->path);
    EXPECT_EQ(left, (std::vector<std::string>{"Ahead", "Both", "Held"}));
    EXPECT_NE(r.TextureGeneration(), before);
    TextureHandle again = r.LoadTexture("Only");
    ASSERT_TRUE(again);
    EXPECT_NE(again->uid, onlyUid);
    EXPECT_TRUE(warnings.messages.empty());
}

// An audio output that keeps copies of its own is told of each clip once it has its
// samples: those already loaded when it starts listening (in path order), each load
// after (one by one or a bank at once), none twice, and a clip put in empty only once it
// is filled.
TEST(Resources, AClipListenerHearsOfEachClipOnceItHasItsSamples) {
    TempDir root;
    root.Write("B.wav", CountingWav(10));
    root.Write("C.wav", CountingWav(4));
    root.Write("E.wav", CountingWav(3));
    root.Write("F.wav", CountingWav(2));
    Resources r;
    ASSERT_TRUE(r.SetRoot(root.Dir().string()));
    r.LoadAudioClip("B");
    auto a = std::make_shared<AudioClip>();
    a->channels = 2, a->sampleRate = 48000, a->frames = 2, a->samples = {1, 2, 3, 4};
    r.Provide("A", a);
    auto empty = std::make_shared<AudioClip>();
    r.Provide("Later", empty);
    std::vector<std::string> told;
    r.SetClipListener([&](const AudioClipHandle& c) { told.push_back(c->path); });
    EXPECT_EQ(told, (std::vector<std::string>{"A", "B"}));
    r.LoadAudioClip("C");
    r.LoadAudioClip("C");
    r.LoadAudioClip("B");
    r.LoadAudioClip("Missing");
    r.ClipFilled(empty);  // still empty
    empty->channels = 1, empty->sampleRate = 48000, empty->samples = {5}, empty->frames = 1;
    r.ClipFilled(empty);
    EXPECT_EQ(told, (std::vector<std::string>{"A", "B", "C", "Later"}));
    // A bank loaded at once tells of each new clip in the bank's order.
    r.LoadAudioClips({"F", "C", "E", "Missing"});
    EXPECT_EQ(told, (std::vector<std::string>{"A", "B", "C", "Later", "F", "E"}));
    r.SetClipListener(nullptr);
    r.Provide("D", a);
    EXPECT_EQ(told.size(), 6u);
}

TEST(Resources, AClipIsTheWavFileElseTheOggFile) {
    TempDir root;
    std::vector<float> tone(4800);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin((float)i * 0.05f);
    root.Write("Both.wav", CountingWav(3));
    root.Write("Both.ogg", OggVorbisFile(tone, 1, 48000));
    root.Write("OnlyOgg.ogg", OggVorbisFile(tone, 1, 48000));
    Warnings warnings;
    Resources r;
    ASSERT_TRUE(r.SetRoot(root.Dir().string()));
    auto both = r.LoadAudioClip("Both");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->frames, 3);
    auto ogg = r.LoadAudioClip("OnlyOgg");
    ASSERT_TRUE(ogg);
    EXPECT_EQ(ogg->frames, 4800);
    EXPECT_TRUE(warnings.messages.empty());
}

// A bank of clips loaded at once (on a few threads) is what loading each in turn gives:
// every clip in its place, one loaded before and one asked for twice the same handle,
// the missing ones empty with one warning each, in the order asked.
TEST(Resources, ABankOfClipsLoadedAtOnceIsEachClipLoadedInTurn) {
    TempDir root;
    for (int i = 1; i <= 9; ++i) root.Write("Bank/C" + std::to_string(i) + ".wav", CountingWav(i));
    Warnings warnings;
    Resources r;
    r.decodeThreads = 4;
    ASSERT_TRUE(r.SetRoot(root.Dir().string()));
    const AudioClipHandle before = r.LoadAudioClip("Bank/C2");
    std::vector<std::string> paths;
    for (int i = 1; i <= 9; ++i) paths.push_back("Bank/C" + std::to_string(i));
    paths.insert(paths.begin() + 3, "Bank/Gone");
    paths.push_back("Bank/C5");
    paths.push_back("Bank/Lost");
    const std::vector<AudioClipHandle> clips = r.LoadAudioClips(paths);
    ASSERT_EQ(clips.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(clips[i], r.LoadAudioClip(paths[i])) << paths[i];
        if (paths[i].find("C") == std::string::npos) {
            EXPECT_FALSE(clips[i]) << paths[i];
            continue;
        }
        ASSERT_TRUE(clips[i]) << paths[i];
        EXPECT_EQ(clips[i]->path, paths[i]);
        EXPECT_EQ(clips[i]->frames, std::stoi(paths[i].substr(6))) << paths[i];
    }
    EXPECT_EQ(clips[1], before);
    EXPECT_EQ(clips[10], clips[5]);
    ASSERT_EQ(warnings.messages.size(), 2u);
    EXPECT_NE(warnings.messages[0].find("'Bank/Gone'"), std::string::npos) << warnings.messages[0];
    EXPECT_NE(warnings.messages[1].find("'Bank/Lost'"), std::string::npos) << warnings.messages[1];
}

// Read in the background, a bank's new clips are in the store at once but empty, so no
// voice starts on them, until FinishClips fills them in the bank's order, tells the
// listener of each, and warns of the missing ones, which then leave the store. A store
// that goes away while its bank is read waits for its threads.
TEST(Resources, ABankReadInTheBackgroundIsInTheStoreEmptyUntilItIsFinished) {
    TempDir root;
    for (int i = 1; i <= 9; ++i) root.Write("Bank/C" + std::to_string(i) + ".wav", CountingWav(i));
    std::vector<std::string> paths;
    for (int i = 1; i <= 9; ++i) paths.push_back("Bank/C" + std::to_string(i));
    paths.insert(paths.begin() + 3, "Bank/Gone");
    paths.push_back("Bank/C5");
    Warnings warnings;
    Resources r;
    r.decodeThreads = 4;
    r.clipsInBackground = true;
    ASSERT_TRUE(r.SetRoot(root.Dir().string()));
    const AudioClipHandle before = r.LoadAudioClip("Bank/C2");
    std::vector<std::string> told;
    r.SetClipListener([&](const AudioClipHandle& c) { told.push_back(c->path); });
    told.clear();

    const std::vector<AudioClipHandle> clips = r.LoadAudioClips(paths);
    ASSERT_EQ(clips.size(), paths.size());
    Mixer m(48000);
    for (size_t i = 0; i < paths.size(); ++i) {
        ASSERT_TRUE(clips[i]) << paths[i];
        EXPECT_EQ(clips[i], r.LoadAudioClip(paths[i])) << paths[i];
        if (clips[i] == before) continue;
        EXPECT_FALSE(clips[i]->HasSamples()) << paths[i];
        EXPECT_FALSE(m.Start(clips[i], 1.0f).Valid()) << paths[i];
    }
    EXPECT_EQ(clips[1], before);
    EXPECT_EQ(clips[10], clips[5]);
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(warnings.messages.empty());

    r.FinishClips();
    EXPECT_EQ(told, (std::vector<std::string>{"Bank/C1", "Bank/C3", "Bank/C4", "Bank/C5", "Bank/C6", "Bank/C7",
                                              "Bank/C8", "Bank/C9"}));
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i] == "Bank/Gone") continue;
        EXPECT_EQ(clips[i]->frames, std::stoi(paths[i].substr(6))) << paths[i];
        EXPECT_TRUE(clips[i]->HasSamples()) << paths[i];
    }
    ASSERT_EQ(warnings.messages.size(), 1u);
    EXPECT_NE(warnings.messages[0].find("'Bank/Gone'"), std::string::npos) << warnings.messages[0];
    EXPECT_FALSE(clips[3]->HasSamples());
    EXPECT_FALSE(r.LoadAudioClip("Bank/Gone"));
    r.FinishClips();  // nothing more
    EXPECT_EQ(told.size(), 8u);
    EXPECT_EQ(warnings.messages.size(), 1u);

    Resources gone;
    gone.clipsInBackground = true;
    ASSERT_TRUE(gone.SetRoot(root.Dir().string()));
    gone.LoadAudioClips(paths);

    // Without threads (the browser) the bank is read at once, in the background or not.
    Resources one;
    one.decodeThreads = 0;
    one.clipsInBackground = true;
    ASSERT_TRUE(one.SetRoot(root.Dir().string()));
    EXPECT_EQ(one.LoadAudioClips({"Bank/C7"})[0]->frames, 7);
}

// Every file here once crashed the program, hung it, took a gigabyte, or was taken
// for a picture it is not. Each must come back empty with one warning naming its path.
TEST(Resources, BrokenFilesGiveAnEmptyHandleAndOneWarningNamingThePath) {
    TempDir root;
    const auto wav = CountingWav(100);
    const auto png = RedGreenPng();
    PngHeader zeroWide;
    zeroWide.width = 0;
    PngHeader huge;
    huge.width = huge.height = 100000;
    // An end chunk put before the header.
    std::vector<uint8_t> endFirst(png.begin(), png.begin() + 8);
    PutPngChunk(endFirst, "IEND", {});
    endFirst.insert(endFirst.end(), png.begin() + 8, png.end());
    PngHeader fourBitColour;
    fourBitColour.bitDepth = 4;
    fourBitColour.colourType = 2;
    PngHeader tooWide;
    tooWide.width = kMaxImageSide + 1;
    std::vector<uint8_t> rawRow(1 + (size_t)tooWide.width * 4, 0);
    enum Kind { Texture, Clip, Shader };
    struct Case {
        const char* file;
        Kind kind;
        std::vector<uint8_t> bytes;
        const char* reason;  // part of the warning
    } cases[] = {
        {"truncated.wav", Clip, std::vector<uint8_t>(wav.begin(), wav.begin() + 60), "truncated"},
        {"header-only.wav", Clip, std::vector<uint8_t>(wav.begin(), wav.begin() + 12), "without a format"},
        {"garbage.wav", Clip, std::vector<uint8_t>(300, 0xAB), "neither a WAV nor an Ogg"},
        {"corrupt.ogg", Clip, {'O', 'g', 'g', 'S', 0, 2, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "not an Ogg Vorbis"},
        {"damaged-codebooks.ogg", Clip, kDamagedOgg, "not an Ogg Vorbis"},
        {"nine-channels.wav", Clip, WavFile(1, 16, 9, 48000, std::vector<uint8_t>(18 * 4, 0)), "9 channels"},
        {"no-rate.wav", Clip, WavFile(1, 16, 1, 0, std::vector<uint8_t>(8, 0)), "sample rate of 0"},
        {"12-bit.wav", Clip, WavFile(1, 12, 1, 8000, std::vector<uint8_t>(8, 0)), "12-bit"},
        {"truncated.png", Texture, std::vector<uint8_t>(png.begin(), png.begin() + 40), "broken PNG"},
        {"noise.png", Texture, std::vector<uint8_t>(64, 0x5A), "not a PNG"},
        // 17 bytes that stb_image took for an 8224 x 8224 picture (a gigabyte, 8 s).
        {"ppm-header.png", Texture, Bytes("P6 8224 8224 255\n"), "not a PNG"},
        {"zero-wide-ppm.png", Texture, Bytes("P6 0 1 255\n"), "not a PNG"},
        // A 16-bit greyscale picture on which stb_image read far past its buffer.
        {"grey-16-bit-pgm.png", Texture, Bytes("P5 1000 1000 65535\n"), "not a PNG"},
        {"a-bmp.png", Texture, Bmp(1), "not a PNG"},
        {"zero-wide-bmp.png", Texture, Bmp(0), "not a PNG"},
        {"a-gif.png", Texture, kGif, "not a PNG"},
        {"zero-wide.png", Texture, PngFile(zeroWide, {0}), "PNG file of 0 x 1 pixels"},
        {"four-bit-colour.png", Texture, PngFile(fourBitColour, {0, 0x12}), "colour type 2, 4-bit"},
        {"end-first.png", Texture, endFirst, "does not start with its header"},
        {"huge.png", Texture, PngFile(huge, {0, 0, 0, 0, 0}), "100000 x 100000 pixels"},
        {"too-wide.png", Texture, PngFile(tooWide, rawRow), "8193 x 1 pixels"},
        {"one-line.glsl", Shader, Bytes("// @vertex // @fragment\nvoid main() {}\n"), "no '// @fragment' line"},
    };
    Warnings warnings;
    Resources r;
    ASSERT_TRUE(r.SetRoot(root.Dir().string()));
    for (auto& c : cases) {
        root.Write(c.file, c.bytes);
        const std::string path = fs::path(c.file).stem().string();
        auto load = [&] {
            return c.kind == Texture ? (bool)r.LoadTexture(path)
                 : c.kind == Clip    ? (bool)r.LoadAudioClip(path)
                                     : (bool)r.LoadShader(path);
        };
        size_t before = warnings.messages.size();
        EXPECT_FALSE(load()) << c.file;
        ASSERT_EQ(warnings.messages.size(), before + 1) << c.file;
        EXPECT_NE(warnings.messages.back().find("'" + path + "'"), std::string::npos) << warnings.messages.back();
        EXPECT_NE(warnings.messages.back().find(c.reason), std::string::npos) << warnings.messages.back();
        EXPECT_FALSE(load()) << c.file;
        EXPECT_EQ(warnings.messages.size(), before + 1) << "asking again does not warn again: " << c.file;
    }
    EXPECT_FALSE(r.LoadTexture("Image/Nowhere"));
    EXPECT_NE(warnings.messages.back().find("'Image/Nowhere'"), std::string::npos);
    EXPECT_NE(warnings.messages.back().find("does not exist"), std::string::npos) << warnings.messages.back();
}

// What is not a regular file of a sane size is refused before anything is read: a
// directory (whose size the stream reported as 2^63 - 1, so the allocation aborted), a
// pipe (opening it waited for a writer forever) and a file over the size cap.
TEST(Resources, OnlyRegularFilesOfBoundedSizeAreRead) {
    TempDir root;
    fs::create_directories(root / "Image" / "Folder.png");
    fs::create_directories(root / "Clip.wav");
    ASSERT_EQ(mkfifo((root / "Pipe.png").c_str(), 0600), 0);
    {
        std::ofstream big(root / "Big.png", std::ios::binary);  // sparse: takes no disk
    }
    fs::resize_file(root / "Big.png", kMaxTextureFileBytes + 1);
    Warnings warnings;
    Resources r;
    ASSERT_TRUE(r.SetRoot(root.Dir().string()));
    const std::pair<const char*, const char*> textures[] = {
        {"Image/Folder", "is a directory"}, {"Pipe", "is not a regular file"}, {"Big", "is larger than 64 MiB"}};
    for (auto [path, reason] : textures) {
        EXPECT_FALSE(r.LoadTexture(path)) << path;
        ASSERT_FALSE(warnings.messages.empty());
        EXPECT_NE(warnings.messages.back().find(std::string("'") + path + "'"), std::string::npos) << warnings.messages.back();
        EXPECT_NE(warnings.messages.back().find(reason), std::string::npos) << warnings.messages.back();
    }
    EXPECT_FALSE(r.LoadAudioClip("Clip"));
    EXPECT_NE(warnings.messages.back().find("is a directory"), std::string::npos) << warnings.messages.back();
    EXPECT_EQ(warnings.messages.size(), 4u);

    std::vector<uint8_t> bytes;
    std::string why;
    EXPECT_FALSE(ReadFile((root / "Image").string(), bytes, 1 << 20, &why));
    EXPECT_EQ(why, "is a directory");
    root.Write("Small.txt", Bytes("12345"));
    EXPECT_FALSE(ReadFile((root / "Small.txt").string(), bytes, 4, &why));
    EXPECT_EQ(why, "is larger than 4 bytes");
    ASSERT_TRUE(ReadFile((root / "Small.txt").string(), bytes, 5));
    EXPECT_EQ(bytes, Bytes("12345"));
}

TEST(Resources, AMissingRootIsOneClearErrorNamingIt) {
    Resources r;
    std::string error;
    EXPECT_FALSE(r.SetRoot("/nonexistent/tonvale-assets", &error));
    EXPECT_NE(error.find("/nonexistent/tonvale-assets"), std::string::npos);
    EXPECT_FALSE(r.LoadTexture("Image/Keyboard/Key0"));
}

// Each WAV sample format, from bytes written here, to the 16-bit samples we play.
TEST(AudioDecoder, EveryWavSampleFormatGivesItsSamples) {
    struct Case {
        const char* name;
        int format, bits, channels;
        std::vector<uint8_t> data;
        std::vector<int16_t> expected;
    } cases[] = {
        // Unsigned bytes around 128.
        {"8-bit", 1, 8, 1, {0, 128, 255, 129, 64}, {-32768, 0, 32512, 256, -16384}},
        {"16-bit stereo", 1, 16, 2, {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0xFE, 0xFF}, {-32768, 32767, 1, -2}},
        // The top 16 of each 24 bits, little-endian.
        {"24-bit", 1, 24, 1, {0x56, 0x34, 0x12, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0xAB, 0xFF, 0x7F},
         {0x1234, -32513, 0, 32767}},
        {"24-bit stereo", 1, 24, 2, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}, {16384, -16384}},
        {"32-bit float", 3, 32, 1, {}, {0, 16384, -16384, 32767, -32767, 32767, -32767, 0}},
    };
    // Floats: 0, 0.5, -0.5, 1, -1, beyond both ends (clipped) and a NaN (silence).
    for (float f : {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 3.0f, -7.5f, std::nanf("")}) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        PutLE(cases[4].data, u, 4);
    }
    for (const Case& c : cases) {
        std::string why;
        AudioClipHandle clip = DecodeAudio(WavFile(c.format, c.bits, c.channels, 22050, c.data), &why);
        ASSERT_TRUE(clip) << c.name << ": " << why;
        EXPECT_EQ(clip->channels, c.channels) << c.name;
        EXPECT_EQ(clip->sampleRate, 22050) << c.name;
        EXPECT_EQ(clip->frames, (int64_t)c.expected.size() / c.channels) << c.name;
        EXPECT_EQ(clip->samples, c.expected) << c.name;
    }
}

// A known signal through libvorbis and back: the same length, each channel where it
// belongs, within the codec's error.
TEST(AudioDecoder, OggVorbisMonoAndStereoGiveTheEncodedSignal) {
    const int rate = 44100, frames = 11025;
    for (int channels : {1, 2}) {
        // Left: 440 Hz at half scale. Right: 1250 Hz at a quarter, so a swap shows.
        std::vector<float> signal;
        for (int i = 0; i < frames; ++i) {
            signal.push_back(0.5f * std::sin(2 * std::numbers::pi_v<float> * 440 * (float)i / rate));
            if (channels == 2) signal.push_back(0.25f * std::sin(2 * std::numbers::pi_v<float> * 1250 * (float)i / rate));
        }
        const std::vector<uint8_t> file = OggVorbisFile(signal, channels, rate);
        ASSERT_FALSE(file.empty());
        std::string why;
        AudioClipHandle clip = DecodeAudio(file, &why);
        ASSERT_TRUE(clip) << why;
        EXPECT_EQ(clip->channels, channels);
        EXPECT_EQ(clip->sampleRate, rate);
        ASSERT_EQ(clip->frames, frames) << channels << " channels";
        for (int c = 0; c < channels; ++c) {
            double error = 0, power = 0;
            for (int i = 0; i < frames; ++i) {
                const double want = signal[(size_t)i * channels + c];
                const double got = clip->samples[(size_t)i * channels + c] / 32767.0;
                error += (got - want) * (got - want);
                power += want * want;
            }
            // The codec keeps the error some 40 dB below the signal at this quality.
            EXPECT_LT(std::sqrt(error / power), 0.03) << "channel " << c << " of " << channels;
        }
    }
}

// Every PNG colour type and bit depth, written here, comes out as 8-bit RGBA with the
// bottom row first; the picture is opaque exactly when its file has neither an alpha
// channel nor a transparent colour, as the header and the chunks before the pixels say.
TEST(ImageDecoder, EveryPngColourTypeGivesItsPixels) {
    auto chunk = [](const char* type, std::vector<uint8_t> body) {
        std::vector<uint8_t> b;
        PutPngChunk(b, type, body);
        return b;
    };
    const std::vector<uint8_t> opaquePalette = chunk("PLTE", {255, 0, 0, 0, 0, 255});
    std::vector<uint8_t> palette = opaquePalette;
    const std::vector<uint8_t> transparency = chunk("tRNS", {128});
    palette.insert(palette.end(), transparency.begin(), transparency.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int width, height;
        std::vector<uint8_t> topRowFirst;  // RGBA
        bool opaque;
    } cases[] = {
        {"RGBA", RgbaPng(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), 2, 2,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, false},
        {"RGB", PngFile(PngHeader{2, 1, 8, 2}, {0, 10, 20, 30, 40, 50, 60}), 2, 1, {10, 20, 30, 255, 40, 50, 60, 255}, true},
        {"RGB with a transparent colour", PngFile(PngHeader{2, 1, 8, 2}, {0, 10, 20, 30, 40, 50, 60}, chunk("tRNS", {0, 10, 0, 20, 0, 30})),
         2, 1, {10, 20, 30, 0, 40, 50, 60, 255}, false},
        {"grey", PngFile(PngHeader{2, 1, 8, 0}, {0, 0, 200}), 2, 1, {0, 0, 0, 255, 200, 200, 200, 255}, true},
        {"16-bit grey", PngFile(PngHeader{2, 2, 16, 0}, {0, 0x00, 0x00, 0xFF, 0xFF, 0, 0x80, 0x80, 0x12, 0x34}), 2, 2,
         {0, 0, 0, 255, 255, 255, 255, 255, 128, 128, 128, 255, 18, 18, 18, 255}, true},
        {"grey and alpha", PngFile(PngHeader{1, 1, 8, 4}, {0, 90, 30}), 1, 1, {90, 90, 90, 30}, false},
        {"16-bit RGBA", PngFile(PngHeader{1, 1, 16, 6}, {0, 0xFF, 0xFF, 0x80, 0x80, 0, 0, 0xFF, 0xFF}), 1, 1,
         {255, 128, 0, 255}, false},
        {"palette with transparency", PngFile(PngHeader{2, 1, 8, 3}, {0, 1, 0}, palette), 2, 1,
         {0, 0, 255, 255, 255, 0, 0, 128}, false},
        {"palette", PngFile(PngHeader{2, 1, 8, 3}, {0, 1, 0}, opaquePalette), 2, 1, {0, 0, 255, 255, 255, 0, 0, 255}, true},
        {"2-bit grey", PngFile(PngHeader{4, 1, 2, 0}, {0, 0b00011011}), 4, 1,
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}, true},
        // Adam7 of 2 x 2: pass 1 has (0, 0), pass 6 has (1, 0), pass 7 the second row.
        {"interlaced", PngFile(PngHeader{2, 2, 8, 6, 1}, {0, 1, 1, 1, 255, 0, 2, 2, 2, 255, 0, 3, 3, 3, 255, 4, 4, 4, 255}),
         2, 2, {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255}, false},
    };
    for (const Case& c : cases) {
        std::string why;
        TextureHandle t = DecodeImage(c.file, &why);
        ASSERT_TRUE(t) << c.name << ": " << why;
        ASSERT_EQ(t->width, c.width) << c.name;
        ASSERT_EQ(t->height, c.height) << c.name;
        EXPECT_EQ(t->opaque, c.opaque) << c.name;
        EXPECT_EQ(ImageIsOpaque(c.file), c.opaque) << c.name;
        // Cut before its pixels, a file says nothing is opaque.
        const size_t pixels = std::string_view((const char*)c.file.data(), c.file.size()).find("IDAT") - 4;
        EXPECT_FALSE(ImageIsOpaque(std::span(c.file).first(pixels))) << c.name;
        std::vector<uint8_t> topFirst;
        for (int y = c.height - 1; y >= 0; --y)
            topFirst.insert(topFirst.end(), t->rgba.begin() + (size_t)y * c.width * 4,
                            t->rgba.begin() + (size_t)(y + 1) * c.width * 4);
        EXPECT_EQ(topFirst, c.topRowFirst) << c.name;
    }
}

// The two stages are exactly the lines between the markers, wherever the markers stand;
// a marker inside another line is comment text, so a file whose only fragment marker
// shares the vertex marker's line has no fragment stage (it once got the rest of the
// file in both stages).
TEST(ShaderSource, StagesAreTheLinesBetweenTheMarkerLines) {
    struct Case {
        const char* name;
        const char* source;
        const char* vertex;    // nullptr: refused
        const char* fragment;
        bool blend = true;
    } cases[] = {
        {"plain", "// @vertex\nV\n// @fragment\nF\n", "V\n", "F\n"},
        {"header and no final newline", "// about\n// @vertex\nV1\nV2\n// @fragment\nF", "V1\nV2\n", "F"},
        {"empty stages", "// @vertex\n// @fragment\n", "", ""},
        {"indented, CRLF, trailing words", "  // @vertex stage one\r\nV\r\n\t// @fragment\r\nF\r\n", "V\r\n", "F\r\n"},
        {"blend off anywhere", "// @vertex\nV\n// @fragment\n// @blend off\nF\n", "V\n", "// @blend off\nF\n", false},
        {"markers inside lines are text", "// @vertex\nx = 1; // @fragment\n// @fragment\nF // @vertex\n",
         "x = 1; // @fragment\n", "F // @vertex\n"},
        {"not a marker word", "// @vertexes\n// @vertex\nV\n// @fragments\n// @fragment\nF\n",
         "V\n// @fragments\n", "F\n"},
        {"both on one line", "// @vertex // @fragment\nV\nF\n", nullptr, nullptr},
        {"fragment first", "// @fragment\nF\n// @vertex\nV\n", nullptr, nullptr},
        {"two vertex markers", "// @vertex\nV\n// @vertex\n// @fragment\nF\n", nullptr, nullptr},
        {"no vertex marker", "V\n// @fragment\nF\n", nullptr, nullptr},
        {"empty", "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string why;
        ShaderHandle s = ParseShader(c.source, &why);
        if (!c.vertex) {
            EXPECT_FALSE(s) << c.name;
            EXPECT_FALSE(why.empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(s) << c.name << ": " << why;
        EXPECT_EQ(s->vertexSource, c.vertex) << c.name;
        EXPECT_EQ(s->fragmentSource, c.fragment) << c.name;
        EXPECT_EQ(s->blend, c.blend) << c.name;
    }
}
