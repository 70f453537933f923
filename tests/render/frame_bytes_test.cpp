// The renderer's shortcuts give the bytes of the plain way, on the real game scene.
// Drawing only what changed: over a scripted session of taps on white and black keys,
// chords, the lock with drags that scroll and zoom, record and play, a staff that fills
// and scrolls, and a resize, every frame of a renderer that redraws only the changed
// rectangles is byte for byte the frame of one that repaints everything, and so is the
// frame it copies to a screen that does not keep its pixels; a tap's frames redraw a small
// part of the screen, and a frame at rest nothing. Opaque pictures drawn without
// blending: a busy frame comes out as with every picture blended.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "app/scenes.h"
#include "engine/context.h"
#include "engine/render/gl_renderer.h"
#include "sheetmusic/sheetmusic.h"
#include "support/gpu_suite.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The first size has a fraction of a pixel on most edges; the session ends at a second.
constexpr int kW = 960, kH = 600, kW2 = 1280, kH2 = 800;
constexpr int kResizeAt = 330;

// Pointer events by frame, in the game's 1600 x 1000 virtual units.
struct Session {
    struct Event {
        PointerEvent::Kind kind;
        float x, y;
        int id;
    };
    std::map<int, std::vector<Event>> at;
    int end = 0;

    void Tap(int frame, float x, float y, int length = 8, int id = 0) {
        at[frame].push_back({PointerEvent::Down, x, y, id});
        at[frame + length].push_back({PointerEvent::Up, x, y, id});
        end = std::max(end, frame + length);
    }
    void Drag(int frame, float x0, float y0, float x1, float y1, int frames) {
        at[frame].push_back({PointerEvent::Down, x0, y0, 0});
        for (int i = 1; i <= frames; ++i)
            at[frame + i].push_back({PointerEvent::Move, x0 + (x1 - x0) * i / frames, y0 + (y1 - y0) * i / frames, 0});
        at[frame + frames + 1].push_back({PointerEvent::Up, x1, y1, 0});
        end = std::max(end, frame + frames + 1);
    }
};

float WhiteKeyX(int n) { return 220 + (n - 7) * 107.142857f + 53.5f; }
constexpr float kWhiteY = 900, kBlackY = 650;
constexpr float kLockX = 90, kLockY = 480;

Session Script() {
    Session s;
    s.Tap(2, WhiteKeyX(7), kWhiteY);
    s.Tap(14, 313, kBlackY);                // C sharp
    s.Tap(26, WhiteKeyX(9), kWhiteY, 30);   // held while the next two come
    s.Tap(30, WhiteKeyX(10), kWhiteY, 4);
    s.Tap(33, 1500, 97, 3);                 // record on
    s.Tap(40, 1365, 255, 3);                // play on
    // Chords: three and four fingers at once.
    for (int id = 1; int key : {7, 9, 11}) s.Tap(60, WhiteKeyX(key), kWhiteY, 30, id++);
    for (int id = 1; int key : {8, 11, 13, 14}) s.Tap(100, WhiteKeyX(key), kWhiteY, 20, id++);
    // Enough notes for the staff to be full and drop its oldest.
    for (int i = 0; i < 24; ++i) s.Tap(130 + 4 * i, i % 3 ? WhiteKeyX(7 + i % 12) : 313 + 130 * (i % 4), i % 3 ? kWhiteY : kBlackY, 2);
    s.Tap(240, kLockX, kLockY, 3);           // lock
    s.Drag(250, 900, 700, 600, 700, 16);     // scroll
    s.Drag(275, 800, 650, 800, 800, 16);     // zoom
    s.Tap(300, kLockX, kLockY, 3);           // unlock
    s.Tap(310, 1500, 97, 3);                 // record off
    s.Tap(316, WhiteKeyX(12), kWhiteY, 6);   // a key on the zoomed keyboard
    s.Tap(kResizeAt + 4, WhiteKeyX(9), kWhiteY, 6);
    s.Tap(kResizeAt + 12, 500, kBlackY, 6);
    s.end += 30;  // the last key's return, then rest
    return s;
}

class FrameBytes : public testing_support::GpuSuite<kW2, kH2> {
protected:
    void SetUp() override {
        if (!fs::is_directory(TONVALE_BUILD_ASSET_DIR)) GTEST_SKIP() << "no generated assets";
        GpuSuite::SetUp();
    }

