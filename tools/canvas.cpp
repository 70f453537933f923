// Canvas, noise, blur and text helpers of the texture generators.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace tools {

// Draws pictures into premultiplied 32-bit Cairo surfaces, pixel by pixel from a callback or
// through the Cairo context, and writes them as PNG files with their smaller levels. Code that
// reads or changes existing pixels in memory flushes the surface first and marks what it wrote as
// dirty, so both ways of drawing can be mixed on one canvas. Blurs are made on a temporary layer
// and then painted on. The noise functions depend on their arguments alone, so a seed gives the
// same picture in each run.
Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

namespace {

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Calls f once per pixel and stores the result premultiplied. With over set, the old pixel shows
// through by 1 - a: white at a = 0.5 over opaque black gives alpha 0.5 + 0.5 = 1 and colour 0.5 +
// 0, stored as 0xff808080.
void ShadeImpl(cairo_surface_t* surface, int width, int height, bool over,
               const std::function<void(double, double, Rgb&, double&)>& f) {
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            Rgb c{0, 0, 0};
            double a = 0.0;
            f(x + 0.5, y + 0.5, c, a);
            a = std::clamp(a, 0.0, 1.0);
            double r = std::clamp(c.r, 0.0, 1.0) * a;
            double g = std::clamp(c.g, 0.0, 1.0) * a;
            double b = std::clamp(c.b, 0.0, 1.0) * a;
            double outA = a;
            if (over) {
                const uint32_t p = row[x];
                const double k = 1.0 - a;
                outA += ((p >> 24) & 255) / 255.0 * k;
                r += ((p >> 16) & 255) / 255.0 * k;
                g += ((p >> 8) & 255) / 255.0 * k;
                b += (p & 255) / 255.0 * k;
            }
            // A premultiplied channel must not exceed its alpha. Limiting it to outA before
            // rounding keeps that true of the bytes too.
            row[x] = (uint32_t{ToByte(outA)} << 24) | (uint32_t{ToByte(std::min(r, outA))} << 16) |
                     (uint32_t{ToByte(std::min(g, outA))} << 8) | ToByte(std::min(b, outA));
        }
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace

void Canvas::Shade(const std::function<void(double, double, Rgb&, double&)>& f) {
    ShadeImpl(surface_, width_, height_, false, f);
}

void Canvas::ShadeOver(const std::function<void(double, double, Rgb&, double&)>& f) {
    ShadeImpl(surface_, width_, height_, true, f);
}

namespace {

// Writes under a temporary name and renames at the end, so a run cut short leaves no half picture
// under the final name. A failed write ends the program with status 1.
void WritePng(cairo_surface_t* surface, const std::filesystem::path& file) {
    const std::string temp = file.string() + ".part";
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png(surface, temp.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "error: cannot write %s\n", temp.c_str());
        std::exit(1);
    }
    std::filesystem::rename(temp, file);
}

// For each of `to` output texels, the source texels it covers and how much of each, when
// `from` texels are averaged down (or spread up) to `to`.
struct Tap {
    int first;
    std::vector<double> weights;
};
// Output texel o covers the source span a to b, and each source texel weighs as much as it
// overlaps that span. From 5 texels to 2, scale is 2.5: the first output covers 0 to 2.5 with
// overlaps 1, 1 and 0.5, which become 0.4, 0.4 and 0.2.
std::vector<Tap> AreaTaps(int from, int to) {
    std::vector<Tap> taps(to);
    const double scale = (double)from / to;
    for (int o = 0; o < to; ++o) {
        double a = o * scale, b = (o + 1) * scale;
        if (scale < 1) a = b = (o + 0.5) * scale;  // enlarging: nearest source texel
        Tap& t = taps[o];
        t.first = std::min(from - 1, (int)std::floor(a));
        // The max keeps at least one texel: when enlarging, a centre exactly on a boundary such as
        // 1.0 gives ceil(1) - 1 = 0 while first is 1.
        const int last = std::max(t.first, std::min(from - 1, (int)std::ceil(b) - 1));
        double sum = 0;
        for (int i = t.first; i <= last; ++i) {
            double w = scale < 1 ? 1.0 : std::min(b, i + 1.0) - std::max(a, (double)i);
            t.weights.push_back(w);
            sum += w;
        }
        for (double& w : t.weights) w /= sum;
    }
    return taps;
}

// Scales a premultiplied ARGB32 surface by area averaging (premultiplied, so that the
// colour of transparent texels does not bleed into the edges).
cairo_surface_t* Scaled(cairo_surface_t* src, int w, int h) {
    cairo_surface_flush(src);
    const int sw = cairo_image_surface_get_width(src), sh = cairo_image_surface_get_height(src);
    const int ss = cairo_image_surface_get_stride(src);
    const uint8_t* sp = cairo_image_surface_get_data(src);
    const std::vector<Tap> tx = AreaTaps(sw, w), ty = AreaTaps(sh, h);
    // New width by old height, kept as doubles so that rounding happens once, after the second
    // pass.
    std::vector<double> rows((size_t)sh * w * 4);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (size_t i = 0; i < tx[x].weights.size(); ++i)
                    v += tx[x].weights[i] * sp[(size_t)y * ss + (size_t)(tx[x].first + (int)i) * 4 + c];
                rows[((size_t)y * w + x) * 4 + c] = v;
            }
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    uint8_t* op = cairo_image_surface_get_data(out);
    const int os = cairo_image_surface_get_stride(out);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (size_t i = 0; i < ty[y].weights.size(); ++i)
                    v += ty[y].weights[i] * rows[((size_t)(ty[y].first + (int)i) * w + x) * 4 + c];
                op[(size_t)y * os + (size_t)x * 4 + c] = (uint8_t)std::clamp(std::lround(v), 0L, 255L);
            }
    cairo_surface_mark_dirty(out);
    return out;
}

}  // namespace

