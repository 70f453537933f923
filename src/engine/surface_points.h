// Where a backend's pointer positions land on the drawing surface. A mouse position comes
// in the window's points (CSS pixels in a page), a finger as a fraction of the window on
// the desktop and in points in the browser; the engine works in surface (drawable)
// pixels, of which a HiDPI window has more than it has points.
#pragma once

#include "engine/math.h"

namespace engine {

inline Vec2 MouseToSurface(float x, float y, float windowW, float windowH, int surfaceW, int surfaceH) {
    const float sx = windowW > 0 ? (float)surfaceW / windowW : 1.0f;
    const float sy = windowH > 0 ? (float)surfaceH / windowH : 1.0f;
    return {x * sx, y * sy};
}

inline Vec2 FingerToSurface(float fx, float fy, int surfaceW, int surfaceH) {
    return {fx * (float)surfaceW, fy * (float)surfaceH};
}

}  // namespace engine
