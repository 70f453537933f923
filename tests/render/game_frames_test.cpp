// The renderer on the real game scene: a frame at rest is not drawn again while a key
// press, a new note on the staff or a screenshot is; and the red felt line ends cleanly
// over the keys at any window height (its picture clamps at its edges, so its far edge
// never shows as a dark red row below it).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/scenes.h"
#include "assets/asset_files.h"
#include "engine/context.h"
#include "engine/platform/platform.h"
#include "engine/runtime.h"
#include "sheetmusic/sheetmusic.h"
#include "support/gpu_suite.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kW = 320, kH = 200;

class GameFrames : public testing_support::GpuSuite<kW, kH> {
protected:
    void SetUp() override {
        if (!fs::is_directory(TONVALE_BUILD_ASSET_DIR)) GTEST_SKIP() << "no generated assets";
        GpuSuite::SetUp();
        if (HasFatalFailure()) return;
        ctx_ = std::make_unique<Context>();
        ctx_->screenWidth = kW;
        ctx_->screenHeight = kH;
        ctx_->resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        app::RegisterScenes(*ctx_);
        ctx_->StartSceneNow(app::kGameScene);
    }
    // One frame as the run loop makes it: the frame, the pictures it loaded, the render.
    bool Frame(const std::vector<PointerEvent>& events = {}, bool screenshot = false) {
        ctx_->RunFrame(events);
        if (ctx_->resources.TextureCount() != prepared_) {
            renderer_->PrepareTextures(ctx_->resources.LoadedTextures());
            prepared_ = ctx_->resources.TextureCount();
        }
        return renderer_->Render(ctx_->drawList, screenshot);
    }
    Tonvale::SHEETMUSIC& Sheet() { return *ctx_->ActiveScene()->Find("SheetMusic")->GetComponent<Tonvale::SHEETMUSIC>(); }

    std::unique_ptr<Context> ctx_;
    size_t prepared_ = 0;
};

TEST_F(GameFrames, ASceneAtRestIsNotDrawnAgainUntilSomethingChanges) {
    EXPECT_TRUE(Frame());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Frame()) << "at rest, frame " << i;
    EXPECT_EQ(renderer_->Stats().drawCalls, 0);

    // A press on C of the second octave (virtual (300, 850)): the key goes down until it
    // strikes and its note shows on the staff, then rests at the bottom while held.
    const float x = 300.0f * kW / 1600, y = 850.0f * kH / 1000;
    EXPECT_TRUE(Frame({{PointerEvent::Down, x, y, 0}}));
    int frames = 0;
    while (Frame() && ++frames < 30) {}
    EXPECT_LT(frames, 30) << "a held key comes to rest at the bottom";
    EXPECT_FALSE(Frame());
    EXPECT_TRUE(Frame({{PointerEvent::Up, x, y, 0}}));
    while (Frame()) {}

    // A note put on the staff by itself.
    Sheet().PlayNoteWhite(12);
    EXPECT_TRUE(Frame());
    EXPECT_FALSE(Frame());

    // A screenshot of a frame at rest is drawn.
    EXPECT_TRUE(Frame({}, true));
    EXPECT_GT(renderer_->Stats().drawCalls, 0);
    EXPECT_LE(renderer_->Stats().drawCalls, 16);
    EXPECT_FALSE(Frame());
}

const uint8_t* Pixel(const asset_test::Image& p, int x, int y) { return &p.rgba[((size_t)y * p.width + x) * 4]; }

bool Felt(const uint8_t* p) { return p[0] > p[1] + 40 && p[0] > p[2] + 40; }

TEST(RedLine, NoFeltRowShowsBelowItOverTheKeysAtAnyHeight) {
    if (!fs::is_directory(TONVALE_BUILD_ASSET_DIR)) GTEST_SKIP() << "no generated assets";
    for (int height : {960, 981, 1050}) {
        const std::string shot = (fs::path(testing::TempDir()) / ("redline-" + std::to_string(height) + ".png")).string();
        {
            Context ctx;
            app::RegisterScenes(ctx);
            ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
            const auto headless = CreateHeadlessPlatform();
            RunConfig config;
            config.platform = headless.get();
            config.width = 1600, config.height = height;
            config.frames = 2;
            config.startScene = app::kGameScene;
            config.screenshots = {{1, shot}};
            RunResult result;
            ASSERT_TRUE(engine::Run(ctx, config, result)) << result.error;
        }
        asset_test::Image p;
        ASSERT_TRUE(asset_test::ReadPng(shot, p));
        ASSERT_EQ(p.height, height);
        // The line is drawn over 510 to 710 units; its felt is the red band at its top.
        const int top = 510 * height / 1000, bottom = 710 * height / 1000 + 1;
        int columns = 0;
        for (int x = 0; x < p.width; x += 5) {
            int y = top;
            while (y < bottom && !Felt(Pixel(p, x, y))) ++y;  // into the band
            while (y < bottom && Felt(Pixel(p, x, y))) ++y;   // through it
            int stray = -1;
            for (int r = y; r < bottom && stray < 0; ++r)
                if (Felt(Pixel(p, x, r))) stray = r;
            EXPECT_EQ(stray, -1) << "a felt-coloured row at y " << stray << " below the band ending at " << y
                                 << ", column " << x << ", window height " << height;
            if (stray >= 0) break;
            ++columns;
        }
        EXPECT_EQ(columns, (p.width + 4) / 5);
    }
}

}  // namespace
