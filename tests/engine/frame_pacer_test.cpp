// The 60-per-second beat: on displays of 60, 120 and 144 Hz with jitter the frames come
// 60 a second, and a frame that came late restarts the beat rather than rushing to catch up.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/frame_pacer.h"

using engine::FramePacer;

TEST(FramePacer, AnAnimationFrameRunsSixtyFramesASecondOnAnyDisplay) {
    struct Case {
        double hz;
        double jitter;  // each refresh early or late by up to this, in seconds
        int frames;     // over ten seconds
    } cases[] = {{60, 0.002, 600}, {120, 0.001, 600}, {144, 0.001, 600}, {240, 0.0005, 600}, {30, 0.001, 300}};
    for (const Case& c : cases) {
        FramePacer pacer;
        int frames = 0;
        for (int i = 0; i < (int)(10 * c.hz); ++i) {
            const double now = 5 + i / c.hz + c.jitter * std::sin(i * 1.7);
            if (!pacer.Due(now)) continue;
            pacer.Begin(now);
            ++frames;
        }
        EXPECT_NEAR(frames, c.frames, 1) << c.hz << " Hz";
    }
}

TEST(FramePacer, TheDesktopSleepsToTheBeatAndALateFrameRestartsIt) {
    FramePacer pacer;
    pacer.Begin(1.0);
    EXPECT_DOUBLE_EQ(pacer.Next(), 1.0 + FramePacer::kPeriod);
    // Woken a little late: the beat stays, it does not drift with the lateness.
    pacer.Begin(1.0 + FramePacer::kPeriod + 0.002);
    EXPECT_DOUBLE_EQ(pacer.Next(), 1.0 + 2 * FramePacer::kPeriod);
    // A frame more than a period late: the beat starts again from it.
    pacer.Begin(2.0);
    EXPECT_DOUBLE_EQ(pacer.Next(), 2.0 + FramePacer::kPeriod);
    EXPECT_FALSE(pacer.Due(2.0 + FramePacer::kPeriod * 0.7));
    EXPECT_TRUE(pacer.Due(2.0 + FramePacer::kPeriod * 0.8));
}
