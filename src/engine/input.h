// The engine's own pointer state, kept from input events (never from platform queries):
// the primary pointer (the mouse, or the first finger down) held and released this
// frame and its position, plus every touch point with its id.
#pragma once

#include <vector>

#include "engine/math.h"

namespace engine {

struct PointerEvent {
    enum Kind { Down, Move, Up } kind = Move;
    float x = 0, y = 0;  // window pixels, origin top-left
    int id = 0;          // 0 for the mouse; touch ids are the platform's finger ids + 1
};

class Input {
public:
    // Called by the runtime before the frame's events are applied.
    void BeginFrame();
    // Applies one event; returns true when it concerns the primary pointer.
    bool Apply(const PointerEvent& e);
    // The window lost focus or the app went to the background: release everything,
    // so that no key stays down.
    void ReleaseAll();

    // Primary pointer button held at any moment of this frame.
    bool Held() const { return held_ || pressedThisFrame_; }
    bool Pressed() const { return pressedThisFrame_; }
    bool Released() const { return releasedThisFrame_; }
    // Position in pixels, origin top-left.
    Vec2 Position() const { return position_; }
    // The same point with the origin at the bottom-left: y = screen height - y.
    Vec2 PositionBottomLeft(int screenHeight) const {
        return {position_.x, (float)screenHeight - position_.y};
    }

    struct Touch {
        int id;
        Vec2 position;
    };
    const std::vector<Touch>& Touches() const { return touches_; }

private:
    bool held_ = false;
    bool pressedThisFrame_ = false;
    bool releasedThisFrame_ = false;
    int primaryId_ = -1;
    Vec2 position_;
    std::vector<Touch> touches_;
};

}  // namespace engine
