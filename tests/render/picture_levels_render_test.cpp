// Pictures at the size the surface draws them, on the GPU: a picture loaded from a coarser
// level draws exactly as with every level wherever it is drawn at that level's size or
// smaller, packed in each way the renderer packs (a shared size, cells, alone, no chain);
// a surface that grows keeps drawing the loaded pictures until the finer ones are up,
// without waiting for them, and then draws as a fresh load would; and the run loop, on a
// window that grows, brings the game's pictures up to the larger size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/scenes.h"
#include "engine/context.h"
#include "engine/runtime.h"
#include "support/gpu.h"
#include "support/media_files.h"
#include "support/scripted_window.h"
#include "support/warnings.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kW = 128, kH = 128;

// Texels of their own at every level (not halves of the level before), so that a level
// read where another should be shows.
std::vector<uint8_t> Noise(int w, int h, uint32_t seed) {
    std::vector<uint8_t> px((size_t)w * h * 4);
    for (size_t i = 0; i < px.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        px[i] = (i % 4 == 3) ? 255 : (uint8_t)(seed >> 24);
    }
    return px;
}

class PictureLevelsOnTheGpu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        renderer_ = gpu_.Open(kW, kH);
        error_ = gpu_.Error();
    }
    static void TearDownTestSuite() {
        gpu_.Close();
        renderer_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(error_.empty()) << error_;
        root_ = fs::temp_directory_path() / ("tonvale-gpu-levels-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        // Four of one size (an array of their own), one on cells, one whose sides are not
        // whole cells (alone), one without a chain.
        for (int i = 0; i < 4; ++i) Write("Stage" + std::to_string(i), 64, 32, true, 10 + i);
        Write("Panel", 48, 32, true, 20);
        Write("Odd", 24, 32, true, 30);
        Write("Plain", 24, 12, false, 40);
    }
    void TearDown() override {
        SetCurrent(nullptr);
        fs::remove_all(root_);
    }
    void Write(const std::string& name, int w, int h, bool chain, uint32_t seed) const {
        for (int k = 0; k == 0 || (chain && (w >> (k - 1) > 1 || h >> (k - 1) > 1)); ++k) {
            const int lw = std::max(1, w >> k), lh = std::max(1, h >> k);
            const std::vector<uint8_t> png = testing_support::RgbaPng(lw, lh, Noise(lw, lh, seed * 100 + k));
            std::string file = name;
            if (k) {
                file += '@';
                file += std::to_string(k);
            }
            std::ofstream(root_ / (file + ".png"), std::ios::binary).write((const char*)png.data(), (std::streamsize)png.size());
        }
    }
    // A context whose store loads for a surface `scale` times smaller than the pictures
    // are made for (1: every level).
    std::unique_ptr<Context> Open(int scale) const {
        auto ctx = std::make_unique<Context>();
        ctx->screenWidth = kW, ctx->screenHeight = kH;
        ctx->resources.SetRoot(root_.string());
        ctx->resources.deferTextureDecoding = true;
        ctx->resources.decodeThreads = 0;
        ctx->resources.SetPicturesMadeFor(kW * scale, kH * scale);
        ctx->resources.SetSurface(kW, kH);
        return ctx;
    }
    static void Prepare(Context& ctx) {
        renderer_->PrepareTextures(ctx.resources.LoadedTextures(),
                                   [&](const auto& list, const auto& use) { ctx.resources.DecodeTextures(list, use); });
    }
    // The screen after rendering what the context recorded: drawn whole (`force`), or as
    // the program draws a frame, only where something changed.
    static std::vector<uint8_t> Shot(Context& ctx, bool force = true) {
        renderer_->Render(ctx.drawList, force);
        std::vector<uint8_t> px;
        renderer_->ReadScreen(px);
        ctx.drawList.Clear();
        return px;
    }
    // Over the whole screen, or the pixel rows [y0, y1).
    static int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int y0 = 0, int y1 = kH) {
        int d = 0;
        for (size_t i = (size_t)y0 * kW * 4; i < (size_t)y1 * kW * 4 && i < a.size() && i < b.size(); ++i)
            d = std::max(d, std::abs(a[i] - b[i]));
        return d;
    }

    static testing_support::OffscreenGpu gpu_;
    static GlRenderer* renderer_;
    static std::string error_;
    fs::path root_;
};

testing_support::OffscreenGpu PictureLevelsOnTheGpu::gpu_;
GlRenderer* PictureLevelsOnTheGpu::renderer_ = nullptr;
std::string PictureLevelsOnTheGpu::error_;

const char* const kNames[] = {"Stage0", "Stage1", "Stage2", "Stage3", "Panel", "Odd", "Plain"};

TEST_F(PictureLevelsOnTheGpu, APictureFromACoarserLevelDrawsAsWithEveryLevelWhereItIsDrawnNoLarger) {
    std::vector<uint8_t> shots[2];
    for (int scale : {1, 2}) {
        std::unique_ptr<Context> ctx = Open(scale);
        SetCurrent(ctx.get());
        std::vector<TextureHandle> pictures;
        for (const char* name : kNames) pictures.push_back(ctx->resources.LoadTexture(name));
        const int chained = scale == 2 ? 1 : 0;
        for (size_t i = 0; i < pictures.size(); ++i) {
            ASSERT_TRUE(pictures[i]) << kNames[i];
            EXPECT_EQ(pictures[i]->firstLevel, i < 6 ? chained : 0) << kNames[i];
        }
        Prepare(*ctx);
        // Each at under half its size, at a third and at a fifth: level 1 and smaller.
        float y = 0;
        for (const TextureHandle& t : pictures) {
            float x = 0;
            for (float d : {2.25f, 3.0f, 5.0f}) {
                const float w = (float)t->width / d, h = (float)t->height / d;
                ctx->gui.DrawTexture(Rect{x, y, w, h}, t);
                x += w + 1;
            }
            y += (float)t->height / 2 + 1;
        }
        shots[scale - 1] = Shot(*ctx);
    }
    const std::vector<uint8_t>& all = shots[0];
    const std::vector<uint8_t>& coarse = shots[1];
    int worst = 0, at = -1;
    for (size_t i = 0; i < all.size(); ++i)
        if (std::abs(all[i] - coarse[i]) > worst) worst = std::abs(all[i] - coarse[i]), at = (int)i;
    EXPECT_EQ(worst, 0) << "at " << at / 4 % kW << ", " << at / 4 / kW;
}