    // The game scene started on the build's assets for a screen of w x h.
    static void StartGameScene(Context& ctx, int w, int h) {
        ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
        app::RegisterScenes(ctx);
        ctx.screenWidth = w, ctx.screenHeight = h;
        ctx.StartSceneNow(app::kGameScene);
    }
};

// What a frame looks like on a screen that does not keep its pixels: read from it.
std::vector<uint8_t> ReadFramebuffer(unsigned framebuffer, int w, int h) {
    std::vector<uint8_t> out((size_t)w * h * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    // Top row first, as ReadScreen gives it.
    std::vector<uint8_t> flipped(out.size());
    const size_t row = (size_t)w * 4;
    for (int y = 0; y < h; ++y) std::memcpy(&flipped[(size_t)y * row], &out[(size_t)(h - 1 - y) * row], row);
    return flipped;
}

// The first pixel where two frames differ, as "x, y", or "" when they are the same.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w) {
    if (a.size() != b.size()) return "sizes";
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return std::to_string(i / 4 % w) + ", " + std::to_string(i / 4 / w);
    return "";
}

TEST_F(FrameBytes, APartialRedrawEqualsAFullRepaintInEveryFrameOfAScriptedSession) {
    // On the same context: one that repaints every frame whole (as for a screenshot), and
    // one drawing for a window, whose screen (framebuffer 0, the context's own surface)
    // keeps nothing of its own.
    GlRenderer full, window;
    std::string error;
    ASSERT_TRUE(full.Init(gpu_.Gles(), &error)) << error;
    ASSERT_TRUE(window.Init(gpu_.Gles(), &error)) << error;
    // Each uploads the store's pictures itself.
    for (GlRenderer* r : {renderer_, &full, &window}) r->SetDropPixels(false);

    Context ctx;
    StartGameScene(ctx, kW, kH);
    const Session session = Script();

    size_t prepared = 0;
    int partialFrames = 0, skipped = 0;
    std::vector<uint8_t> a, b, c;
    std::vector<PointerEvent> events;
    std::vector<float> audio(800 * 2);
    for (int f = 0; f <= session.end; ++f) {
        if (f == kResizeAt) ctx.screenWidth = kW2, ctx.screenHeight = kH2;
        const int w = ctx.screenWidth, h = ctx.screenHeight;
        events.clear();
        if (auto it = session.at.find(f); it != session.at.end())
            for (const Session::Event& e : it->second) events.push_back({e.kind, e.x * w / 1600, e.y * h / 1000, e.id});
        ctx.RunFrame(events);
        ctx.mixer.Mix(audio.data(), 800);
        renderer_->UseOffscreenScreen(w, h);
        full.UseOffscreenScreen(w, h);
        window.SetScreenTarget(0, w, h);
        if (ctx.resources.TextureCount() != prepared) {
            for (GlRenderer* r : {renderer_, &full, &window}) r->PrepareTextures(ctx.resources.LoadedTextures());
            prepared = ctx.resources.TextureCount();
        }
        const bool drew = renderer_->Render(ctx.drawList);
        const bool windowDrew = window.Render(ctx.drawList);
        ASSERT_TRUE(full.Render(ctx.drawList, true));
        ASSERT_EQ(drew, windowDrew) << "frame " << f;
        skipped += !drew;
        partialFrames += renderer_->Stats().partial;
        renderer_->ReadScreen(a);
        full.ReadScreen(b);
        window.ReadScreen(c);
        ASSERT_EQ(FirstDifference(a, b, w), "") << "frame " << f << ", drawn in " << renderer_->Stats().rects
                                                << " rectangles";
        ASSERT_EQ(FirstDifference(c, b, w), "") << "frame " << f << ", for a window";
        if (windowDrew) {
            ASSERT_EQ(FirstDifference(ReadFramebuffer(0, w, h), b, w), "") << "frame " << f << ", on screen";
        }
    }
    window.SetScreenTarget(0, 1, 1);
    // Not vacuous: most frames changed in part, frames at rest were not drawn, and the
    // staff filled and moved on.
    std::printf("%d frames: %d drawn in part, %d not drawn\n", session.end + 1, partialFrames, skipped);
    EXPECT_GT(partialFrames, 100);
    EXPECT_GT(skipped, 20);
    const auto* sheet = ctx.ActiveScene()->Find("SheetMusic")->GetComponent<Tonvale::SHEETMUSIC>();
    EXPECT_GT((int)sheet->SheetList.size(), Tonvale::SHEETMUSIC::kVisibleNotes);
}

