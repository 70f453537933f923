// The keyboard emblem (see emblem.h).
#include "emblem.h"

#include "canvas.h"

namespace tools {

void EmblemTile(cairo_t* cr, double x, double y, double size, double radius) {
    RoundedRect(cr, x, y, size, size, radius);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + size);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.20, 0.20, 0.22);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.06, 0.06, 0.07);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

void EmblemKeys(cairo_t* cr, double x, double y, double w, double h) {
    // The keys' gaps and corners grow with the emblem: at the logo's size (keys 216 units
    // wide) a gap is 2 pixels each side of a key.
    const double ww = w / 5, gap = w / 108, tile = w / 0.72;
    for (int i = 0; i < 5; ++i) {
        RoundedRect(cr, x + i * ww + gap, y, ww - 2 * gap, h, tile * 0.03);
        cairo_set_source_rgb(cr, 0.97, 0.96, 0.93);
        cairo_fill(cr);
    }
    for (int i : {1, 2, 4}) {
        RoundedRect(cr, x + i * ww - ww * 0.3, y, ww * 0.6, h * 0.58, tile * 0.02);
        cairo_set_source_rgb(cr, i == 2 ? 0.85 : 0.05, i == 2 ? 0.08 : 0.05, i == 2 ? 0.08 : 0.05);
        cairo_fill(cr);
    }
}

void Emblem(cairo_t* cr, double x, double y, double size) {
    EmblemTile(cr, x, y, size, size * 0.2);
    EmblemKeys(cr, x + size * 0.14, y + size * 0.2, size * 0.72, size * 0.6);
}

}  // namespace tools
