// Panel textures: the leather, the logo, the two wheels, the lock switch (track and
// knob), the volume button, the name plate, the picture of the grand piano and the record
// and play indicators. Sizes follow the rectangles the panel draws them in, at 2 to 2.5
// texels per virtual unit, so that they stay sharp on a 2560-pixel-wide screen.
#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas.h"
#include "textures.h"

namespace tools {

namespace {

// Cubic ease from 0 at e0 to 1 at e1, level at both ends, so that shading built on it shows no
// hard line where it starts or stops. Values outside the range are clamped. The two limits must
// differ, since their difference is the divisor. With 0 and 0.22, an x of 0.055 gives t = 0.25 and
// a result of about 0.16.
double Smooth(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Measured as atan2 gives it with y pointing down: the cosine is about -0.67 and the sine about
// -0.75, so the direction points left and up. Shading that uses cos(th - kLightAngle) peaks on the
// side facing the light, and 0.5 - 0.5 * cos peaks on the far side, which makes a surface look
// sunken.
const double kLightAngle = -2.3;  // light from the upper left

// ---------------------------------------------------------------- leather

void Leather(Canvas& cv) {
    const double w = cv.Width(), h = cv.Height();
    // The canvas is 2560 wide, so a unit is 1.6 texels. The recess and the stitching are given in
    // units and follow the canvas width, while the grain, thread and dash sizes are plain texels.
    const double unit = w / 1600.0;  // texels per virtual unit
    cv.Shade([&](double x, double y, Rgb& c, double& a) {
        double f1, f2;
        const double grain = 9.0;
        // Slow noise is added to the x coordinate before the cell lookup, so that the pebbles do
        // not line up in a regular pattern.
        Cells(x / grain + 0.3 * Fbm(x / 60, y / 60, 3u, 2), y / grain, 17u, f1, f2);
        const double crease = Smooth(0.0, 0.22, f2 - f1);  // 0 in the folds between pebbles
        const double pebble = 1.0 - f1 * 0.55;
        const double tone = Fbm(x / 500.0, y / 500.0, 8u, 4);
        double k = 0.78 + 0.32 * tone;
        k *= 0.72 + 0.28 * crease;
        k *= 0.92 + 0.16 * pebble;
        k *= 0.97 + 0.06 * Hash(int(x), int(y), 2u);
        // Worn, darker edges and a soft light from the top.
        const double u = x / w, v = y / h;
        // The sixth power keeps the middle flat and drops close to the sides: the factor is 1 at
        // the centre, about 0.94 a tenth of the way in and 0.78 at the very edge.
        k *= 0.78 + 0.22 * (1 - std::pow(std::fabs(2 * u - 1), 6));
        k *= 0.85 + 0.2 * (1 - v);
        // A recessed panel behind the staff, between the wheels.
        const double px = x / unit, py = y / unit;
        // Signed distance in units to the nearest side of the recess, positive inside and negative
        // outside. At px 260, py 200 it is min(10, 1040, 72, 192) = 10, which darkens by about
        // 0.78. Right at the border the factor jumps from 1.10 outside to 0.70 inside, which draws
        // the edge of the recess.
        const double inset = std::min({px - 250, 1300 - px, py - 128, 392 - py});
        if (inset > 0) k *= 0.80 - 0.1 * std::exp(-inset / 6.0);
        else k *= 1.0 + 0.10 * std::exp(inset / 3.0);
        c = Scale(Rgb{0.25, 0.135, 0.075}, k);
        a = 1;
    });
    cairo_t* cr = cv.Cr();
    // Stitching around the panel and around the staff inset.
    auto stitches = [&](double x, double y, double sw, double sh, double r) {
        // The first pass lays a dark thread 2.5 texels lower as a shadow, and the second puts the
        // light thread over it. Swapping them would bury the thread under its shadow.
        for (int pass = 0; pass < 2; ++pass) {
            RoundedRect(cr, x, y + (pass == 0 ? 2.5 : 0), sw, sh, r);
            // Round caps add half the line width of 3.2 at both ends of a dash, so 16 on and 10
            // off show as stitches of about 19 texels with gaps of about 7.
            const double dash[] = {16, 10};
            cairo_set_dash(cr, dash, 2, 0);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            Stroke(cr, pass == 0 ? Rgba{0, 0, 0, 0.6} : Rgba{0.86, 0.74, 0.52, 0.9}, 3.2);
        }
        // The dash pattern stays in the cairo context after a stroke. A count of 0 turns it off,
        // so that later strokes come out solid.
        cairo_set_dash(cr, nullptr, 0, 0);
    };
    stitches(16 * unit, 14 * unit, w - 32 * unit, 480 * unit, 18 * unit);
    // These stitches run 8 units inside the recess of 250 to 1300 by 128 to 392 that the shading
    // above darkens, so the two sets of numbers have to move together.
    stitches(258 * unit, 136 * unit, 1034 * unit, 248 * unit, 10 * unit);
}

// ---------------------------------------------------------------- logo

void Logo(Canvas& cv) {
    const double w = cv.Width(), h = cv.Height();
    cairo_t* cr = cv.Cr();
    // The word is kept as a function that builds its path, because the shadow and the gold letters
    // both need the same outline.
    auto word = [&](cairo_t* c) { TextPath(c, "Tonvale", kSerif, true, h * 0.62, w / 2, h * 0.47, 1.0, w * 0.004); };
    DropShadow(cv, word, 0, h * 0.025, static_cast<int>(h * 0.03), 0.85);
    word(cr);
    // The quick drop between the stops at 0.45 and 0.55 reads as a horizon mirrored in polished
    // metal. A gradual blend would look like flat paint.
    SetGradient(cr, cairo_pattern_create_linear(0, h * 0.2, 0, h * 0.75),
                {{0.0, {1.0, 0.93, 0.68}}, {0.45, {0.86, 0.64, 0.28}},
                 {0.55, {0.72, 0.50, 0.18}}, {1.0, {0.95, 0.78, 0.42}}});
    FillAndStroke(cr, {0.25, 0.14, 0.04, 0.9}, h * 0.008);
    // Fine rules either side of a small caption, in the caption's gold.
    const Rgba caption{0.86, 0.70, 0.40, 0.9};
    // Both rules go into one path and are filled together. They cover 0.12 to 0.34 and 0.66 to
    // 0.88 of the width, mirror images about the centre where the caption stands.
    cairo_rectangle(cr, w * 0.12, h * 0.84, w * 0.22, h * 0.008);
    cairo_rectangle(cr, w * 0.66, h * 0.84, w * 0.22, h * 0.008);
    Fill(cr, caption);
    TextPath(cr, "GRAND PIANO", kSans, false, h * 0.085, w / 2, h * 0.845, 1.0, h * 0.03);
    Fill(cr, caption);
}

// ---------------------------------------------------------------- wheels

// Brushed metal seen under a light from the upper left: bright where the brushing faces it.
double Brushed(double x, double y, double cx, double cy, uint32_t seed) {
    // The doubled angle gives two bright lobes, one towards the light and one opposite, as on
    // turned metal. The noise changes fast with the radius and slowly with the angle, so its
    // streaks run round the centre. Without the streak term the result lies between 0.56 and 1.0.
    const double th = std::atan2(y - cy, x - cx);
    const double r = std::hypot(x - cx, y - cy);
    const double streak = Fbm(r / 1.5, th * 8.0, seed, 3);
    return 0.78 + 0.22 * std::cos(2 * (th - kLightAngle)) + 0.14 * (streak - 0.5);
}

// Knurled outer rim between radii r0 and r1; returns brightness.
double Knurl(double r, double th, double r0, double r1) {
    // The three radii only have to share a unit, and the wheels pass fractions of the outer
    // radius. The whole number 120 makes the ribs meet where atan2 jumps from pi to -pi. The clamp
    // is for the half texel of soft edge beyond r1, where the sine would turn negative. Halfway
    // across the rim, on a rib facing the light, the result is 0.9; on the opposite side it is
    // 0.35.
    const double t = (r - r0) / (r1 - r0);
    const double ribs = 0.5 + 0.5 * std::cos(th * 120);
    const double round = std::sin(M_PI * std::clamp(t, 0.0, 1.0));
    const double lit = 0.5 + 0.5 * std::cos(th - kLightAngle);
    return (0.35 + 0.55 * round * lit) * (0.7 + 0.3 * ribs);
}

void LeftWheel(Canvas& cv) {
    // The height is not read: the centre takes half the width on both axes, so the canvas has to
    // be square.
    const double w = cv.Width();
    const double cx = w / 2, cy = w / 2, R = w * 0.495;
    const double hole = w / 390.0 * 94.0;  // leaves the piano picture's middle in view
    cv.Shade([&](double x, double y, Rgb& c, double& a) {
        const double r = std::hypot(x - cx, y - cy);
        const double th = std::atan2(y - cy, x - cx);
        // Two one-texel ramps multiplied give the ring soft edges outside and inside: a texel
        // exactly on R or on the hole gets 0.5. In the window the alpha is 0, so what lies behind
        // the wheel shows through there.
        a = std::clamp(R - r + 0.5, 0.0, 1.0) * std::clamp(r - hole + 0.5, 0.0, 1.0);
        if (a <= 0) return;
        const double rr = r / R;
        const Rgb steel{0.62, 0.62, 0.66};
        // Zones by fraction of R, from the outside in: knurled rim above 0.9, brushed face down to
        // 0.6, then the bevel down to the window at about 0.49.
        if (rr > 0.9) {
            c = Scale(steel, Knurl(rr, th, 0.9, 1.0));
        } else if (rr > 0.6) {
            // Dark brushed face with a gentle dish towards the rim.
            double k = 0.34 * Brushed(x, y, cx, cy, 4u);
            // Darkens the face by a quarter right at the rim. The effect dies out quickly, with 9
            // percent left at 0.02 of R further in.
            k *= 1.0 - 0.25 * std::exp(-(0.9 - rr) / 0.02);
            c = Scale(Rgb{0.60, 0.58, 0.56}, k);
        } else {
            // Polished bevel falling into the window: lit on the far side from the light.
            const double t = (rr - hole / R) / (0.6 - hole / R);
            const double lit = 0.5 - 0.5 * std::cos(th - kLightAngle);
            double k = 0.35 + 0.75 * lit * (0.4 + 0.6 * std::sin(M_PI * t));
            if (t > 0.85) k *= 0.6;
            c = Scale(steel, k);
        }
    });
    // Engraved scale: 60 ticks, longer every fifth.
    cairo_t* cr = cv.Cr();
    // The ticks stand 6 degrees apart, and i % 5 is 0 for the twelve long, thick ones. A dark copy
    // shifted 1.5 texels right and down goes under the light line, so the marks stand out from the
    // face.
    for (int i = 0; i < 60; ++i) {
        const double th = i * 2 * M_PI / 60;
        const double r0 = R * (i % 5 ? 0.80 : 0.74), r1 = R * 0.86;
        for (int pass = 0; pass < 2; ++pass) {
            const double o = pass == 0 ? 1.5 : 0.0;
            cairo_move_to(cr, cx + r0 * std::cos(th) + o, cy + r0 * std::sin(th) + o);
            cairo_line_to(cr, cx + r1 * std::cos(th) + o, cy + r1 * std::sin(th) + o);
            Stroke(cr, pass == 0 ? Rgba{0, 0, 0, 0.6} : Rgba{0.88, 0.84, 0.74, 0.9}, i % 5 ? 2.5 : 4.5);
        }
    }
    // A faint glass reflection over the window.
    cairo_save(cr);
    // The clip holds the reflection inside the window. cairo_clip also clears the path, so the
    // circle below starts afresh, and cairo_restore is what lifts the clip again, since a clip can
    // otherwise only shrink.
    cairo_arc(cr, cx, cy, hole, 0, 2 * M_PI);
    cairo_clip(cr);
    SetGradient(cr, cairo_pattern_create_linear(cx - hole, cy - hole, cx + hole * 0.2, cy + hole * 0.2),
                {{0, {1, 1, 1, 0.22}}, {0.5, {1, 1, 1, 0.05}}, {1, {1, 1, 1, 0.0}}});
    // A larger circle shifted towards the upper left, so that the reflection stops short of the
    // lower right of the window. The gradient has faded to nothing before it gets to that side.
    cairo_arc(cr, cx - hole * 0.3, cy - hole * 0.3, hole * 1.1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
    // Inner shadow of the bezel on the window.
    cairo_save(cr);
    cairo_arc(cr, cx, cy, hole, 0, 2 * M_PI);
    cairo_clip(cr);
    PaintBlurred(
        cv,
        [&](cairo_t* ring) {
            // The even-odd rule leaves a ring between the two circles, and its blurred inner edge
            // is the shadow. The shift by 4 and 6 makes it heavier at the upper left, the side the
            // light comes from. The clip to the window stays set until the ring is painted, to
            // hold the dark ring off the metal.
            cairo_set_fill_rule(ring, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_arc(ring, cx + 4, cy + 6, hole * 1.4, 0, 2 * M_PI);
            // Without a new sub-path, cairo_arc would join the second circle to the end of the
            // first with a straight line.
            cairo_new_sub_path(ring);
            cairo_arc(ring, cx + 4, cy + 6, hole, 0, 2 * M_PI);
            Fill(ring, {0, 0, 0, 0.7});
        },
        8);
    cairo_restore(cr);
}

// The play triangle, shared by the indicator and the dim mark under it.
void PlayTriangle(cairo_t* cr, double cx, double cy, double w, double h) {
    // Leaves the path for the caller to fill or stroke. The triangle is h high but 0.86 of w wide,
    // because its back edge is at -0.36 and its tip at +0.5 of the width.
    cairo_move_to(cr, cx - w * 0.36, cy - h * 0.5);
    cairo_line_to(cr, cx + w * 0.5, cy);
    cairo_line_to(cr, cx - w * 0.36, cy + h * 0.5);
    cairo_close_path(cr);
}

// Texel positions in the right wheel of the indicators drawn over it (2 texels per unit).
constexpr double kPlayX = (1365 - 1160) * 2.0, kPlayY = (255 - 35) * 2.0;
// The panel positions have the wheel's own corner, 1160 by 35, taken off and are then doubled.
// That puts the play mark at 410, 440 and the lamp at 680, 124. They are about 416 texels apart,
// so the lamp sits across the wheel's edge at radius 388.
constexpr double kRecX = (1500 - 1160) * 2.0, kRecY = (97 - 35) * 2.0;

void RightWheel(Canvas& cv) {
    // The wheel is centred on the play mark and not on the canvas. With a radius of 388 it covers
    // 22 to 798 across and 52 to 828 down, which fits the 800 x 840 canvas closely. Unlike the
    // left wheel, it does not scale with the canvas.
    const double cx = kPlayX, cy = kPlayY, R = 388;
    const double well = 130, lens = 42;
    cv.Shade([&](double x, double y, Rgb& c, double& a) {
        const double r = std::hypot(x - cx, y - cy);
        const double th = std::atan2(y - cy, x - cx);
        const double rr = r / R;
        const Rgb steel{0.62, 0.62, 0.66};
        // Record lamp housing on the rim.
        const double rl = std::hypot(x - kRecX, y - kRecY);
        // The lamp is tested before the wheel and returns, so it replaces the rim where they
        // overlap and also shows where it sticks out past the wheel's edge.
        if (rl < lens + 12) {
            a = std::clamp(lens + 12 - rl + 0.5, 0.0, 1.0);
            if (rl < lens) {
                const double hot = std::exp(-std::pow(std::hypot(x - kRecX + lens * 0.3, y - kRecY + lens * 0.35) / (lens * 0.35), 2));
                c = Rgb{0.22 + 0.3 * hot, 0.03 + 0.2 * hot, 0.03 + 0.2 * hot};
            } else {
                const double lit = 0.5 - 0.5 * std::cos(std::atan2(y - kRecY, x - kRecX) - kLightAngle);
                c = Scale(steel, 0.4 + 0.7 * lit);
            }
            return;
        }
        a = std::clamp(R - r + 0.5, 0.0, 1.0);
        if (a <= 0) return;
        if (rr > 0.9) {
            c = Scale(steel, Knurl(rr, th, 0.9, 1.0));
        } else if (r > well + 14) {
            // Jog face: fine concentric grooves that catch the light in two lobes.
            double k = 0.30 * Brushed(x, y, cx, cy, 6u);
            k *= 0.9 + 0.1 * std::sin(r * 1.7);
            // The negative part has to be cut off before the power: an even power would turn it
            // positive and add two more lobes at right angles to the wanted ones.
            k += 0.10 * std::pow(std::max(0.0, std::cos(2 * (th - kLightAngle))), 8);
            // Finger dimple.
            const double dx = x - (cx - R * 0.50), dy = y - (cy + R * 0.50), dr = std::hypot(dx, dy) / (R * 0.11);
            // Works out as 0.85 plus a quarter of the position along the light direction, in
            // dimple radii: about 1.10 on the side towards the light and 0.60 on the far side.
            if (dr < 1) k *= 0.75 + 0.5 * (dx * std::cos(kLightAngle) + dy * std::sin(kLightAngle)) / (R * 0.11) * 0.5 + 0.1;
            c = Scale(Rgb{0.62, 0.60, 0.58}, k);
        } else if (r > well) {
            const double lit = 0.5 - 0.5 * std::cos(th - kLightAngle);
            c = Scale(steel, 0.3 + 0.8 * lit);
        } else {
            // Dark glass of the display well.
            const double gl = std::exp(-std::pow(std::hypot(x - cx + well * 0.4, y - cy + well * 0.5) / (well * 0.7), 2));
            c = Rgb{0.02 + 0.06 * gl, 0.05 + 0.07 * gl, 0.04 + 0.06 * gl};
        }
    });
    cairo_t* cr = cv.Cr();
    // The unlit play mark under the indicator.
    PlayTriangle(cr, kPlayX, kPlayY, 100 * 0.62, 180 * 0.48);
    // The mark uses the same 0.62 and 0.48 fractions as PlayLamp, taken of 100 x 180 texels. That
    // is the 160:288 shape of the indicator's canvas, so the lit triangle matches the mark when
    // drawn at that size. Change the fractions in both places together.
    Stroke(cr, {0.2, 0.45, 0.25, 0.35}, 3);
    cairo_select_font_face(cr, kSans, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    TextPath(cr, "REC", kSans, true, 24, kRecX + 76, kRecY - 62);
    Fill(cr, {0.92, 0.86, 0.74, 0.9});
}

// ---------------------------------------------------------------- lock switch and volume

void LockIcon(cairo_t* cr, double cx, double cy, double s, bool open) {
    // Draws in whatever colour the caller has set. The body is s wide and reaches from 0.1 s above
    // cy to 0.65 s below it.
    RoundedRect(cr, cx - s * 0.5, cy - s * 0.1, s, s * 0.75, s * 0.12);
    cairo_fill(cr);
    cairo_set_line_width(cr, s * 0.16);
    // Opening raises the arc by 0.22 s. The left leg still runs down into the body, while the
    // right one ends 0.22 s above it and leaves the gap that tells the open lock from the closed
    // one.
    const double lift = open ? s * 0.22 : 0.0;
    cairo_arc(cr, cx, cy - s * 0.12 - lift, s * 0.3, M_PI, 2 * M_PI);
    cairo_line_to(cr, cx + s * 0.3, cy - s * 0.05 - (open ? lift + s * 0.05 : 0));
    cairo_move_to(cr, cx - s * 0.3, cy - s * 0.12 - lift);
    cairo_line_to(cr, cx - s * 0.3, cy - s * 0.05);
    cairo_stroke(cr);
}

void LockTrack(Canvas& cv) {
    const double w = cv.Width(), h = cv.Height();  // 2.5 texels per unit
    cairo_t* cr = cv.Cr();
    const double x0 = w * 10 / 160, x1 = w * 150 / 160, y0 = h * 0.22, y1 = h * 0.78;
    auto slot = [&](cairo_t* c) { RoundedRect(c, x0, y0, x1 - x0, y1 - y0, (y1 - y0) / 2); };
    // Rim that catches the light below the slot, then the slot itself.
    RoundedRect(cr, x0 - 4, y0 - 3, x1 - x0 + 8, y1 - y0 + 9, (y1 - y0) / 2 + 4);
    // The rim sticks out 3 texels above the slot but 6 below, so that after the slot is drawn over
    // it the light edge shows most at the bottom.
    Fill(cr, {0.85, 0.70, 0.50, 0.35});
    slot(cr);
    SetGradient(cr, cairo_pattern_create_linear(0, y0, 0, y1), {{0, {0.02, 0.02, 0.02}}, {1, {0.14, 0.12, 0.11}}});
    cairo_fill(cr);
    // Marks: a closed lock on the left, shown when the knob stands right (locked), and an
    // open lock on the right.
    SetColour(cr, {0.98, 0.66, 0.18});
    // The marks stand at 120 and 288 of 400 texels. The knob covers 27.5 to 200 at the left and
    // 202.5 to 375 at the right, so it hides one mark and leaves the other in view in either
    // position.
    LockIcon(cr, w * 0.30, h * 0.52, h * 0.30, false);
    SetColour(cr, {0.75, 0.72, 0.68, 0.8});
    LockIcon(cr, w * 0.72, h * 0.52, h * 0.30, true);
    // Inner shadow along the top of the slot.
    cairo_save(cr);
    slot(cr);
    cairo_clip(cr);
    PaintBlurred(
        cv,
        [&](cairo_t* sc) {
            // Even-odd fills the canvas except for a copy of the slot 8 texels lower. Inside the
            // clip that leaves a dark band along the top edge, which the blur softens.
            cairo_set_fill_rule(sc, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_rectangle(sc, 0, 0, w, h);
            RoundedRect(sc, x0, y0 + 8, x1 - x0, y1 - y0, (y1 - y0) / 2);
            Fill(sc, {0, 0, 0, 0.9});
        },
        6);
    cairo_restore(cr);
}

void LockKnob(Canvas& cv) {
    const double w = cv.Width(), h = cv.Height();
    // The knob covers the left 70 of the track's 140 units of slot, so that it fits the
    // track both where it is drawn and 70 units further right.
    const double x0 = w * 11 / 160, x1 = w * 80 / 160, y0 = h * 0.12, y1 = h * 0.88;
    // On 400 texels the knob ends at 200, and 70 units are 175 texels, so the shifted knob ends at
    // 375, exactly at the right end of the slot.
    auto body = [&](cairo_t* c) { RoundedRect(c, x0, y0, x1 - x0, y1 - y0, (y1 - y0) * 0.42); };
    DropShadow(cv, body, 0, h * 0.05, 9, 0.8);
    cairo_t* cr = cv.Cr();
    body(cr);
    SetGradient(cr, cairo_pattern_create_linear(0, y0, 0, y1),
                {{0.0, {0.97, 0.96, 0.94}}, {0.45, {0.80, 0.79, 0.78}},
                 {0.55, {0.66, 0.65, 0.65}}, {1.0, {0.86, 0.85, 0.84}}});
    FillAndStroke(cr, {0.2, 0.2, 0.2, 0.8}, 2.5);
    // Grip grooves.
    const double mid = (x0 + x1) / 2;
    for (int i = -2; i <= 2; ++i) {
        const double x = mid + i * (x1 - x0) * 0.09;
        // A dark bar 4 texels wide with a light one of 2 directly to its right, so that each pair
        // reads as a cut with a lit far edge.
        cairo_rectangle(cr, x - 2, y0 + (y1 - y0) * 0.28, 4, (y1 - y0) * 0.44);
        Fill(cr, {0.25, 0.25, 0.25, 0.75});
        cairo_rectangle(cr, x + 2, y0 + (y1 - y0) * 0.28, 2, (y1 - y0) * 0.44);
        Fill(cr, {1, 1, 1, 0.7});
    }
}

void VolumeButton(Canvas& cv) {
    const double w = cv.Width(), h = cv.Height();
    const double x0 = w * 0.05, x1 = w * 0.95, y0 = h * 0.14, y1 = h * 0.86;
    auto body = [&](cairo_t* c) { RoundedRect(c, x0, y0, x1 - x0, y1 - y0, h * 0.2); };
    DropShadow(cv, body, 0, h * 0.04, 8, 0.75);
    cairo_t* cr = cv.Cr();
    body(cr);
    SetGradient(cr, cairo_pattern_create_linear(0, y0, 0, y1),
                {{0, {0.36, 0.35, 0.36}}, {0.5, {0.16, 0.16, 0.17}}, {1, {0.10, 0.10, 0.11}}});
    FillAndStroke(cr, {0.75, 0.72, 0.68, 0.7}, 2.5);
    // Speaker with sound waves.
    const double sx = w * 0.2, sy = h * 0.5, s = h * 0.2;
    cairo_move_to(cr, sx - s * 0.9, sy - s * 0.4);
    cairo_line_to(cr, sx - s * 0.3, sy - s * 0.4);
    cairo_line_to(cr, sx + s * 0.4, sy - s);
    cairo_line_to(cr, sx + s * 0.4, sy + s);
    cairo_line_to(cr, sx - s * 0.3, sy + s * 0.4);
    cairo_line_to(cr, sx - s * 0.9, sy + s * 0.4);
    cairo_close_path(cr);
    const Rgba speaker{0.92, 0.90, 0.86};
    Fill(cr, speaker);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Two arcs about the mouth of the horn, with radii 1.05 and 1.55 times s. Angles of -0.8 to
    // 0.8 radians open them to the right.
    for (int i = 1; i <= 2; ++i) {
        cairo_arc(cr, sx + s * 0.4, sy, s * (0.55 + 0.5 * i), -0.8, 0.8);
        Stroke(cr, speaker, s * 0.22);
    }
    // Level bars.
    for (int i = 0; i < 6; ++i) {
        const double bx = w * (0.46 + i * 0.075), bh = h * (0.12 + 0.06 * i);
        // The height is subtracted from a fixed base line at 0.73 of the canvas height, so the
        // bars grow upwards from a common foot.
        RoundedRect(cr, bx, h * 0.5 + h * 0.25 - bh - h * 0.02, w * 0.045, bh, 3);
        // The first four bars shift from green towards yellow and the last two are grey. The level
        // is part of the picture and does not follow the volume.
        Fill(cr, i < 4 ? Rgba{0.35 + 0.1 * i, 0.85 - 0.08 * i, 0.35} : Rgba{0.5, 0.5, 0.5, 0.5});
    }
}

// ---------------------------------------------------------------- name plate

void NamePlate(Canvas& cv) {
    const double w = cv.Width(), h = cv.Height();
    // The margin leaves room round the plate for its shadow to show.
    const double m = 6;
    auto plate = [&](cairo_t* c) { RoundedRect(c, m, m, w - 2 * m, h - 2 * m, h * 0.18); };
    DropShadow(cv, plate, 0, 3, 4, 0.8);
    // Brushed brass, lit from above.
    Canvas brass(cv.Width(), cv.Height());
    // The brass is shaded on a canvas of its own, because the shading covers a full rectangle.
    // Used as the paint for the plate's path, it gets cut to the rounded corners and leaves the
    // shadow around them alone. Equal sizes let it line up at offset 0, 0.
    brass.Shade([&](double x, double y, Rgb& c, double& a) {
        const double streak = Fbm(x / 300.0, y / 1.2, 31u, 3);
        const double v = y / h;
        double k = 0.85 + 0.25 * (1 - v) + 0.18 * (streak - 0.5);
        k *= 1.0 - 0.3 * std::exp(-std::min(v, 1 - v) / 0.05);
        c = Scale(Rgb{0.86, 0.68, 0.36}, k);
        a = 1;
    });
    cairo_t* cr = cv.Cr();
    plate(cr);
    cairo_set_source_surface(cr, brass.Surface(), 0, 0);
    FillAndStroke(cr, {0.30, 0.20, 0.06, 0.9}, 2.5);
    // Engraved lettering: a light lower edge under dark cuts.
    TextPath(cr, "GRAND PIANO", kSerif, true, h * 0.5, w / 2, h * 0.5 + 2, 1.0, h * 0.12);
    Fill(cr, {1, 0.95, 0.8, 0.55});
    TextPath(cr, "GRAND PIANO", kSerif, true, h * 0.5, w / 2, h * 0.5, 1.0, h * 0.12);
    Fill(cr, {0.16, 0.10, 0.03, 0.95});
    // Screws.
    for (double sx : {h * 0.55, w - h * 0.55}) {
        const double r = h * 0.17;
        cairo_arc(cr, sx, h / 2, r, 0, 2 * M_PI);
        SetGradient(cr, cairo_pattern_create_radial(sx - r * 0.3, h / 2 - r * 0.3, 0, sx, h / 2, r),
                    {{0, {1, 0.92, 0.7}}, {1, {0.45, 0.32, 0.12}}});
        cairo_fill(cr);
        cairo_move_to(cr, sx - r * 0.7, h / 2 + r * 0.35);
        cairo_line_to(cr, sx + r * 0.7, h / 2 - r * 0.35);
        Stroke(cr, {0.2, 0.12, 0.03, 0.9}, r * 0.25);
    }
}

// ---------------------------------------------------------------- grand piano picture

struct P3 {
    double x, y, z;  // x across the keyboard (bass 0 to treble 1), y along the case, z up
};

// Flat projection without perspective: a step along an axis moves the same distance on the canvas
// wherever it starts, and straight lines stay straight. Depth is not kept, so the order of drawing
// decides what covers what.
class Camera {
public:
    Camera(double size, double ox, double oy) : s_(size), ox_(ox), oy_(oy) {}
    void Project(const P3& p, double& sx, double& sy) const {
        // The audience's view: the bent side towards the viewer, tail to the right.
        sx = ox_ + s_ * (-0.13 * p.x + 0.33 * p.y);
        // Canvas y points down, hence the minus for z. Since x on the canvas does not depend on z,
        // upright edges stay upright. On 512 texels the origin lands at 128, 256 and the tail at y
        // = 1.8 at about 469, 194.
        sy = oy_ + s_ * (0.15 * p.x - 0.06 * p.y - 0.36 * p.z);
    }
    void MoveTo(cairo_t* cr, const P3& p) const {
        double x, y;
        Project(p, x, y);
        cairo_move_to(cr, x, y);
    }
    void LineTo(cairo_t* cr, const P3& p) const {
        double x, y;
        Project(p, x, y);
        cairo_line_to(cr, x, y);
    }

private:
    // Texels per model unit, and the canvas position of the model's origin.
    double s_, ox_, oy_;
};

// Outline of the case seen from above, counter-clockwise, from the keyboard's bass corner.
std::vector<std::pair<double, double>> CaseOutline() {
    std::vector<std::pair<double, double>> pts;
    auto bez = [&](double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
        // Starts at 1 because the first point of the curve is already in the list, so a curve has
        // to begin where the outline last ended.
        for (int i = 1; i <= 24; ++i) {
            const double t = i / 24.0, u = 1 - t;
            pts.emplace_back(u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                             u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3);
        }
    };
    pts.emplace_back(0.0, 0.0);
    pts.emplace_back(1.0, 0.0);
    pts.emplace_back(1.0, 0.30);
    bez(1.0, 0.30, 1.0, 0.75, 0.52, 0.70, 0.44, 1.20);  // bent side
    bez(0.44, 1.20, 0.38, 1.55, 0.30, 1.80, 0.12, 1.80);  // towards the tail
    // The control points on either side of a joint lie nearly on one line with it, so the curves
    // meet without a visible kink. The list stops at 0, 1.62 without repeating the first point;
    // users close it themselves, and that closing edge is the straight bass side.
    bez(0.12, 1.80, 0.02, 1.80, 0.0, 1.72, 0.0, 1.62);
    return pts;
}

// Painted from back to front: floor shadow, two legs and lyre, walls, inside, keyboard, front leg,
// lid. Later parts cover earlier ones, so moving a block changes what is hidden.
void GrandPiano(Canvas& cv) {
    const double w = cv.Width();
    cairo_t* cr = cv.Cr();
    // Stage: a warm spotlight on dark velvet.
    cv.Shade([&](double x, double y, Rgb& c, double& a) {
        const double d = std::hypot(x / w - 0.48, (y / w - 0.45) * 1.2);
        const double n = Fbm(x / 30.0, y / 90.0, 41u, 3);
        c = Scale(Rgb{0.42, 0.10, 0.09}, (0.25 + 0.85 * std::exp(-d * d / 0.09)) * (0.9 + 0.2 * n));
        a = 1;
    });
    const Camera cam(w * 1.12, w * 0.25, w * 0.50);
    const auto outline = CaseOutline();
    const double rimTop = 0.0, rimBottom = -0.20, floor = -0.64;
    // Floor shadow.
    cairo_save(cr);
    double fx, fy;
    cam.Project({0.5, 0.9, floor}, fx, fy);
    cairo_translate(cr, fx, fy);
    cairo_scale(cr, w * 0.36, w * 0.07);
    // The unit circle becomes a flat ellipse under this scale. The path survives cairo_restore, so
    // the ellipse stays while the gradient after it is set in plain canvas coordinates.
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    SetGradient(cr, cairo_pattern_create_radial(fx, fy, 0, fx, fy, w * 0.36), {{0, {0, 0, 0, 0.7}}, {1, {0, 0, 0, 0}}});
    cairo_fill(cr);

    // A flat shape narrowing to 0.6 of its width at the foot, with a light streak and a brass
    // caster. The two legs drawn before the walls have their tops covered by them where they
    // overlap.
    auto leg = [&](double x, double y) {
        const double t = 0.055;
        cam.MoveTo(cr, {x - t, y, rimBottom});
        cam.LineTo(cr, {x + t, y, rimBottom});
        cam.LineTo(cr, {x + t * 0.6, y, floor + 0.04});
        cam.LineTo(cr, {x - t * 0.6, y, floor + 0.04});
        cairo_close_path(cr);
        Fill(cr, {0.05, 0.05, 0.06});
        cam.MoveTo(cr, {x + t * 0.2, y, rimBottom});
        cam.LineTo(cr, {x + t * 0.1, y, floor + 0.05});
        Stroke(cr, {1, 1, 1, 0.35}, w * 0.004);
        double cx, cy;
        cam.Project({x, y, floor + 0.03}, cx, cy);
        cairo_arc(cr, cx, cy, w * 0.012, 0, 2 * M_PI);
        Fill(cr, {0.75, 0.6, 0.3});
    };
    leg(0.08, 0.12);
    leg(0.12, 1.62);
    // Pedal lyre.
    cam.MoveTo(cr, {0.5, 0.06, rimBottom});
    cam.LineTo(cr, {0.5, 0.06, floor + 0.06});
    Stroke(cr, {0.04, 0.04, 0.05}, w * 0.02);

    // Rim walls, far ones first.
    std::vector<size_t> order(outline.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts the edges by the x of their midpoints, doubled, as halving would not change the order.
    // Larger x lies nearer the viewer: the bass side with sum 0 comes first and the straight
    // treble edge with sum 2 last. The modulo ties the last point back to the first.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const size_t a2 = (a + 1) % outline.size(), b2 = (b + 1) % outline.size();
        return outline[a].first + outline[a2].first < outline[b].first + outline[b2].first;
    });
    for (size_t i : order) {
        const auto [x0, y0] = outline[i];
        const auto [x1, y1] = outline[(i + 1) % outline.size()];
        cam.MoveTo(cr, {x0, y0, rimTop});
        cam.LineTo(cr, {x1, y1, rimTop});
        cam.LineTo(cr, {x1, y1, rimBottom});
        cam.LineTo(cr, {x0, y0, rimBottom});
        cairo_close_path(cr);
        // Lacquer: the wall facing the light is bright.
        const double nx = y1 - y0, ny = -(x1 - x0);
        // The normal points outwards only because the outline runs counter-clockwise. The small
        // term keeps the division defined if two points coincide.
        const double len = std::hypot(nx, ny) + 1e-9;
        // Cosine between the normal and a light from the treble and keyboard side. The straight
        // treble edge gets 0.6, and the cube then gives a grey of about 0.10; the keyboard edge
        // gets 0.8 and about 0.16.
        const double lit = std::max(0.0, (nx * 0.6 - ny * 0.8) / len);
        const double k = 0.05 + 0.22 * std::pow(lit, 3);
        SetColour(cr, {k, k, k * 1.05});
        // The outline in the wall's own colour closes the hairlines that antialiasing would leave
        // between neighbouring walls.
        FillAndStroke(cr, {k, k, k * 1.05}, 1.0);
    }
    // Inside of the case: soundboard, gold plate and strings.
    cairo_new_path(cr);
    for (size_t i = 0; i < outline.size(); ++i) {
        // Shrinks the outline to leave a rim about 0.04 wide at the sides and 0.03 at the
        // keyboard.
        const P3 p{0.04 + outline[i].first * 0.92, 0.03 + outline[i].second * 0.96, rimTop};
        if (i == 0) cam.MoveTo(cr, p);
        else cam.LineTo(cr, p);
    }
    cairo_close_path(cr);
    SetColour(cr, {0.55, 0.38, 0.18});
    // Keeps the path, because the same outline becomes the clip that cuts off the plate and
    // strings where they would run over the rim.
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);
    cam.MoveTo(cr, {0.1, 0.15, rimTop});
    cam.LineTo(cr, {0.95, 0.15, rimTop});
    cam.LineTo(cr, {0.6, 0.9, rimTop});
    cam.LineTo(cr, {0.25, 1.6, rimTop});
    cam.LineTo(cr, {0.1, 1.6, rimTop});
    cairo_close_path(cr);
    Fill(cr, {0.78, 0.60, 0.25});
    for (int i = 0; i < 40; ++i) {
        const double x = 0.08 + i * 0.022;
        cam.MoveTo(cr, {x, 0.12, rimTop});
        // The strings get shorter towards the treble, from an end at about 1.61 to one at about
        // 0.67.
        cam.LineTo(cr, {x, 1.7 - x * 1.1, rimTop});
    }
    Stroke(cr, {0.95, 0.9, 0.8, 0.5}, 0.8);
    cairo_restore(cr);
    // Rim top edge.
    cairo_new_path(cr);
    for (size_t i = 0; i < outline.size(); ++i) {
        const P3 p{outline[i].first, outline[i].second, rimTop};
        if (i == 0) cam.MoveTo(cr, p);
        else cam.LineTo(cr, p);
    }
    cairo_close_path(cr);
    Stroke(cr, {0.02, 0.02, 0.02}, w * 0.012);

    // Keyboard and key slip in front of the case.
    const double kz = -0.05;
    cam.MoveTo(cr, {0.04, -0.02, kz});
    cam.LineTo(cr, {0.96, -0.02, kz});
    cam.LineTo(cr, {0.96, -0.20, kz});
    cam.LineTo(cr, {0.04, -0.20, kz});
    cairo_close_path(cr);
    Fill(cr, {0.95, 0.94, 0.90});
    for (int i = 0; i < 36; ++i) {
        const double x = 0.04 + i * 0.92 / 36;
        cam.MoveTo(cr, {x, -0.02, kz});
        cam.LineTo(cr, {x, -0.20, kz});
        Stroke(cr, {0.3, 0.3, 0.3, 0.5}, 0.7);
        const int pc = i % 7;
        // Skips the third and seventh of seven keys, which gives the black keys their groups of
        // two and three.
        if (pc != 2 && pc != 6) {
            cam.MoveTo(cr, {x + 0.015, -0.02, kz + 0.01});
            cam.LineTo(cr, {x + 0.015, -0.12, kz + 0.01});
            Stroke(cr, {0.05, 0.05, 0.05}, w * 0.006);
        }
    }
    cam.MoveTo(cr, {0.04, -0.20, kz});
    cam.LineTo(cr, {0.96, -0.20, kz});
    cam.LineTo(cr, {0.96, -0.20, kz - 0.08});
    cam.LineTo(cr, {0.04, -0.20, kz - 0.08});
    cairo_close_path(cr);
    Fill(cr, {0.08, 0.08, 0.09});
    for (double x : {0.0, 0.96}) {  // cheek blocks
        cam.MoveTo(cr, {x, 0.0, rimTop});
        cam.LineTo(cr, {x + 0.04, 0.0, rimTop});
        cam.LineTo(cr, {x + 0.04, -0.22, kz + 0.02});
        cam.LineTo(cr, {x + 0.04, -0.22, kz - 0.09});
        cam.LineTo(cr, {x, -0.22, kz - 0.09});
        cairo_close_path(cr);
        Fill(cr, {0.07, 0.07, 0.08});
    }
    // Front leg on the treble side, in front of the case.
    leg(0.92, 0.14);

    // The lid, raised on its stick, hinged along the straight bass side.
    const double open = 0.62;  // radians
    // Turns a point of the outline about the hinge at x = 0. The treble edge at x = 1 moves in to
    // about 0.81 and up to about 0.59, and the 0.01 keeps the lid just above the rim. The stick
    // ends on the same function, so it meets the lid at other angles too.
    auto lidPoint = [&](double x, double y) { return P3{x * std::cos(open), y, rimTop + 0.01 + x * std::sin(open)}; };
    cam.MoveTo(cr, {0.86, 0.62, rimTop});
    cam.LineTo(cr, lidPoint(0.86, 0.62));
    Stroke(cr, {0.1, 0.1, 0.1}, w * 0.008);
    cairo_new_path(cr);
    for (size_t i = 0; i < outline.size(); ++i) {
        // Points nearer the keyboard than 0.22 are moved back to it, so the front of the lid ends
        // there and leaves the part before it uncovered.
        const P3 p = lidPoint(outline[i].first, std::max(outline[i].second, 0.22));
        if (i == 0) cam.MoveTo(cr, p);
        else cam.LineTo(cr, p);
    }
    cairo_close_path(cr);
    double lx0, ly0, lx1, ly1;
    // The ends of the gradient are projected from points on the lid, so the sheen moves with it if
    // the camera or the angle changes.
    cam.Project(lidPoint(1.0, 0.3), lx0, ly0);
    cam.Project(lidPoint(0.0, 1.6), lx1, ly1);
    SetGradient(cr, cairo_pattern_create_linear(lx0, ly0, lx1, ly1),
                {{0.0, {0.10, 0.10, 0.11}}, {0.35, {0.30, 0.30, 0.32}},
                 {0.5, {0.08, 0.08, 0.09}}, {1.0, {0.03, 0.03, 0.03}}});
    FillAndStroke(cr, {0.8, 0.8, 0.85, 0.6}, w * 0.003);
}

// ---------------------------------------------------------------- indicators

void Glow(Canvas& cv, const std::function<void(cairo_t*)>& shape, Rgba colour, int radius) {
    // Has to come before the sharp shape, so that the blurred copy lies under it and shows just
    // around its edge.
    PaintBlurred(
        cv,
        [&](cairo_t* c) {
            shape(c);
            Fill(c, colour);
        },
        radius);
}

void RecordLamp(Canvas& cv) {
    // The one centre value serves both axes, so the canvas has to be square. The radius of 0.33
    // leaves a border for the glow to fade out in.
    const double w = cv.Width(), c = w / 2, r = w * 0.33;
    auto disc = [&](cairo_t* cr) { cairo_arc(cr, c, c, r, 0, 2 * M_PI); };
    Glow(cv, disc, {1.0, 0.1, 0.05}, static_cast<int>(w * 0.07));
    cairo_t* cr = cv.Cr();
    disc(cr);
    SetGradient(cr, cairo_pattern_create_radial(c - r * 0.3, c - r * 0.35, 0, c, c, r),
                {{0, {1.0, 0.85, 0.8}}, {0.35, {1.0, 0.25, 0.15}}, {1, {0.75, 0.02, 0.02}}});
    cairo_fill(cr);
}

void PlayLamp(Canvas& cv) {
    const double w = cv.Width(), h = cv.Height();
    auto tri = [&](cairo_t* cr) { PlayTriangle(cr, w / 2, h / 2, w * 0.62, h * 0.48); };
    Glow(cv, tri, {0.2, 1.0, 0.35}, static_cast<int>(w * 0.08));
    cairo_t* cr = cv.Cr();
    tri(cr);
    // The gradient spans 0.26 to 0.74 of the height, exactly the triangle's extent of 0.48 about
    // the middle.
    SetGradient(cr, cairo_pattern_create_linear(0, h * 0.26, 0, h * 0.74),
                {{0, {0.85, 1.0, 0.85}}, {0.5, {0.35, 0.95, 0.45}}, {1, {0.10, 0.65, 0.20}}});
    cairo_fill(cr);
}

}  // namespace

void MakeMenuTextures(const std::string& root) {
    // Drawn at a comfortable size, saved at the size each is drawn at on a 2560 x 1600
    // screen (its panel rectangle times 1.6).
    struct Item {
        const char* path;
        int w, h;
        // The function draws at the size of the canvas it is given. RightWheel also has positions
        // fixed in texels, so its 800 x 840 cannot be changed in the table alone.
        void (*draw)(Canvas&);
        int savedW, savedH;
    };
    // The saved size keeps the proportions of the drawn one in each row; a mismatch would squash
    // the picture. The right wheel, for example, is 400 x 420 units: 800 x 840 at 2 texels a unit,
    // saved at 1.6 as 640 x 672.
    const Item items[] = {
        {"Image/Menu/Leather", 2560, 912, Leather, 2560, 912},
        {"Image/Menu/Logo", 960, 320, Logo, 480, 160},
        {"Image/Menu/LeftWheel", 800, 800, LeftWheel, 624, 624},
        {"Image/Menu/RightWheel", 800, 840, RightWheel, 640, 672},
        {"Image/Menu/LockButton", 400, 200, LockTrack, 256, 128},
        {"Image/Menu/LockButton2", 400, 200, LockKnob, 256, 128},
        {"Image/Menu/VolumeButton", 400, 200, VolumeButton, 256, 128},
        {"Image/Menu/InstrumentZuvor", 1250, 100, NamePlate, 800, 64},
        {"Image/Menu/Texture/ZuvorTexture", 512, 512, GrandPiano, 320, 320},
        {"Image/Menu/RecordTexture", 128, 128, RecordLamp, 64, 64},
        {"Image/Menu/PlayTexture", 160, 288, PlayLamp, 80, 144},
    };
    for (const Item& item : items) {
        Canvas cv(item.w, item.h);
        item.draw(cv);
        cv.Save(root, item.path, item.savedW, item.savedH);
    }
}

}  // namespace tools
