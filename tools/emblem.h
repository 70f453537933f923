// The keyboard emblem: a few piano keys on a dark rounded tile. The intro's logo carries
// it beside the word, and the web build's app icons are made of it.
#pragma once

#include <cairo.h>

namespace tools {

// The dark tile alone, over the box (x, y, size, size), corners rounded by `radius`.
void EmblemTile(cairo_t* cr, double x, double y, double size, double radius);

// Five white keys and three black ones (the middle one red) over the box (x, y, w, h).
void EmblemKeys(cairo_t* cr, double x, double y, double w, double h);

// The emblem as the logo draws it: the tile over (x, y, size, size) and its keys.
void Emblem(cairo_t* cr, double x, double y, double size);

}  // namespace tools
