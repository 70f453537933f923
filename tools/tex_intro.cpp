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
    {
        cairo_surface_t* sh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cv.Width(), cv.Height());
        cairo_t* c = cairo_create(sh);
        cairo_translate(c, 0, s * 0.025);
        cairo_set_source_rgba(c, 0, 0, 0, 0.45);
        ArrowPaint(c, s, 0);
        cairo_destroy(c);
        Blur(sh, static_cast<int>(s * 0.025));
        cairo_set_source_surface(cr, sh, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(sh);
    }
    // Dark rim, then the red body with a glossy upper half.
    cairo_set_source_rgb(cr, 0.42, 0.02, 0.03);
    ArrowPaint(cr, s, s * 0.025);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, s * 0.2, 0, s * 0.8);
    cairo_pattern_add_color_stop_rgb(g, 0.0, 1.0, 0.42, 0.40);
    cairo_pattern_add_color_stop_rgb(g, 0.48, 0.90, 0.10, 0.10);
    cairo_pattern_add_color_stop_rgb(g, 0.52, 0.78, 0.04, 0.06);
    cairo_pattern_add_color_stop_rgb(g, 1.0, 0.62, 0.02, 0.04);
    cairo_set_source(cr, g);
    ArrowPaint(cr, s, 0);
    cairo_pattern_destroy(g);
}

void ArrowHighlight(Canvas& cv) {
    const double s = cv.Width();
    cairo_t* cr = cv.Cr();
    // A warm halo round the arrow and a bright core inside it.
    cairo_surface_t* halo = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cv.Width(), cv.Height());
    cairo_t* c = cairo_create(halo);
    cairo_set_source_rgba(c, 1.0, 0.55, 0.35, 0.9);
    ArrowPaint(c, s, s * 0.05);
    cairo_destroy(c);
    Blur(halo, static_cast<int>(s * 0.04));
    cairo_set_source_surface(cr, halo, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(halo);
    cairo_pattern_t* g = cairo_pattern_create_radial(s * 0.45, s * 0.42, 0, s * 0.5, s * 0.5, s * 0.45);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 0.95, 0.95);
    cairo_pattern_add_color_stop_rgba(g, 0.6, 1, 0.75, 0.65, 0.65);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 0.5, 0.4, 0.3);
    cairo_set_source(cr, g);
    ArrowPaint(cr, s, 0);
    cairo_pattern_destroy(g);
}

void IntroLogo(Canvas& cv) {
    const double w = cv.Width(), h = cv.Height();
    cairo_t* cr = cv.Cr();
    const double e = h * 0.5;
    auto word = [&](cairo_t* c) { TextPath(c, "Tonvale", kSans, true, h * 0.41, w * 0.6, h * 0.42, 1.0, -h * 0.005); };
    // White halo so that the word reads over the red disc as well as over the white.
    {
        cairo_surface_t* halo = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cv.Width(), cv.Height());
        cairo_t* c = cairo_create(halo);
        word(c);
        RoundedRect(c, w * 0.035, h * 0.42 - e / 2, e, e, e * 0.2);
        cairo_set_source_rgba(c, 1, 1, 1, 1);
        cairo_set_line_width(c, h * 0.05);
        cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(c);
        cairo_fill(c);
        cairo_destroy(c);
        Blur(halo, static_cast<int>(h * 0.03));
        cairo_set_source_surface(cr, halo, 0, 0);
        cairo_paint_with_alpha(cr, 0.9);
        cairo_surface_destroy(halo);
    }
    DropShadow(cv, word, 0, h * 0.015, static_cast<int>(h * 0.015), 0.35);
    word(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, h * 0.2, 0, h * 0.65);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.28, 0.28, 0.31);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.08, 0.08, 0.09);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    Emblem(cr, w * 0.035, h * 0.42 - e / 2, e);
    TextPath(cr, "T O U C H   P I A N O", kSans, true, h * 0.08, w * 0.6, h * 0.8);
    cairo_set_source_rgb(cr, 0.78, 0.06, 0.08);
    cairo_fill(cr);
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
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_fill(cr);
                break;
            case DigitStyle::Black:
                glyph(cr);
                cairo_set_source_rgb(cr, 0.04, 0.04, 0.05);
                cairo_fill(cr);
                break;
            case DigitStyle::Red: {
                glyph(cr);
                cairo_pattern_t* g = cairo_pattern_create_linear(0, h * 0.1, 0, h * 0.9);
                cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.25, 0.22);
                cairo_pattern_add_color_stop_rgb(g, 1, 0.70, 0.02, 0.04);
                cairo_set_source(cr, g);
                cairo_fill(cr);
                cairo_pattern_destroy(g);
                break;
            }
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
