// Keyboard textures: one octave of keys at each of the seven travel stages, the red felt
// strip over the top of the keys, and the atlas of key name glyphs.
#include <algorithm>
#include <cmath>
#include <string>

#include "canvas.h"
#include "textures.h"

namespace tools {

namespace {

constexpr int kKeysW = 2560;  // one octave at the largest zoom spans a 2560-pixel screen
constexpr int kKeysH = 1024;
constexpr double kWhiteBand = 0.1425;
constexpr double kBlackWidth = 0.069444;
constexpr double kBlackStarts[5] = {0.0904, 0.2634, 0.518, 0.677083, 0.837};
constexpr double kBlackLength = 0.6;

const Rgb kIvory{0.975, 0.965, 0.935};
const Rgb kBed{0.055, 0.045, 0.045};

double Smooth(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Geometry of a white key at travel fraction f (0 at rest, 1 at the bottom), in pixels.
struct WhiteShape {
    double topEnd, faceEnd;
};
WhiteShape White(double f) {
    return {kKeysH * (0.952 - 0.022 * f), kKeysH * (0.988 - 0.048 * f)};
}

struct BlackShape {
    double topEnd, faceEnd;
};
BlackShape Black(double f) {
    const double end = kKeysH * (kBlackLength - 0.004 - 0.028 * f);
    return {end - kKeysH * (0.068 - 0.042 * f), end};
}

void DrawKeys(Canvas& cv, int stage) {
    const double f = stage / 6.0;
    const WhiteShape ws = White(f);
    const double gap = 2.5;

    // Key bed and the gaps between the keys.
    cv.Shade([&](double, double y, Rgb& c, double& a) {
        c = Scale(kBed, 0.8 + 0.4 * y / kKeysH);
        a = 1;
    });

    // White key tops and front faces, by pixel so that grain and shading stay smooth.
    cv.ShadeOver([&](double x, double y, Rgb& c, double& a) {
        a = 0;
        const int n = std::min(6, static_cast<int>(x / (kWhiteBand * kKeysW)));
        const double x0 = n * kWhiteBand * kKeysW + gap, x1 = (n + 1) * kWhiteBand * kKeysW - gap;
        if (x < x0 || x > x1 || y > ws.faceEnd) return;
        const double across = (x - x0) / (x1 - x0);
        const double edgeL = x - x0, edgeR = x1 - x;
        const double grain = (Fbm(x / 900.0, y / 40.0, 11u + n, 4) - 0.5) * 0.03;
        if (y <= ws.topEnd) {
            const double v = y / kKeysH;
            double k = 1.0 + grain;
            k *= 0.9 + 0.1 * Smooth(0.0, 0.14, v);       // darker where it runs under the felt
            k *= 1.0 - 0.035 * v;                        // soft fall-off towards the player
            k *= 1.0 - 0.13 * f - 0.07 * f * v;          // a pressed key tilts out of the light
            const double side = 5.0 + 22.0 * f;          // neighbours shade a key sunk between them
            const double shade = 0.42 * f * (std::exp(-edgeL / side) + std::exp(-edgeR / side));
            k *= 1.0 - shade;
            k *= 1.0 - 0.10 * std::exp(-edgeR / 3.0);    // bevel of the right edge
            k *= 1.0 + 0.04 * std::exp(-edgeL / 3.0);    // and the lit left edge
            // A faint gloss towards the front of the key.
            k *= 1.0 + 0.035 * (1 - f) * std::exp(-std::pow((v - 0.82) / 0.08, 2));
            c = Scale(kIvory, k);
            a = 1;
            // Round off the corners of the top surface against the face.
            const double r = 7.0, dy = y - (ws.topEnd - r);
            if (dy > 0 && (edgeL < r || edgeR < r)) {
                const double dx = r - std::min(edgeL, edgeR);
                a = std::clamp(r - std::hypot(dx, dy) + 0.5, 0.0, 1.0);
            }
        } else {
            // Front face: a rounded lip lit from above.
            const double t = (y - ws.topEnd) / std::max(1.0, ws.faceEnd - ws.topEnd);
            double k = 0.93 - 0.22 * t - 0.28 * f;
            k *= 1.0 - 0.25 * std::exp(-std::min(edgeL, edgeR) / 4.0);
            k += 0.06 * std::exp(-std::pow((t - 0.15) / 0.12, 2)) * (1 - f);
            c = Scale(Mix(kIvory, Rgb{0.85, 0.82, 0.76}, t), k);
            a = 1;
            const double r = 9.0, dy = y - (ws.faceEnd - r);
            if (dy > 0 && (edgeL < r || edgeR < r)) {
                const double dx = r - std::min(edgeL, edgeR);
                a = std::clamp(r - std::hypot(dx, dy) + 0.5, 0.0, 1.0);
            }
        }
        (void)across;
    });

    // Shadow that every black key throws onto the white keys below and to its right.
    const BlackShape bs = Black(f);
    DropShadow(
        cv,
        [&](cairo_t* cr) {
            for (double s : kBlackStarts)
                RoundedRect(cr, s * kKeysW, -20, kBlackWidth * kKeysW, bs.faceEnd + 20, 10);
        },
        10 - 4 * f, 26 - 12 * f, 16, 0.62);
    // The well that a sinking black key leaves open lies in its own shadow.
    {
        cairo_t* cr = cv.Cr();
        for (double s : kBlackStarts)
            RoundedRect(cr, s * kKeysW + 1, 0, kBlackWidth * kKeysW - 2, kBlackLength * kKeysH + 3, 10);
        Fill(cr, {0.02, 0.02, 0.02, 0.88});
    }

    // The black keys.
    cv.ShadeOver([&](double x, double y, Rgb& c, double& a) {
        a = 0;
        if (y > bs.faceEnd + 1) return;
        for (double s : kBlackStarts) {
            const double x0 = s * kKeysW + 1.5, x1 = (s + kBlackWidth) * kKeysW - 1.5;
            if (x < x0 - 1 || x > x1 + 1) continue;
            const double w = x1 - x0;
            const double u = (x - x0) / w;
            const double edge = std::min(x - x0, x1 - x);
            double cover = std::clamp(edge + 0.5, 0.0, 1.0);
            // Rounded bottom corners.
            const double r = 10.0, dy = y - (bs.faceEnd - r);
            if (dy > 0 && edge < r) cover = std::min(cover, std::clamp(r - std::hypot(r - edge, dy) + 0.5, 0.0, 1.0));
            if (y > bs.faceEnd) cover = std::min(cover, std::clamp(bs.faceEnd - y + 0.5, 0.0, 1.0));
            if (cover <= 0) return;
            const double v = y / kKeysH;
            double k;
            Rgb base{0.075, 0.07, 0.08};
            const double chamfer = 0.11;  // sloped sides of the key top
            if (y <= bs.topEnd) {
                if (u < chamfer) k = 1.9 - 4.0 * u;            // lit left slope
                else if (u > 1 - chamfer) k = 0.55;            // shaded right slope
                else k = 1.0 + 0.35 * std::exp(-std::pow((u - 0.3) / 0.1, 2));  // ridge highlight
                // Lacquer reflection along the key and a bright band near its front.
                const double along = v / kBlackLength;
                k *= 0.85 + 0.3 * along;
                k += (1 - f) * 1.2 * std::exp(-std::pow((along - 0.80) / 0.045, 2)) *
                     std::exp(-std::pow((u - 0.45) / 0.3, 4));
                k *= 1.0 - 0.4 * f;
                k *= 0.6 + 0.4 * Smooth(0.0, 0.12, v);  // under the felt
            } else {
                // Front face, sloping down and away.
                const double t = (y - bs.topEnd) / std::max(1.0, bs.faceEnd - bs.topEnd);
                k = (2.6 - 1.4 * t) * (1 - 0.45 * f);
                if (u < chamfer) k *= 1.2;
                if (u > 1 - chamfer) k *= 0.7;
                k += 1.5 * std::exp(-std::pow(t / 0.08, 2)) * (1 - 0.6 * f);  // highlight on the edge
            }
            c = Scale(base, k);
            a = cover;
            return;
        }
    });
}

void DrawRedline(Canvas& cv) {
    const double h = cv.Height();
    const double felt = h * 0.14;
    cv.Shade([&](double x, double y, Rgb& c, double& a) {
        // Fibres along the strip, with a ragged lower edge.
        const double fibres = Fbm(x / 60.0, y / 4.0, 5u, 5);
        const double fuzz = Fbm(x / 7.0, 0.5, 9u, 3);
        const double edge = felt + (fuzz - 0.5) * 6.0;
        if (y < edge) {
            double k = 0.78 + 0.35 * fibres + 0.12 * (Hash(int(x), int(y), 3u) - 0.5);
            k *= 1.0 + 0.25 * std::exp(-y / 4.0);                         // lit top
            k *= 1.0 - 0.35 * Smooth(felt * 0.55, felt, y);               // rounded under edge
            c = Scale(Rgb{0.66, 0.06, 0.08}, k);
            a = std::clamp(edge - y + 0.5, 0.0, 1.0);
        } else {
            c = {0, 0, 0};
            const double d = (y - edge) / h;
            a = 0.72 * std::exp(-d / 0.06) + 0.25 * std::exp(-d / 0.22);
            a *= Smooth(1.0, 0.8, y / h);
        }
    });
}

void DrawKeyNames(Canvas& cv) {
    const double w = cv.Width(), h = cv.Height();
    struct Cell {
        double u, width;
        std::string text;
    };
    Cell cells[12];
    const char* letters[7] = {"C", "D", "E", "F", "G", "A", "B"};
    for (int k = 0; k < 7; ++k) {
        const float u = k < 5 ? 0.079f * static_cast<float>(k) : 0.082f * static_cast<float>(k);
        cells[k] = {u, k < 5 ? 0.079 : 0.082, letters[k]};
    }
    for (int n = 0; n < 5; ++n) cells[7 + n] = {0.61 + 0.06 * n, 0.06, std::to_string(n + 2)};
    cairo_t* cr = cv.Cr();
    for (const Cell& cell : cells) {
        // A cell is drawn into a square: squeeze the glyph so that it looks right there.
        const double xscale = cell.width * w / h;
        // Letters lean to the right of their cells and digits to the left, since a label
        // puts its digit right after its letter.
        const bool digit = cell.text[0] >= '0' && cell.text[0] <= '9';
        const double cx = (cell.u + cell.width * (digit ? 0.42 : 0.56)) * w;
        auto path = [&](cairo_t* c) {
            TextPath(c, cell.text, kSans, true, h * 0.8, cx, h * 0.5, xscale);
        };
        DropShadow(cv, path, 0, h * 0.03, static_cast<int>(h * 0.05), 0.9);
        path(cr);
        SetColour(cr, {0, 0, 0, 0.55});
        cairo_set_line_width(cr, h * 0.07);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
        Fill(cr, {1, 1, 1});
    }
}

}  // namespace

void MakeKeyTextures(const std::string& root, int first, int last) {
    for (int stage = first; stage <= last; ++stage) {
        Canvas cv(kKeysW, kKeysH);
        DrawKeys(cv, stage);
        // 440 of a 2560 x 1600 screen's 1000 units high: 704 pixels. Across, an octave spans
        // 1200 pixels of that screen at the starting zoom and the whole screen at the largest,
        // so it is made that wide; the zoomed-out keyboard draws it up to five times smaller,
        // through the mip chain.
        cv.Save(root, "Image/Keyboard/Key" + std::to_string(stage), kKeysW, 704);
    }
}

void MakeKeyboardExtras(const std::string& root) {
    {
        Canvas cv(2560, 320);
        DrawRedline(cv);
        cv.Save(root, "Image/Keyboard/Redline");
    }
    {
        Canvas cv(1280, 100);
        DrawKeyNames(cv);
        // A name's cells are 32 pixels square on a 2560 x 1600 screen, the narrowest
        // (a digit) 0.06 of the picture wide; smaller screens read the mip chain.
        cv.Save(root, "Image/Keyboard/KeyNameChars", 544, 32);
    }
}

}  // namespace tools
