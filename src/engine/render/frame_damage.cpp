// Damage rectangles: a draw's pixels, and the few rectangles a frame redraws.
#include "engine/render/frame_damage.h"

#include <algorithm>
#include <cmath>

namespace engine {

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

PixelRect PixelsOf(const Rect& r, int width, int height) {
    const PixelRect all{0, 0, width, height};
    const float xa = r.x, xb = r.x + r.width, ya = r.y, yb = r.y + r.height;
    if (!std::isfinite(xa) || !std::isfinite(xb) || !std::isfinite(ya) || !std::isfinite(yb)) return all;
    // A pixel is covered when its centre is inside; the edges rounded outwards hold every
    // such centre with half a pixel to spare for the rasteriser's snapping.
    auto clampTo = [](double v, int hi) { return (int)std::clamp(v, 0.0, (double)hi); };
    PixelRect p{clampTo(std::floor(std::min(xa, xb)), width), clampTo(std::floor(std::min(ya, yb)), height),
                clampTo(std::ceil(std::max(xa, xb)), width), clampTo(std::ceil(std::max(ya, yb)), height)};
    return p.Empty() ? PixelRect{} : p;
}

long FrameDamage::Area() const {
    long sum = 0;
    for (const PixelRect& r : rects) sum += r.Area();
    return sum;
}

void AddDamage(FrameDamage& damage, const PixelRect& r) {
    if (!r.Empty()) damage.rects.push_back(r);
}

namespace {

// Two rectangles that overlap, or lie side by side so that their union adds no pixel.
bool Joinable(const PixelRect& a, const PixelRect& b) {
    return a.Overlaps(b) || Union(a, b).Area() == a.Area() + b.Area();
}

// Joins rectangles until no two overlap or lie side by side.
void JoinTouching(std::vector<PixelRect>& rects) {
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size();) {
                if (Joinable(rects[i], rects[j])) {
                    rects[i] = Union(rects[i], rects[j]);
                    rects.erase(rects.begin() + (long)j);
                    joined = true;
                } else {
                    ++j;
                }
            }
    }
}

}  // namespace

void Settle(FrameDamage& damage, int width, int height, size_t maxRects, double fullShare) {
    if (damage.kind != FrameDamage::Kind::Rects) return;
    std::vector<PixelRect>& rects = damage.rects;
    JoinTouching(rects);
    while (rects.size() > std::max<size_t>(1, maxRects)) {
        size_t bi = 0, bj = 1;
        long best = -1;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const long added = Union(rects[i], rects[j]).Area() - rects[i].Area() - rects[j].Area();
                if (best < 0 || added < best) best = added, bi = i, bj = j;
            }
        rects[bi] = Union(rects[bi], rects[bj]);
        rects.erase(rects.begin() + (long)bj);
        JoinTouching(rects);
    }
    if (rects.empty()) {
        damage.kind = FrameDamage::Kind::None;
    } else if ((double)damage.Area() > fullShare * (double)width * (double)height) {
        damage.kind = FrameDamage::Kind::Full;
        rects.clear();
    }
}

}  // namespace engine