TEST_F(PictureLevelsOnTheGpu, AGrowingSurfaceDrawsTheLoadedPicturesUntilTheFinerOnesAreUp) {
    testing_support::Warnings warnings;
    // What each picture looks like loaded whole, drawn at its size.
    auto drawAll = [](Context& ctx, const std::vector<TextureHandle>& pictures) {
        ctx.gui.DrawTexture(Rect{0, 0, 48, 32}, pictures[0]);
        ctx.gui.DrawTexture(Rect{0, 40, 40, 24}, pictures[1]);
    };
    std::vector<uint8_t> whole;
    {
        std::unique_ptr<Context> ctx = Open(1);
        SetCurrent(ctx.get());
        std::vector<TextureHandle> pictures{ctx->resources.LoadTexture("Panel"), ctx->resources.LoadTexture("Odd")};
        Prepare(*ctx);
        drawAll(*ctx, pictures);
        whole = Shot(*ctx);
    }
    std::unique_ptr<Context> ctx = Open(8);  // level 3
    SetCurrent(ctx.get());
    std::vector<TextureHandle> pictures{ctx->resources.LoadTexture("Panel"), ctx->resources.LoadTexture("Odd")};
    Prepare(*ctx);
    drawAll(*ctx, pictures);
    const std::vector<uint8_t> coarse = Shot(*ctx);
    EXPECT_GT(MaxDifference(coarse, whole), 40);

    ctx->resources.SetSurface(kW * 8, kH * 8);
    ASSERT_TRUE(ctx->resources.PicturesGrowing());
    EXPECT_EQ(pictures[0]->firstLevel, 0);
    drawAll(*ctx, pictures);
    EXPECT_EQ(MaxDifference(Shot(*ctx), coarse), 0) << "the loaded pictures draw on, none white";

    // Without worker threads one picture is decoded per call: the other draws as it did.
    // The frames are drawn as the program draws them: a picture that came up finer is a
    // change to draw, though the draws are the same.
    Prepare(*ctx);
    EXPECT_TRUE(ctx->resources.PicturesGrowing());
    drawAll(*ctx, pictures);
    const std::vector<uint8_t> half = Shot(*ctx, false);
    const bool panelFirst = MaxDifference(half, whole, 0, 32) == 0;
    EXPECT_EQ(MaxDifference(half, panelFirst ? whole : coarse, 0, 32), 0) << "the panel";
    EXPECT_EQ(MaxDifference(half, panelFirst ? coarse : whole, 40, 64), 0) << "the other";
    Prepare(*ctx);
    EXPECT_FALSE(ctx->resources.PicturesGrowing());
    drawAll(*ctx, pictures);
    EXPECT_EQ(MaxDifference(Shot(*ctx, false), whole), 0);
    EXPECT_TRUE(warnings.messages.empty());
}

// A window that is small for its first polls and then as large as the pictures are made for.
class GrowingWindow : public testing_support::ScriptedWindow {
public:
    int growAt = 3;
    void SurfaceSize(int& w, int& h) const override {
        const bool grown = pollCount > growAt;
        w = grown ? app::kPicturesMadeForWidth : 320;
        h = grown ? app::kPicturesMadeForHeight : 200;
    }
};

TEST(PictureLevelsInTheRunLoop, AWindowThatGrowsBringsTheGamesPicturesUpToItsSize) {
    if (!fs::exists(fs::path(TONVALE_BUILD_ASSET_DIR) / "Image/Keyboard/Key0@1.png")) GTEST_SKIP() << "no generated assets";
    testing_support::Warnings warnings;
    GrowingWindow window;
    Context ctx;
    app::RegisterScenes(ctx);
    ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
    RunConfig config;
    config.width = 320, config.height = 200;
    config.frames = 5000;
    config.startScene = app::kGameScene;
    config.platform = &window;
    window.audioOpens = true;
    int levelBefore = -1, grownAt = -1;
    config.hook = [&](Context& c, FrameRequests& requests) {
        const TextureHandle keys = c.resources.LoadTexture("Image/Keyboard/Key0");
        if (window.pollCount == 2) levelBefore = keys->firstLevel;
        // The frames of a display, not of a loop that presents nothing: the decoding of the
        // finer pictures goes on meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (window.pollCount > window.growAt + 1 && !c.resources.PicturesGrowing()) {
            grownAt = window.pollCount;
            requests.stop = true;
        }
    };
    RunResult result;
    ASSERT_TRUE(engine::Run(ctx, config, result)) << result.error;
    EXPECT_EQ(levelBefore, 3);
    EXPECT_GT(grownAt, 0) << "the finer pictures came within " << config.frames << " frames";
    for (const TextureHandle& t : ctx.resources.LoadedTextures()) {
        EXPECT_EQ(t->firstLevel, 0) << t->path;
        EXPECT_TRUE(t->pendingFiles.empty()) << t->path;
    }
    EXPECT_TRUE(warnings.messages.empty());
}

}  // namespace
