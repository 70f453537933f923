// The backends' pointer positions on the drawing surface: a HiDPI window (or a page at a
// device pixel ratio) has more drawable pixels than points, and SDL's fingers come as
// fractions of the window.
#include <gtest/gtest.h>

#include "engine/surface_points.h"

using namespace engine;

TEST(SurfacePoints, MouseAndFingersLandOnSurfacePixels) {
    struct Case {
        const char* name;
        float windowW, windowH;
        int surfaceW, surfaceH;
        float x, y;     // window points
        Vec2 expected;  // surface pixels
    } cases[] = {
        {"plain window", 1600, 1000, 1600, 1000, 800, 250, {800, 250}},
        {"HiDPI window, twice the pixels", 800, 500, 1600, 1000, 400, 125, {800, 250}},
        {"uneven scale in x and y", 1000, 400, 1500, 1000, 100, 100, {150, 250}},
        {"a page of fractional CSS size at a ratio of 1.5", 400.5f, 300, 601, 450, 200.25f, 150, {300.5f, 225}},
        {"no area yet", 0, 0, 1600, 1000, 10, 20, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 p = MouseToSurface(c.x, c.y, c.windowW, c.windowH, c.surfaceW, c.surfaceH);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
    }
    const Vec2 finger = FingerToSurface(0.25f, 0.75f, 1600, 1000);
    EXPECT_FLOAT_EQ(finger.x, 400);
    EXPECT_FLOAT_EQ(finger.y, 750);
}