void Canvas::Save(const std::string& root, const std::string& path, int width, int height) {
    const std::filesystem::path file = std::filesystem::path(root) / (path + ".png");
    std::filesystem::create_directories(file.parent_path());
    auto aligned = [](int n) { return std::max(kPictureAlign, n / kPictureAlign * kPictureAlign); };
    width = aligned(width > 0 ? width : width_);
    height = aligned(height > 0 ? height : height_);
    // level holds a reference of its own in either case, so the code below can release it while
    // surface_ survives.
    cairo_surface_t* level =
        width != width_ || height != height_ ? Scaled(surface_, width, height) : cairo_surface_reference(surface_);
    WritePng(level, file);
    // k outlives the loop as the first level number not written. A 64 x 16 picture gets 32 x 8 as
    // @1 down to 1 x 1 as @6, k ends at 7, and the sweep below removes @7 onwards until a number
    // is missing.
    int w = width, h = height, k = 1;
    for (; w > 1 || h > 1; ++k) {
        w = std::max(1, w / 2), h = std::max(1, h / 2);
        // Each level from the one before, as GL would make it, but once and at build time.
        cairo_surface_t* next = Scaled(level, w, h);
        cairo_surface_destroy(level);
        level = next;
        WritePng(level, std::filesystem::path(root) / (path + "@" + std::to_string(k) + ".png"));
    }
    cairo_surface_destroy(level);
    // Levels left by an earlier, larger picture of the same path would not fit its chain.
    while (std::filesystem::remove(std::filesystem::path(root) / (path + "@" + std::to_string(k) + ".png"))) ++k;
}

// Each pass replaces a pixel by the mean of the 2 * radius + 1 pixels around it along a row or
// column, kept as a running sum. With radius 1, the values 0 0 90 0 0 become 0 30 30 30 0.
void Blur(cairo_surface_t* surface, int radius) {
    if (radius < 1) return;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    std::vector<uint32_t> line(static_cast<size_t>(std::max(w, h)));
    auto pass = [&](int count, int step, uint32_t* base) {
        for (int i = 0; i < count; ++i) line[static_cast<size_t>(i)] = base[static_cast<ptrdiff_t>(i) * step];
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int idx, int sign) {
            // Pixels beyond the ends count as clear while the divisor stays n, so the picture
            // fades towards the surface's edges.
            if (idx < 0 || idx >= count) return;
            const uint32_t p = line[static_cast<size_t>(idx)];
            for (int c = 0; c < 4; ++c) sum[c] += sign * static_cast<int>((p >> (8 * c)) & 255);
        };
        // Loads the first window except its last pixel, which the loop adds at i = 0. Dropping i -
        // radius after each output readies the sum for the next.
        for (int i = -radius; i < radius; ++i) add(i, 1);
        const int n = 2 * radius + 1;
        for (int i = 0; i < count; ++i) {
            add(i + radius, 1);
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c) out |= static_cast<uint32_t>(std::clamp(sum[c] / n, 0, 255)) << (8 * c);
            base[static_cast<ptrdiff_t>(i) * step] = out;
            add(i - radius, -1);
        }
    };
    for (int iteration = 0; iteration < 3; ++iteration) {
        for (int y = 0; y < h; ++y) pass(w, 1, px + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) pass(h, stride, px + x);
    }
    cairo_surface_mark_dirty(surface);
}

// The layer has a context of its own, so draw starts in plain canvas pixels whatever transform the
// canvas has. The identity matrix below then keeps that transform from moving or scaling the
// finished layer.
void PaintBlurred(Canvas& canvas, const std::function<void(cairo_t*)>& draw, int radius, double alpha) {
    cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, canvas.Width(), canvas.Height());
    cairo_t* cr = cairo_create(layer);
    draw(cr);
    cairo_destroy(cr);
    Blur(layer, radius);
    cairo_t* dst = canvas.Cr();
    cairo_save(dst);
    cairo_identity_matrix(dst);
    cairo_set_source_surface(dst, layer, 0, 0);
    if (alpha < 1)
        cairo_paint_with_alpha(dst, alpha);
    else
        cairo_paint(dst);
    cairo_restore(dst);
    cairo_surface_destroy(layer);
}

