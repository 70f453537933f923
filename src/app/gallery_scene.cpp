// The Gallery scene: every shape of the shape renderer and every number form and the
// masked texture of the intro toolkit, drawn together in one still frame, so that a
// person can check soft edges, fills under their outlines and round corners in one
// screenshot. Nothing moves: every frame draws the same picture.
#include <climits>
#include <cmath>

#include "app/scenes.h"
#include "gfx/gfx.h"
#include "ui/ui.h"

namespace app {

namespace {

using engine::Color;
using engine::Mat4;
using engine::Rect;
using engine::Vec3;
using Ostra::GFX;
using Zuvor::UI;

const Color kInk{0.12f, 0.12f, 0.16f, 1};
const Color kRed{0.85f, 0.1f, 0.12f, 1};
const Color kBlue{0.15f, 0.35f, 0.8f, 1};
const Color kGreen{0.1f, 0.6f, 0.35f, 1};
const Color kGold{0.9f, 0.65f, 0.1f, 1};

// A turn about the z axis by `angle` radians, clockwise on screen like the shape
// renderer's angles.
Mat4 Turn(float angle) {
    Mat4 m;
    m.at(0, 0) = std::cos(angle);
    m.at(0, 1) = std::sin(angle);
    m.at(1, 0) = -std::sin(angle);
    m.at(1, 1) = std::cos(angle);
    return m;
}

// A picture for the masked draw: diagonal colour bands.
engine::TextureHandle MakeStripes() {
    const int n = 128;
    engine::TextureHandle t = engine::Resources::CreateTexture(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint8_t* p = &t->rgba[((size_t)y * n + x) * 4];
            const int band = ((x + y) / 16) % 3;
            p[0] = band == 0 ? 230 : 40;
            p[1] = band == 1 ? 180 : (uint8_t)(60 + y);
            p[2] = band == 2 ? 220 : 50;
            p[3] = 255;
        }
    return t;
}

// The mask: a five-pointed star, white on transparent, with a soft rim.
engine::TextureHandle MakeStar() {
    const int n = 128;
    engine::TextureHandle t = engine::Resources::CreateTexture(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            const float r = std::hypot(dx, dy), a = std::atan2(dx, dy);
            const float edge = 0.55f + 0.35f * std::cos(5 * a);
            const float coverage = std::fmin(std::fmax((edge - r) * 20, 0.0f), 1.0f);
            uint8_t* p = &t->rgba[((size_t)y * n + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = (uint8_t)std::lround(coverage * 255);
        }
    return t;
}

class Gallery : public engine::Component {
public:
    void Start() override {
        stripes_ = MakeStripes();
        star_ = MakeStar();
    }

    void GuiPass() override {
        if (Ctx().gui.CurrentEvent().type != engine::GuiEventKind::Paint) return;
        GFX::ClearScreen({0.96f, 0.95f, 0.92f, 1});
        DrawLinesAndCircles();
        DrawSlicesAndRotators();
        DrawRectangles();
        DrawNumbersAndMask();
    }

private:
    static void DrawLinesAndCircles() {
        // Lines with blur 0 (hard), 1 and 2 (softer), top to bottom.
        for (int blur = 0; blur < 3; ++blur) {
            const float y = 0.8f - 0.17f * (float)blur;
            GFX::DrawLine({-1.52f, y - 0.06f, 0}, {-1.08f, y + 0.06f, 0}, kInk, (float)blur);
        }
        GFX::DrawCircle({-0.75f, 0.62f, 0}, kInk, 0.2f);
        GFX::DrawCircleBar({-0.2f, 0.62f, 0}, kBlue, 0.12f, 0.22f);
        GFX::DrawCircleFill({0.35f, 0.62f, 0}, kRed, 0.2f);
    }

    static void DrawSlicesAndRotators() {
        // A slice outline, then a pie-piece fill with the outline of the same slice.
        GFX::DrawCircleSlice({0.88f, 0.62f, 0}, kInk, 0.05f, 0.3f, 0.08f, 0.24f);
        GFX::DrawCircleSliceFill({1.3f, 0.56f, 0}, kGold, 0.6f, 0.95f, 0.0f, 0.24f);
        GFX::DrawCircleSlice({1.3f, 0.56f, 0}, kInk, 0.6f, 0.95f, 0.0f, 0.24f);

        // Rotators: a plain ring of dashes and, inside it, a turned one.
        GFX::DrawRotator({-1.3f, 0.0f, 0}, kInk, 0.17f, 0.24f);
        GFX::DrawRotator({-1.3f, 0.0f, 0}, kRed, 0.08f, 0.13f, Turn(0.02f));

        // A dial of four slice fills, each turned a little further about its centre by
        // its matrix; the last one leaves its matrix on the shared fill material.
        for (int i = 0; i < 4; ++i) {
            const Color c = i % 2 == 0 ? kBlue : kGreen;
            GFX::DrawCircleSliceFill({-0.72f, 0.0f, 0}, c, 0.0f, 0.2f, 0.1f, 0.24f, Turn(0.25f * 6.2831855f * (float)i));
        }
    }

    static void DrawRectangles() {
        // Outline, fill under its own outline, rounded outline, rounded fill alone (hard
        // edge) and rounded fill with the rounded outline over it (soft edge). They follow
        // the turned slice fills above: none of them may come out turned.
        GFX::DrawRectangle({-0.38f, -0.2f, 0.36f, 0.4f}, kInk);
        GFX::DrawRectangleFill({0.08f, -0.2f, 0.36f, 0.4f}, kRed);
        GFX::DrawRectangleArc({0.54f, -0.2f, 0.36f, 0.4f}, kInk, 0.08f);
        GFX::DrawRectangleArcFill({1.0f, -0.2f, 0.25f, 0.4f}, kGreen, 0.08f);
        const Rect soft{1.3f, -0.2f, 0.25f, 0.4f};
        GFX::DrawRectangleArcFill(soft, kBlue, 0.08f);
        GFX::DrawRectangleArc(soft, kBlue, 0.08f);

        // The panel behind the white digits.
        const Rect panel{-1.55f, -0.95f, 1.5f, 0.5f};
        GFX::DrawRectangleArcFill(panel, kInk, 0.05f);
        GFX::DrawRectangleArc(panel, kInk, 0.05f);
    }

    void DrawNumbersAndMask() const {
        // In intro units (1400 x 1000, y down). Each form leaves cell 0 of its area empty
        // except the padded one, which starts there.
        engine::Context& ctx = Ctx();
        ctx.gui.color = {1, 1, 1, 1};
        UI::DrawBigNumber(2026, {10, 745, 44, 80});
        UI::DrawNumber(305, {10, 850, 28, 50});
        UI::DrawNumber(7, 3, {170, 850, 28, 50});
        UI::DrawNumber(-42, {270, 850, 28, 50});  // a blank sign cell before the digits
        UI::DrawNumberRed(INT_MIN, {280, 745, 28, 50});
        ctx.gui.color = {1, 1, 1, 0.5f};
        UI::DrawNumber(99, {430, 850, 28, 50});  // half transparent: the tint applies
        ctx.gui.color = {1, 1, 1, 1};
        UI::DrawNumberBlack(1234567890, {690, 740, 26, 46});

        // The stripes through the star, and through themselves (the mask's brightness).
        UI::DrawTextureWithMask({1080, 700, 260, 260}, stripes_, star_);
        UI::DrawTextureWithMask({760, 820, 150, 150}, stripes_, stripes_);
    }

    engine::TextureHandle stripes_, star_;
};

}  // namespace

void DefineGalleryScene(engine::Scene& scene) { scene.CreateObject("Gallery")->AddComponent<Gallery>(); }

}  // namespace app
