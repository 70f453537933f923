// Draws the web build's app icons from the keyboard emblem:
//
//   gen_icons <directory>
//
// icon-192.png and icon-512.png are the emblem's tile on a clear ground, for launchers that
// show an icon as it is; icon-maskable-512.png fills the whole square with the tile's dark
// ground and keeps the keys inside the middle circle of 80% of its side, which is all a
// launcher's mask (a circle, a squircle, a rounded square) may leave.
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "emblem.h"

namespace {

bool Write(cairo_surface_t* surface, const std::string& file) {
    if (cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS) return true;
    std::fprintf(stderr, "gen_icons: cannot write %s\n", file.c_str());
    return false;
}

bool Icon(const std::string& dir, int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    // A small margin, as launchers expect of an icon that is not masked.
    const double margin = size * 0.04;
    tools::Emblem(cr, margin, margin, size - 2 * margin);
    cairo_destroy(cr);
    const bool ok = Write(surface, dir + "/icon-" + std::to_string(size) + ".png");
    cairo_surface_destroy(surface);
    return ok;
}

bool MaskableIcon(const std::string& dir, int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    tools::EmblemTile(cr, 0, 0, size, 0);
    // Keys 0.52 x 0.44 of the side, centred: their corners lie 0.34 of the side from the
    // middle, inside the safe circle's 0.4.
    const double w = size * 0.52, h = size * 0.44;
    tools::EmblemKeys(cr, (size - w) / 2, (size - h) / 2, w, h);
    cairo_destroy(cr);
    const bool ok = Write(surface, dir + "/icon-maskable-" + std::to_string(size) + ".png");
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return Icon(dir, 192) && Icon(dir, 512) && MaskableIcon(dir, 512) ? 0 : 1;
}
