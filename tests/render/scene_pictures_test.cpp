// A scene's pictures live as long as the scene that uses them: the intro's leave the
// resource store and the GPU in the game scene's first frame, before the game's go up, and
// come back, drawn as before, when the intro is started again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/scenes.h"
#include "engine/context.h"
#include "engine/render/gl_renderer.h"
#include "gfx/gfx.h"
#include "support/gpu.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kW = 700, kH = 500;

struct Picture {
    std::string path;
    uint64_t uid;
    std::weak_ptr<Texture> texture;
};

// The intro's pictures in the store, and the number of GUI pictures on the GPU.
std::vector<Picture> IntroPictures(const Resources& resources) {
    std::vector<Picture> found;
    for (const TextureHandle& t : resources.LoadedTextures())
        if (t->path.rfind("Intro/", 0) == 0) found.push_back({t->path, t->uid, t});
    return found;
}

TEST(ScenePictures, TheIntrosLeaveTheGpuWhenTheGameStartsAndComeBackWithTheIntro) {
    if (!fs::is_directory(TONVALE_BUILD_ASSET_DIR)) GTEST_SKIP() << "no generated assets";
    testing_support::OffscreenGpu gpu;
    GlRenderer* renderer = gpu.Open(kW, kH);
    ASSERT_NE(renderer, nullptr) << gpu.Error();
    Ostra::GFX::ResetSlots();
    {
        Context ctx;
        ctx.screenWidth = kW, ctx.screenHeight = kH;
        ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        ctx.resources.deferTextureDecoding = true;  // as the program loads them
        app::RegisterScenes(ctx);
        ctx.StartSceneNow(app::kIntroScene);
        uint64_t prepared = 0;
        size_t onGpuBefore = 0;
        std::vector<float> audio(800 * 2);
        // A frame as the run loop makes it; `inFrame` runs just before the pictures go up.
        auto frame = [&](const std::function<void()>& inFrame = {}) {
            ctx.RunFrame(std::vector<PointerEvent>{});
            ctx.mixer.Mix(audio.data(), 800);
            if (inFrame) inFrame();
            if (ctx.resources.TextureGeneration() != prepared) {
                renderer->PrepareTextures(ctx.resources.LoadedTextures(), [&](const auto& textures, const auto& use) {
                    onGpuBefore = renderer->PicturesOnGpu();  // as the first picture goes up
                    ctx.resources.DecodeTextures(textures, use);
                });
                prepared = ctx.resources.TextureGeneration();
            }
            renderer->Render(ctx.drawList, true);
        };
        std::vector<uint8_t> first, again;
        for (int i = 0; i < 40; ++i) frame();
        renderer->ReadScreen(first);
        const std::vector<Picture> intro = IntroPictures(ctx.resources);
        ASSERT_EQ(intro.size(), 3u) << "the logo, the arrow and its highlight";
        for (const Picture& p : intro) EXPECT_TRUE(renderer->PictureOnGpu(p.uid)) << p.path;
        // Pictures that are no scene's (the GUI's plain white).
        const size_t others = renderer->PicturesOnGpu() - intro.size();

        ctx.RequestScene(app::kGameScene);
        frame();  // the intro's last frame, which loads the game scene at its end
        for (const Picture& p : intro) EXPECT_TRUE(renderer->PictureOnGpu(p.uid)) << p.path << ": still drawn";
        size_t introGone = 0;
        frame([&] {
            // The game scene's first frame: the intro's pictures are gone from the store,
            // and from memory, before the game's are decoded and go up.
            EXPECT_TRUE(IntroPictures(ctx.resources).empty());
            for (const Picture& p : intro) introGone += p.texture.expired();
        });
        EXPECT_EQ(introGone, intro.size());
        EXPECT_EQ(onGpuBefore, others) << "no picture of the intro was on the GPU when the game's went up";
        for (const Picture& p : intro) EXPECT_FALSE(renderer->PictureOnGpu(p.uid)) << p.path;
        const size_t game = renderer->PicturesOnGpu();
        EXPECT_GT(game, 20u);

        // The intro again: its pictures are read again (new textures), go up, and draw
        // its frames as the first time.
        ctx.RequestScene(app::kIntroScene);
        frame();
        for (int i = 0; i < 40; ++i) frame();
        renderer->ReadScreen(again);
        const std::vector<Picture> back = IntroPictures(ctx.resources);
        ASSERT_EQ(back.size(), intro.size());
        for (const Picture& p : back) {
            EXPECT_TRUE(renderer->PictureOnGpu(p.uid)) << p.path;
            for (const Picture& old : intro) EXPECT_NE(p.uid, old.uid) << p.path << " loaded anew";
        }
        EXPECT_EQ(renderer->PicturesOnGpu(), back.size() + others) << "and the game's pictures left";
        // The logo's and the arrow's pixels (the disc and its rings follow the music,
        // which the mixer's state shapes): as the first time, not the plain white that
        // stands in for a picture that is missing.
        auto region = [](const std::vector<uint8_t>& frame, int x0, int y0, int w, int h) {
            std::vector<uint8_t> out;
            for (int y = y0; y < y0 + h; ++y)
                out.insert(out.end(), frame.begin() + ((long)y * kW + x0) * 4, frame.begin() + ((long)y * kW + x0 + w) * 4);
            return out;
        };
        // The intro screen's 1400 x 1000 units on 700 x 500 pixels: the logo at (420, 690),
        // 560 x 210, the arrow at (1190, 800), 160 x 160.
        EXPECT_TRUE(region(first, 210, 345, 280, 105) == region(again, 210, 345, 280, 105)) << "the logo";
        EXPECT_TRUE(region(first, 595, 400, 80, 80) == region(again, 595, 400, 80, 80)) << "the arrow";
        const std::vector<uint8_t> logo = region(first, 210, 345, 280, 105);
        EXPECT_NE(std::count(logo.begin(), logo.end(), logo[0]), (long)logo.size()) << "the logo shows";
    }
    Ostra::GFX::ResetSlots();
    gpu.Close();
}

}  // namespace
