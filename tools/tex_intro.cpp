// Intro textures (the logo of the white splash, the start arrow and its highlight) and
// the four digit strips of the intro toolkit.
#include <cmath>
#include <string>

#include "canvas.h"
#include "emblem.h"
#include "textures.h"

namespace tools {

namespace {

// The arrow's 160 x 160 of the intro's 1400 x 1000 units are 293 x 256 pixels of a 2560 x
// 1600 screen.
constexpr int kArrowW = 304, kArrowH = 256;

// Rounded arrow pointing right, filling the square of side s.
void ArrowShape(cairo_t* cr, double s) {
    cairo_move_to(cr, s * 0.12, s * 0.40);
    cairo_line_to(cr, s * 0.50, s * 0.40);
    cairo_line_to(cr, s * 0.50, s * 0.20);
    cairo_line_to(cr, s * 0.86, s * 0.50);
    cairo_line_to(cr, s * 0.50, s * 0.80);
    cairo_line_to(cr, s * 0.50, s * 0.60);
    cairo_line_to(cr, s * 0.12, s * 0.60);
    cairo_close_path(cr);
}

// The arrow with its corners rounded: the outline is stroked thick with round joins in the
// same paint as the fill.
void ArrowPaint(cairo_t* cr, double s, double grow) {
    ArrowShape(cr, s);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, s * 0.06 + grow);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
}

void Arrow(Canvas& cv) {
    const double s = cv.Width();
    cairo_t* cr = cv.Cr();
    PaintBlurred(
        cv,
        [&](cairo_t* c) {
            cairo_translate(c, 0, s * 0.025);
            SetColour(c, {0, 0, 0, 0.45});
            ArrowPaint(c, s, 0);
        },
        static_cast<int>(s * 0.025));
    // Dark rim, then the red body with a glossy upper half.
    SetColour(cr, {0.42, 0.02, 0.03});
    ArrowPaint(cr, s, s * 0.025);
    SetGradient(cr, cairo_pattern_create_linear(0, s * 0.2, 0, s * 0.8),
                {{0.0, {1.0, 0.42, 0.40}}, {0.48, {0.90, 0.10, 0.10}},
                 {0.52, {0.78, 0.04, 0.06}}, {1.0, {0.62, 0.02, 0.04}}});
    ArrowPaint(cr, s, 0);
}

void ArrowHighlight(Canvas& cv) {
    const double s = cv.Width();
    cairo_t* cr = cv.Cr();
    // A warm halo round the arrow and a bright core inside it.
    PaintBlurred(
        cv,
        [&](cairo_t* c) {
            SetColour(c, {1.0, 0.55, 0.35, 0.9});
            ArrowPaint(c, s, s * 0.05);
        },
        static_cast<int>(s * 0.04));
    SetGradient(cr, cairo_pattern_create_radial(s * 0.45, s * 0.42, 0, s * 0.5, s * 0.5, s * 0.45),
                {{0, {1, 1, 0.95, 0.95}}, {0.6, {1, 0.75, 0.65, 0.65}}, {1, {1, 0.5, 0.4, 0.3}}});
    ArrowPaint(cr, s, 0);
}

void IntroLogo(Canvas& cv) {
    const double w = cv.Width(), h = cv.Height();
    cairo_t* cr = cv.Cr();
    const double e = h * 0.5;
    auto word = [&](cairo_t* c) { TextPath(c, "Tonvale", kSans, true, h * 0.41, w * 0.6, h * 0.42, 1.0, -h * 0.005); };
    // White halo so that the word reads over the red disc as well as over the white.
    PaintBlurred(
        cv,
        [&](cairo_t* c) {
            word(c);
            RoundedRect(c, w * 0.035, h * 0.42 - e / 2, e, e, e * 0.2);
            SetColour(c, {1, 1, 1, 1});
            cairo_set_line_width(c, h * 0.05);
            cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke_preserve(c);
            cairo_fill(c);
        },
        static_cast<int>(h * 0.03), 0.9);
    DropShadow(cv, word, 0, h * 0.015, static_cast<int>(h * 0.015), 0.35);
    word(cr);
    SetGradient(cr, cairo_pattern_create_linear(0, h * 0.2, 0, h * 0.65),
                {{0, {0.28, 0.28, 0.31}}, {1, {0.08, 0.08, 0.09}}});
    cairo_fill(cr);
    Emblem(cr, w * 0.035, h * 0.42 - e / 2, e);
    TextPath(cr, "T O U C H   P I A N O", kSans, true, h * 0.08, w * 0.6, h * 0.8);
    Fill(cr, {0.78, 0.06, 0.08});
}

enum class DigitStyle { Big, White, Black, Red };

void DigitStrip(Canvas& cv, DigitStyle style) {
    const double w = cv.Width(), h = cv.Height(), cell = w / 10;
    cairo_t* cr = cv.Cr();
    for (int d = 0; d < 10; ++d) {
        const std::string text = std::to_string(d);
        const double cx = cell * (d + 0.5);
        auto glyph = [&](cairo_t* c) { TextPath(c, text, kSans, true, h * 0.84, cx, h * 0.5); };
        switch (style) {
            case DigitStyle::Big:
            case DigitStyle::White:
                DropShadow(cv, glyph, 0, h * 0.03, static_cast<int>(h * 0.04), 0.8);
                glyph(cr);
                Fill(cr, {1, 1, 1});
                break;
            case DigitStyle::Black:
                glyph(cr);
                Fill(cr, {0.04, 0.04, 0.05});
                break;
            case DigitStyle::Red:
                glyph(cr);
                SetGradient(cr, cairo_pattern_create_linear(0, h * 0.1, 0, h * 0.9),
                            {{0, {1.0, 0.25, 0.22}}, {1, {0.70, 0.02, 0.04}}});
                cairo_fill(cr);
                break;
        }
    }
}

}  // namespace

void MakeIntroTextures(const std::string& root) {
    {
        Canvas cv(512, 512);
        Arrow(cv);
        cv.Save(root, "Intro/Texture/ArrowTexture", kArrowW, kArrowH);
    }
    {
        Canvas cv(512, 512);
        ArrowHighlight(cv);
        cv.Save(root, "Intro/Texture/ArrowPointTexture", kArrowW, kArrowH);
    }
    {
        Canvas cv(1600, 600);
        IntroLogo(cv);
        cv.Save(root, "Intro/Texture/LogoTexture", 1024, 336);  // 640 x 210 of 1400 x 1000 units
    }
}

void MakeDigitTextures(const std::string& root) {
    const struct {
        const char* path;
        int w, h;
        DigitStyle style;
    } strips[] = {
        {"UI/Texture/BigNumbersTexture", 1280, 200, DigitStyle::Big},
        {"UI/Texture/NumbersTexture", 640, 100, DigitStyle::White},
        {"UI/Texture/NumbersTextureBlack", 640, 100, DigitStyle::Black},
        {"UI/Texture/NumbersTextureRed", 640, 100, DigitStyle::Red},
    };
    for (const auto& s : strips) {
        Canvas cv(s.w, s.h);
        DigitStrip(cv, s.style);
        cv.Save(root, s.path);
    }
}

}  // namespace tools
