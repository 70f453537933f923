// The part of the screen that a frame has to draw again: rectangles of whole pixels that
// hold every pixel a changed draw can touch, grown into a few disjoint ones. Plain
// arithmetic, no GL, so that the renderer's choice of what to redraw can be tested alone.
#pragma once

#include <vector>

#include "engine/math.h"

namespace engine {

// Pixels [x0, x1) x [y0, y1), origin at the target's top-left corner.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    long Area() const { return Empty() ? 0 : (long)(x1 - x0) * (y1 - y0); }
    bool Overlaps(const PixelRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding both (an empty one adds nothing).
PixelRect Union(const PixelRect& a, const PixelRect& b);

// The pixels whose centres a quad over `r` (pixels, top-left origin, either corner first)
// can cover, within a target of width x height. A rectangle that is not a number covers
// the whole target.
PixelRect PixelsOf(const Rect& r, int width, int height);

// What a frame has to draw, against the last one drawn into the same target.
struct FrameDamage {
    enum class Kind {
        None,   // nothing changed: the target holds the frame already
        Rects,  // only `rects` changed
        Full,   // everything is drawn
    };
    Kind kind = Kind::Full;
    std::vector<PixelRect> rects;  // disjoint and not empty (Rects only)
    long Area() const;
};

// Adds a changed rectangle to the damage.
void AddDamage(FrameDamage& damage, const PixelRect& r);
// Joins rectangles that overlap or lie side by side until none do, then, while there are more than
// `maxRects`, the two whose union adds the fewest pixels; each rectangle drawn costs a
// pass over the frame's draws. When what is left covers more than `fullShare` of the
// target, the frame is drawn whole instead; with no rectangle, nothing is.
void Settle(FrameDamage& damage, int width, int height, size_t maxRects = 6, double fullShare = 0.6);

}  // namespace engine
