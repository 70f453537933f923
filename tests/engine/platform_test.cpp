// The desktop backend's pointer positions on the drawing surface: a HiDPI window has
// more drawable pixels than window points, and fingers come as fractions of the window.
#include <gtest/gtest.h>

#include "engine/platform/sdl/surface_points.h"

using namespace engine;

TEST(DesktopPointers, MouseAndFingersLandOnSurfacePixels) {
    struct Case {
        const char* name;
        int windowW, windowH, surfaceW, surfaceH;
        float x, y;      // window points
        Vec2 expected;   // surface pixels
    } cases[] = {
        {"plain window", 1600, 1000, 1600, 1000, 800, 250, {800, 250}},
        {"HiDPI window, twice the pixels", 800, 500, 1600, 1000, 400, 125, {800, 250}},
        {"uneven scale in x and y", 1000, 400, 1500, 1000, 100, 100, {150, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 p = sdl::MouseToSurface(c.x, c.y, c.windowW, c.windowH, c.surfaceW, c.surfaceH);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
    }
    const Vec2 finger = sdl::FingerToSurface(0.25f, 0.75f, 1600, 1000);
    EXPECT_FLOAT_EQ(finger.x, 400);
    EXPECT_FLOAT_EQ(finger.y, 750);
}