// This paints over what the canvas holds, so call it before drawing the body that casts the
// shadow. The alpha goes into the fill, and PaintBlurred stays at its default of 1.
void DropShadow(Canvas& canvas, const std::function<void(cairo_t*)>& shape, double dx, double dy,
                int radius, double alpha) {
    PaintBlurred(
        canvas,
        [&](cairo_t* cr) {
            cairo_translate(cr, dx, dy);
            shape(cr);
            Fill(cr, {0, 0, 0, alpha});
        },
        radius);
}

void SetColour(cairo_t* cr, Rgba colour) { cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a); }

void Fill(cairo_t* cr, Rgba colour) {
    SetColour(cr, colour);
    cairo_fill(cr);
}

void Stroke(cairo_t* cr, Rgba colour, double width) {
    SetColour(cr, colour);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void FillAndStroke(cairo_t* cr, Rgba outline, double width) {
    cairo_fill_preserve(cr);
    Stroke(cr, outline, width);
}

void SetGradient(cairo_t* cr, cairo_pattern_t* gradient, std::initializer_list<ColourStop> stops) {
    for (const ColourStop& s : stops)
        cairo_pattern_add_color_stop_rgba(gradient, s.offset, s.colour.r, s.colour.g, s.colour.b, s.colour.a);
    cairo_set_source(cr, gradient);
    cairo_pattern_destroy(gradient);  // the context holds it now
}

// Unsigned arithmetic wraps, so negative cells and overflowing products are well defined. The low
// 24 bits over 2^24 give values from 0 to just under 1.
double Hash(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xffffff) / 16777216.0;
}

// Blends the hashes of the four surrounding grid corners with weights that are flat at both ends,
// which softens the grid lines: tx = 0.25 gives sx = 0.15625. floor keeps negative input
// continuous, so -0.25 lies 0.75 into cell -1.
double ValueNoise(double x, double y, uint32_t seed, int period) {
    const double fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    auto at = [&](int cx, int cy) {
        if (period > 0) {
            // The % operator keeps the sign, hence the second round: with period 8, -1 becomes 7,
            // and the corner after cell 7 is 0, which closes the tile.
            cx = ((cx % period) + period) % period;
            cy = ((cy % period) + period) % period;
        }
        return Hash(cx, cy, seed);
    };
    const double a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

// Each octave has twice the detail and half the weight, and dividing by norm (0.875 for three
// octaves) brings the sum back to 0..1. octaves must be at least 1, or this is 0 / 0.
double Fbm(double x, double y, uint32_t seed, int octaves, int period) {
    double sum = 0.0, amp = 0.5, norm = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * ValueNoise(x, y, seed + static_cast<uint32_t>(i) * 101u, period);
        norm += amp;
        x *= 2.0;
        y *= 2.0;
        // Doubles with the coordinates so that each octave repeats over the same stretch of the
        // original x and y; 0 stays 0.
        period *= 2;
        amp *= 0.5;
    }
    return sum / norm;
}

// Measures to one feature point in each of the nine cells around (x, y). Points are hashed from
// their cell, so neighbouring pixels agree on where they lie.
void Cells(double x, double y, uint32_t seed, double& f1, double& f2) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    f1 = f2 = 1e9;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const double px = ix + i + 0.15 + 0.7 * Hash(ix + i, iy + j, seed);
            const double py = iy + j + 0.15 + 0.7 * Hash(ix + i, iy + j, seed + 7u);
            const double d = std::hypot(px - x, py - y);
            if (d < f1) {
                f2 = f1;
                f1 = d;
            } else if (d < f2) {
                f2 = d;
            }
        }
}

void TextPath(cairo_t* cr, const std::string& text, const char* face, bool bold, double size,
              double cx, double cy, double xscale, double letterSpacing) {
    cairo_save(cr);
    cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    // Measure glyph by glyph so that letter spacing can be added.
    double total = 0.0, top = 1e9, bottom = -1e9, left = 1e9, right = -1e9;
    std::vector<std::pair<std::string, double>> parts;
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xf0) len = 4;
        else if (c >= 0xe0) len = 3;
        else if (c >= 0xc0) len = 2;
        const std::string ch = text.substr(i, len);
        cairo_text_extents_t e;
        cairo_text_extents(cr, ch.c_str(), &e);
        parts.emplace_back(ch, total);
        left = std::min(left, total + e.x_bearing);
        right = std::max(right, total + e.x_bearing + e.width);
        top = std::min(top, e.y_bearing);
        bottom = std::max(bottom, e.y_bearing + e.height);
        total += e.x_advance + letterSpacing;
        i += len;
    }
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, xscale, 1.0);
    // The glyphs meet this shift first, then the stretch, then the move to (cx, cy). An ink box
    // from 2 to 42 shifts by -22, so it stretches about its own middle.
    cairo_translate(cr, -(left + right) / 2.0, -(top + bottom) / 2.0);
    cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    for (const auto& [ch, x] : parts) {
        cairo_move_to(cr, x, 0);
        cairo_text_path(cr, ch.c_str());
    }
    cairo_restore(cr);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::min({r, w / 2, h / 2});
    // Starts without a current point, so no line runs in from an earlier shape. cairo_arc joins
    // each corner to the one before with a straight line, which draws the sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}  // namespace tools
