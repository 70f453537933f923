// The 60-per-second beat of the frames where nothing else keeps it: the desktop without
// vsync sleeps until the next beat, and the browser's animation frame skips the display
// refreshes that come before it (every other one on a 120 Hz display). The engine counts
// its fades and its key travel in frames, so frames come 60 a second whatever the display.
#pragma once

namespace engine {

class FramePacer {
public:
    static constexpr double kPeriod = 1.0 / 60.0;

    // Whether a frame is due at `now` (seconds). A quarter of a period early counts, so
    // that a 60 Hz display's jitter skips no frame.
    bool Due(double now) const { return next_ < 0 || now >= next_ - kPeriod / 4; }
    // A frame begins at `now`: the next is due one period after this one's beat, or, for
    // a frame that came more than a period late, one period from now (the beat restarts).
    void Begin(double now) { next_ = next_ < 0 || now > next_ + kPeriod ? now + kPeriod : next_ + kPeriod; }
    // When the next frame is due.
    double Next() const { return next_; }

private:
    double next_ = -1;  // none yet
};

}  // namespace engine
