// Drawing helpers shared by the texture generators: an RGBA canvas over a Cairo image
// surface, deterministic noise, blurred shadows, text and PNG output.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace tools {

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t);
Rgb Scale(Rgb c, double k);

// A colour with its alpha, not premultiplied, as Cairo's sources take it.
struct Rgba {
    double r, g, b, a = 1;
};

// The renderer packs pictures on cells of this many texels (see Canvas::Save).
constexpr int kPictureAlign = 16;

// One texture being drawn: a premultiplied ARGB32 Cairo surface and its context.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    cairo_t* Cr() const { return cr_; }
    cairo_surface_t* Surface() const { return surface_; }

    // Sets every pixel from a function of its centre (x, y) in pixels; returns colour and
    // alpha in 0..1 (not premultiplied). Runs over the pixels, not through Cairo.
    void Shade(const std::function<void(double x, double y, Rgb& c, double& a)>& f);
    // Same, but composited over what is already there.
    void ShadeOver(const std::function<void(double x, double y, Rgb& c, double& a)>& f);

    // Writes the canvas as PNG to `<root>/<path>.png`, making the directories, and its mip
    // chain as `<path>@1.png`, `<path>@2.png`, ... down to 1 x 1, each level half the last
    // (rounded down): every picture is drawn smaller than its size on some screen. With a
    // size, the picture is first scaled to it by area averaging: the size it is drawn at on
    // the largest screen, so that nothing larger is shipped or uploaded. The saved width
    // and height are whole multiples of kPictureAlign (rounded down, at least one), so that
    // the renderer can pack pictures whose levels down to 1 / kPictureAlign stay on whole
    // texels of their own.
    void Save(const std::string& root, const std::string& path, int width = 0, int height = 0);

private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// The paint runs that the pictures are made of. The source and the line width they set
// stay set for what follows, as Cairo's own calls leave them.
void SetColour(cairo_t* cr, Rgba colour);
// One stop of a gradient: where along it (0 to 1) and its colour there.
struct ColourStop {
    double offset;
    Rgba colour;
};
// Makes `gradient` (a linear or radial pattern, which this takes over) the source, with
// its stops.
void SetGradient(cairo_t* cr, cairo_pattern_t* gradient, std::initializer_list<ColourStop> stops);
// Fills the current path in `colour`.
void Fill(cairo_t* cr, Rgba colour);
// Strokes the current path in `colour`, `width` wide.
void Stroke(cairo_t* cr, Rgba colour, double width);
// A body and its rim: fills the current path with the source already set, then strokes
// its outline in `outline`, `width` wide.
void FillAndStroke(cairo_t* cr, Rgba outline, double width);

// Box-blurs a surface in place (three passes, close to a Gaussian of sigma ~ radius / 1.7).
void Blur(cairo_surface_t* surface, int radius);

// Draws `draw` on a clear layer of the canvas's size, blurs it by `radius` pixels and
// paints it over the canvas at `alpha`: glows, halos and shadows.
void PaintBlurred(Canvas& canvas, const std::function<void(cairo_t*)>& draw, int radius, double alpha = 1);

// Draws what `shape` fills (in black, at `alpha`) blurred by `radius` pixels and offset by
// (dx, dy) under the current content of `canvas`.
void DropShadow(Canvas& canvas, const std::function<void(cairo_t*)>& shape, double dx, double dy,
                int radius, double alpha);

// Value noise in 0..1, smooth, deterministic, periodic over `period` cells when period > 0.
double ValueNoise(double x, double y, uint32_t seed, int period = 0);
// Fractal sum of octaves of ValueNoise, in 0..1.
double Fbm(double x, double y, uint32_t seed, int octaves, int period = 0);
// Distances to the nearest and second nearest feature point of a jittered grid.
void Cells(double x, double y, uint32_t seed, double& f1, double& f2);
// Uniform hash in 0..1.
double Hash(int x, int y, uint32_t seed);

// Fonts of the DejaVu family as Cairo face names.
constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kSerif = "DejaVu Serif";

// Adds the outline of `text` to the current path, its ink box centred on (cx, cy), at font
// `size` pixels, stretched horizontally by `xscale`.
void TextPath(cairo_t* cr, const std::string& text, const char* face, bool bold, double size,
              double cx, double cy, double xscale = 1.0, double letterSpacing = 0.0);

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

}  // namespace tools
