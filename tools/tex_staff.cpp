// Staff textures: the line, the note sprite, the sharp sign, the two clefs and a page of
// sheet music. The sprites are white so that the GUI tint gives them their colour, with a
// soft dark shadow that keeps them readable on the leather.
#include <algorithm>
#include <cmath>

#include "canvas.h"
#include "textures.h"

namespace tools {

namespace {

// Fills `shape` in white over a soft shadow.
void WhiteSprite(Canvas& cv, const std::function<void(cairo_t*)>& shape, double shadow) {
    DropShadow(cv, shape, 0, shadow * 0.6, static_cast<int>(shadow), 0.75);
    cairo_t* cr = cv.Cr();
    shape(cr);
    Fill(cr, {1, 1, 1});
}

// Note head and stem; the head is centred 59/90 of the way down and 18/45 across.
void NoteShape(cairo_t* cr, double w, double h) {
    const double cx = w * 18.0 / 45.0, cy = h * 59.0 / 90.0;
    const double line = h * 13.0 / 90.0;  // staff line distance in the sprite
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, -0.36);
    cairo_scale(cr, line * 0.70, line * 0.47);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    const double stemX = cx + line * 0.60;
    const double stemW = line * 0.13;
    cairo_rectangle(cr, stemX - stemW, cy - line * 3.6, stemW, line * 3.5);
}

void SharpShape(cairo_t* cr, double s) {
    // Two upright strokes and two thick bars rising to the right.
    const double x1 = s * 0.38, x2 = s * 0.62, w = s * 0.07;
    cairo_rectangle(cr, x1 - w / 2, s * 0.10, w, s * 0.84);
    cairo_rectangle(cr, x2 - w / 2, s * 0.04, w, s * 0.84);
    for (double y : {0.34, 0.68}) {
        const double t = s * 0.11, rise = s * 0.1;
        cairo_move_to(cr, s * 0.16, s * y + rise / 2 + t / 2);
        cairo_line_to(cr, s * 0.84, s * y - rise / 2 + t / 2);
        cairo_line_to(cr, s * 0.84, s * y - rise / 2 - t / 2);
        cairo_line_to(cr, s * 0.16, s * y + rise / 2 - t / 2);
        cairo_close_path(cr);
    }
}

// Draws a stroked clef as a white sprite with shadow (Cairo strokes cannot be turned into
// fill paths, so the shape is drawn into a mask first).
void ClefSprite(Canvas& cv, bool treble) {
    const double k = cv.Width();
    Canvas mask(cv.Width(), cv.Height());
    cairo_t* m = mask.Cr();
    cairo_set_source_rgb(m, 1, 1, 1);
    cairo_set_line_cap(m, CAIRO_LINE_CAP_ROUND);
    if (treble) {
        cairo_save(m);
        cairo_scale(m, k, k);
        cairo_move_to(m, 0.56, 1.30);
        cairo_curve_to(m, 0.40, 1.33, 0.34, 1.16, 0.52, 1.10);
        cairo_curve_to(m, 0.80, 1.04, 0.90, 1.40, 0.62, 1.50);
        cairo_curve_to(m, 0.30, 1.62, 0.08, 1.36, 0.22, 1.08);
        cairo_curve_to(m, 0.34, 0.82, 0.72, 0.62, 0.72, 0.34);
        cairo_curve_to(m, 0.72, 0.14, 0.60, 0.06, 0.52, 0.10);
        cairo_curve_to(m, 0.36, 0.16, 0.34, 0.42, 0.41, 0.66);
        cairo_curve_to(m, 0.50, 1.00, 0.60, 1.50, 0.60, 1.72);
        cairo_curve_to(m, 0.60, 1.90, 0.46, 1.95, 0.36, 1.88);
        cairo_restore(m);
        cairo_set_line_width(m, k * 0.085);
        cairo_stroke(m);
        cairo_arc(m, k * 0.40, k * 1.80, k * 0.085, 0, 2 * M_PI);
        cairo_fill(m);
    } else {
        cairo_save(m);
        cairo_scale(m, k, k);
        cairo_move_to(m, 0.16, 0.74);
        cairo_curve_to(m, 0.16, 0.52, 0.46, 0.46, 0.62, 0.58);
        cairo_curve_to(m, 0.80, 0.72, 0.74, 1.02, 0.16, 1.36);
        cairo_restore(m);
        cairo_set_line_width(m, k * 0.10);
        cairo_stroke(m);
        cairo_arc(m, k * 0.22, k * 0.76, k * 0.11, 0, 2 * M_PI);
        cairo_fill(m);
        cairo_arc(m, k * 0.88, k * 0.62, k * 0.06, 0, 2 * M_PI);
        cairo_fill(m);
        cairo_arc(m, k * 0.88, k * 0.88, k * 0.06, 0, 2 * M_PI);
        cairo_fill(m);
    }
    // Shadow from the mask, then the mask itself in white.
    PaintBlurred(
        cv,
        [&](cairo_t* s) {
            SetColour(s, {0, 0, 0, 0.75});
            cairo_mask_surface(s, mask.Surface(), 0, k * 0.02);
        },
        static_cast<int>(k * 0.03));
    cairo_t* cr = cv.Cr();
    cairo_set_source_surface(cr, mask.Surface(), 0, 0);
    cairo_paint(cr);
}

void SheetPage(Canvas& cv) {
    const double w = cv.Width(), h = cv.Height();
    cv.Shade([&](double x, double y, Rgb& c, double& a) {
        const double n = Fbm(x / 80.0, y / 80.0, 21u, 4);
        const double edge = std::min({x, y, w - x, h - y}) / 40.0;
        c = Scale(Rgb{0.96, 0.92, 0.82}, 0.9 + 0.1 * n - 0.12 * std::exp(-edge));
        a = 1;
    });
    cairo_t* cr = cv.Cr();
    cairo_set_source_rgba(cr, 0.15, 0.12, 0.1, 0.85);
    const double d = h / 22.0;
    for (int staff = 0; staff < 2; ++staff) {
        const double y0 = h * 0.2 + staff * h * 0.45;
        for (int i = 0; i < 5; ++i) {
            cairo_rectangle(cr, w * 0.06, y0 + i * d, w * 0.88, 2);
        }
        cairo_fill(cr);
        cairo_rectangle(cr, w * 0.94 - 3, y0, 3, 4 * d + 2);
        cairo_fill(cr);
        const int steps[] = {4, 3, 2, 5, 6, 4, 2, 1, 3, 5, 7, 6};
        for (int i = 0; i < 12; ++i) {
            const double x = w * (0.2 + i * 0.062), y = y0 + 4 * d - steps[(i + staff * 3) % 12] * d / 2;
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_rotate(cr, -0.35);
            cairo_scale(cr, d * 0.62, d * 0.44);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
            cairo_fill(cr);
            cairo_rectangle(cr, x + d * 0.52, y - d * 3.2, 2.5, d * 3.2);
            cairo_fill(cr);
        }
    }
}

}  // namespace

void MakeStaffTextures(const std::string& root) {
    {
        // Stretched to one pixel, a plain white texel row is all a line needs.
        Canvas cv(64, 4);
        cv.Shade([](double, double, Rgb& c, double& a) { c = {1, 1, 1}; a = 1; });
        cv.Save(root, "Image/SheetMusic/Line");
    }
    {
        Canvas cv(256, 512);
        WhiteSprite(cv, [&](cairo_t* cr) { NoteShape(cr, 256, 512); }, 10);
        cv.Save(root, "Image/SheetMusic/Voice");
    }
    {
        Canvas cv(128, 128);
        WhiteSprite(cv, [&](cairo_t* cr) { SharpShape(cr, 128); }, 5);
        cv.Save(root, "Image/SheetMusic/Cross");
    }
    {
        Canvas cv(256, 512);
        ClefSprite(cv, true);
        cv.Save(root, "Image/SheetMusic/Violin");
    }
    {
        Canvas cv(256, 512);
        ClefSprite(cv, false);
        cv.Save(root, "Image/SheetMusic/Bass");
    }
    {
        Canvas cv(1024, 512);
        SheetPage(cv);
        cv.Save(root, "Image/SheetMusic/SheetMusic");
    }
}

}  // namespace tools
