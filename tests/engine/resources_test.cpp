// The resource store with good, missing, truncated and corrupt files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <stb_image_write.h>

#include "engine/resources/resources.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
struct TempRoot {
    fs::path dir;
    TempRoot() {
        dir = fs::temp_directory_path() / ("tonvale-res-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~TempRoot() { fs::remove_all(dir); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream f(dir / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }
};

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

std::vector<uint8_t> Wav(int frames) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    Put32(b, 36 + frames * 4);
    for (char c : std::string("WAVEfmt ")) b.push_back((uint8_t)c);
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, 2);
    Put32(b, 48000);
    Put32(b, 48000 * 4);
    Put16(b, 4);
    Put16(b, 16);
    for (char c : std::string("data")) b.push_back((uint8_t)c);
    Put32(b, frames * 4);
    for (int i = 0; i < frames * 2; ++i) Put16(b, (uint16_t)(i * 7));
    return b;
}

// A 2 x 1 PNG: red, then green.
std::vector<uint8_t> Png() {
    const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 255};
    std::vector<uint8_t> out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* v = static_cast<std::vector<uint8_t>*>(ctx);
            v->insert(v->end(), (uint8_t*)data, (uint8_t*)data + size);
        },
        &out, 2, 1, 4, px, 8);
    return out;
}
}  // namespace

TEST(Resources, LoadsByPathUnderTheRootAndCaches) {
    TempRoot root;
    root.Write("Image/Keyboard/Key0.png", Png());
    root.Write("Instrument/Note.wav", Wav(10));
    root.Write("Gfx/Shader/S.glsl", {});
    {
        std::ofstream f(root.dir / "Gfx/Shader/S.glsl");
        f << "// a shader\n// @vertex\nvoid main() {}\n// @fragment\n// @blend off\nvoid main() {}\n";
    }
    Resources r;
    ASSERT_TRUE(r.SetRoot(root.dir.string()));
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
    EXPECT_TRUE(r.warnings.empty());
}

TEST(Resources, BrokenFilesGiveAnEmptyHandleAndOneWarningNamingThePath) {
    TempRoot root;
    auto wav = Wav(100);
    auto png = Png();
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* path;
        bool audio;
    } cases[] = {
        {"truncated.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 60), "truncated", true},
        {"header-only.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 12), "header-only", true},
        {"garbage.wav", std::vector<uint8_t>(300, 0xAB), "garbage", true},
        {"corrupt.ogg", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "corrupt", true},
        {"truncated.png", std::vector<uint8_t>(png.begin(), png.begin() + 40), "truncated-image", false},
        {"noise.png", std::vector<uint8_t>(64, 0x5A), "noise", false},
    };
    Resources r;
    ASSERT_TRUE(r.SetRoot(root.dir.string()));
    for (auto& c : cases) {
        std::string file = c.file;
        if (!c.audio) file = std::string(c.path) + ".png";
        root.Write(file, c.bytes);
        size_t before = r.warnings.size();
        bool empty = c.audio ? !r.LoadAudioClip(c.path) : !r.LoadTexture(c.path);
        EXPECT_TRUE(empty) << c.file;
        ASSERT_EQ(r.warnings.size(), before + 1) << c.file;
        EXPECT_NE(r.warnings.back().find(c.path), std::string::npos) << r.warnings.back();
        // Asking again does not warn again.
        if (c.audio) r.LoadAudioClip(c.path);
        EXPECT_EQ(r.warnings.size(), before + 1);
    }
    EXPECT_FALSE(r.LoadTexture("Image/Nowhere"));
    EXPECT_NE(r.warnings.back().find("Image/Nowhere"), std::string::npos);
}

TEST(Resources, AMissingRootIsOneClearErrorNamingIt) {
    Resources r;
    std::string error;
    EXPECT_FALSE(r.SetRoot("/nonexistent/tonvale-assets", &error));
    EXPECT_NE(error.find("/nonexistent/tonvale-assets"), std::string::npos);
    EXPECT_FALSE(r.LoadTexture("Image/Keyboard/Key0"));
}
