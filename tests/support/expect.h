// Field-by-field checks of the engine's small value types, so that a failure names the
// field that is off.
#pragma once

#include <gtest/gtest.h>

#include "engine/math.h"

namespace testing_support {

// Equal to float precision (within 4 units in the last place).
inline void ExpectRect(const engine::Rect& got, const engine::Rect& want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.width, want.width);
    EXPECT_FLOAT_EQ(got.height, want.height);
}

inline void ExpectRect(const engine::Rect& got, const engine::Rect& want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.width, want.width, tolerance);
    EXPECT_NEAR(got.height, want.height, tolerance);
}

// Within `tolerance` in each coordinate; exactly equal when it is 0.
inline void ExpectNear(const engine::Vec3& got, const engine::Vec3& want, float tolerance = 0) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

}  // namespace testing_support