// The frames of one tap at 1600 x 1000 (the press, the key's travel, the release and its
// return) each redraw a small share of the screen, and the frame at rest after them none.
TEST_F(FrameBytes, ATapRedrawsLittleOfTheScreen) {
    Context ctx;
    StartGameScene(ctx, 1280, 800);
    renderer_->UseOffscreenScreen(1280, 800);
    ctx.RunFrame(std::vector<PointerEvent>{});
    renderer_->PrepareTextures(ctx.resources.LoadedTextures());
    ASSERT_TRUE(renderer_->Render(ctx.drawList));
    EXPECT_FALSE(renderer_->Stats().partial) << "new pictures: drawn whole";
    ctx.RunFrame(std::vector<PointerEvent>{});
    ASSERT_FALSE(renderer_->Render(ctx.drawList));
    const float x = WhiteKeyX(9) * 0.8f, y = kWhiteY * 0.8f;
    long worst = 0;
    int drawn = 0;
    for (int f = 0; f < 40; ++f) {
        std::vector<PointerEvent> events;
        if (f == 0) events.push_back({PointerEvent::Down, x, y, 0});
        if (f == 8) events.push_back({PointerEvent::Up, x, y, 0});
        ctx.RunFrame(events);
        if (!renderer_->Render(ctx.drawList)) continue;
        ++drawn;
        EXPECT_TRUE(renderer_->Stats().partial) << "frame " << f;
        worst = std::max(worst, renderer_->Stats().pixels);
    }
    EXPECT_GE(drawn, 3) << "the press, the release and the key's return";
    // The key (107 x 440 units), its label and the note on the staff: under a tenth.
    EXPECT_LT(worst, 1280L * 800 / 10);
    EXPECT_GT(worst, 0);
    ctx.RunFrame(std::vector<PointerEvent>{});
    EXPECT_FALSE(renderer_->Render(ctx.drawList)) << "at rest again";
}

// A key held down, 22 notes on the staff (ledger lines and sharps among them) and the
// record lamp on, at 1600 x 1000: the same bytes with and without blending for opaque
// pictures, and the leather and the keys are among those drawn without.
TEST_F(FrameBytes, OpaqueDrawsWithoutBlendingGiveTheSameBytes) {
    Context ctx;
    StartGameScene(ctx, 1600, 1000);
    ctx.RunFrame(std::vector<PointerEvent>{});
    auto* sheet = ctx.ActiveScene()->Find("SheetMusic")->GetComponent<Tonvale::SHEETMUSIC>();
    for (int i = 0; i < 22; ++i) i % 3 ? sheet->PlayNoteWhite(i) : sheet->PlayNoteBlack(i);
    ctx.RunFrame({{PointerEvent::Down, 1500, 97, 1}});
    ctx.RunFrame({{PointerEvent::Up, 1500, 97, 1}, {PointerEvent::Down, 300, 850, 0}});
    for (int i = 0; i < 5; ++i) ctx.RunFrame(std::vector<PointerEvent>{});
    renderer_->UseOffscreenScreen(1600, 1000);
    renderer_->PrepareTextures(ctx.resources.LoadedTextures());
    std::vector<uint8_t> opaque, blended;
    ASSERT_TRUE(renderer_->Render(ctx.drawList, true));
    const int calls = renderer_->DrawCalls();
    renderer_->ReadScreen(opaque);
    renderer_->SetOpaqueDraws(false);
    ASSERT_TRUE(renderer_->Render(ctx.drawList, true));
    const int blendedCalls = renderer_->DrawCalls();
    renderer_->ReadScreen(blended);
    renderer_->SetOpaqueDraws(true);
    EXPECT_EQ(FirstDifference(opaque, blended, 1600), "");
    // Runs of opaque pictures (the leather, the staff's lines, the keys) are draw calls of
    // their own: without blending some were drawn, and not quad by quad.
    EXPECT_GT(calls, blendedCalls);
    EXPECT_LT(calls, blendedCalls + 12);
}

}  // namespace
