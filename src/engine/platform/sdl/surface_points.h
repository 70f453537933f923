// Where SDL's pointer positions land on the drawing surface. Mouse positions arrive in
// window points and fingers as fractions of the window; the engine works in surface
// (drawable) pixels, of which a HiDPI window has more than it has points.
#pragma once

#include "engine/math.h"

namespace engine::sdl {

inline Vec2 MouseToSurface(float x, float y, int windowW, int windowH, int surfaceW, int surfaceH) {
    const float sx = windowW > 0 ? (float)surfaceW / (float)windowW : 1.0f;
    const float sy = windowH > 0 ? (float)surfaceH / (float)windowH : 1.0f;
    return {x * sx, y * sy};
}

inline Vec2 FingerToSurface(float fx, float fy, int surfaceW, int surfaceH) {
    return {fx * (float)surfaceW, fy * (float)surfaceH};
}

}  // namespace engine::sdl
