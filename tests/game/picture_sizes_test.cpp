// The rule that picks a picture's level holds for everything the program draws: no picture
// is ever drawn with fewer texels per pixel than its size as made scaled to the surface
// has, less the 1 % the rule allows. What the GPU picks its level by is the larger of the
// texels per pixel across and down (a staff line stretched across is minified down), and
// the rule's is the larger of the surface's shares. The intro as it plays, the game scene at the
// keyboard's smallest, starting and largest zoom and at its scroll ends with keys at every
// travel stage, a full staff and every lamp lit, and the gallery, on a landscape and a
// portrait surface. A picture drawn larger (a new zoom, a larger rectangle) would be
// loaded a level too coarse on a smaller screen, and fails here. And the pictures that the
// web bundle leaves out as never drawn are indeed drawn by neither scene.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/scenes.h"
#include "engine/context.h"
#include "engine/resources/resources.h"
#include "keyboard/keyboard.h"
#include "menu/menu.h"
#include "sheetmusic/sheetmusic.h"
#include "unshown_pictures.h"

using namespace engine;

namespace {

struct Densest {
    double ratio = 1e9;  // the fewest texels per pixel, over the rule's
    int draws = 0;
};

class DrawnSizes {
public:
    DrawnSizes(int w, int h) {
        ctx.screenWidth = w, ctx.screenHeight = h;
        ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        // Read, not decoded: the sizes are all this needs.
        ctx.resources.deferTextureDecoding = true;
        ctx.resources.decodeThreads = 0;
        app::RegisterScenes(ctx);
    }
    void Frame() {
        ctx.RunFrame(FrameInput{});
        ctx.mixer.Mix(audio.data(), 800);
        const double rule = std::max((double)app::kPicturesMadeForWidth / ctx.screenWidth,
                                     (double)app::kPicturesMadeForHeight / ctx.screenHeight);
        for (const DrawCommand& c : ctx.drawList.commands) {
            if (c.type != CommandType::GuiTexture || !c.texture || c.texture->path.empty() || c.color.a == 0) continue;
            const double across = std::fabs(c.texCoords.width) * c.texture->width / std::fabs(c.rect.width);
            const double down = std::fabs(c.texCoords.height) * c.texture->height / std::fabs(c.rect.height);
            Densest& l = densest[c.texture->path];
            l.ratio = std::min(l.ratio, std::max(across, down) / rule);
            ++l.draws;
        }
    }
    template <class T>
    T& Component(const char* object) {
        return *ctx.ActiveScene()->Find(object)->GetComponent<T>();
    }

    Context ctx;
    ScopedContext scope{ctx};
    std::vector<float> audio = std::vector<float>(800 * 2);
    std::map<std::string, Densest> densest;
};

TEST(PictureSizes, NoPictureIsDrawnDenserThanTheLevelRuleAllows) {
    if (!std::filesystem::exists(std::filesystem::path(TONVALE_BUILD_ASSET_DIR) / "Image/Keyboard/Key0.png"))
        GTEST_SKIP() << "no generated assets";
    for (auto [w, h] : {std::pair{1600, 1000}, std::pair{1000, 1600}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        DrawnSizes d(w, h);
        d.ctx.StartSceneNow(app::kIntroScene);
        for (int i = 0; i < 900 && !d.ctx.ActiveScene()->Find("Keyboard"); ++i) d.Frame();

        d.ctx.StartSceneNow(app::kGameScene);
        d.Frame();
        auto& menu = d.Component<Tonvale::MENU>("Menu");
        menu.RecordButtonFlag = menu.PlayButtonFlag = true;
        auto& sheet = d.Component<Tonvale::SHEETMUSIC>("SheetMusic");
        for (int i = 0; i < 35; ++i) sheet.PlayNoteWhite(i);
        for (int i = 0; i < 25; ++i) sheet.PlayNoteBlack(i);
        auto& keys = d.Component<Tonvale::KEYBOARD>("Keyboard");
        for (float zoom : {keys.KeyZoomXMin, 1.25f, keys.KeyZoomXMax})
            for (int position : {0, -530, -3000})
                for (int stage = 0; stage < 7; ++stage) {
                    keys.KeyZoomX = zoom;
                    keys.KeyPositionX = position;
                    // Released keys rise a unit a pass, and the repaint is a frame's second.
                    for (size_t i = 0; i < keys.WhiteKeyPosition.size(); ++i)
                        keys.WhiteKeyPosition[i] = (float)((i + stage) % 7 + 2);
                    for (size_t i = 0; i < keys.BlackKeyPosition.size(); ++i)
                        keys.BlackKeyPosition[i] = (float)((i + stage) % 7 + 2);
                    d.Frame();
                }
        keys.Lock();
        d.Frame();
        // The pictures the web bundle ships as a single texel, as never drawn: not by the
        // intro nor by the game scene.
        for (const auto& [path, l] : d.densest)
            for (const char* unshown : tools::kUnshownPictures)
                EXPECT_NE(path.rfind(unshown, 0), 0u) << path << " is drawn";

        d.ctx.StartSceneNow(app::kGalleryScene);
        d.Frame();

        for (const char* path : {"Intro/Texture/LogoTexture", "Intro/Texture/ArrowTexture", "Image/Keyboard/Key0",
                                 "Image/Keyboard/Key6", "Image/Menu/Leather", "Image/SheetMusic/Voice"})
            EXPECT_GT(d.densest[path].draws, 0) << path << " was drawn";
        for (const auto& [path, l] : d.densest) EXPECT_GE(l.ratio * kPicturesDrawnLarger, 1.0) << path;
        // The rule is tight where it matters: the keys at the largest zoom, the leather.
        EXPECT_LT(d.densest["Image/Keyboard/Key0"].ratio, 1.001);
        EXPECT_LT(d.densest["Image/Menu/Leather"].ratio, 1.001);
    }
}

}  // namespace
