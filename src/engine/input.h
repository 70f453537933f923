// The engine's own pointer state, kept from input events (never from platform queries):
// the primary pointer (the mouse, or the first finger down) held and released this
// frame and its position, plus every touch point with its id.
#pragma once

#include <vector>

#include "engine/math.h"

namespace engine {

struct PointerEvent {
    enum Kind { Down, Move, Up } kind = Move;
    float x = 0, y = 0;  // surface pixels, origin top-left
    int id = 0;          // 0 for the mouse; touch ids are the platform's finger ids + 1
};

// A key of the computer keyboard: printable keys by their lower-case character ('z', '2',
// ' '), the others by the codes below.
struct KeyEvent {
    enum Code : int { Tab = 9, Enter = 13, Escape = 27, Space = 32 };
    bool down = true;
    int key = 0;
    bool repeat = false;  // the system's auto-repeat of a held key
};

// A turn of the mouse wheel (or a two-finger scroll on a touchpad): steps, positive to the
// right and away from the user.
struct WheelEvent {
    float dx = 0, dy = 0;
    bool ctrl = false;  // Ctrl held (zoom)
};

// The input of one frame, in the order it happened.
struct FrameInput {
    std::vector<PointerEvent> pointers;
    std::vector<KeyEvent> keys;
    std::vector<WheelEvent> wheels;
    // The window lost focus, was hidden or minimised, or the page went to the background:
    // every pointer, finger and key is let go at the start of the frame.
    bool releaseAll = false;

    void Clear() {
        pointers.clear();
        keys.clear();
        wheels.clear();
        releaseAll = false;
    }
};

class Input {
public:
    // Called by the runtime before the frame's events are applied.
    void BeginFrame();
    // Keys and wheel turns of this frame, in order.
    void ApplyKey(const KeyEvent& e) { keys_.push_back(e); }
    void ApplyWheel(const WheelEvent& e) { wheels_.push_back(e); }
    const std::vector<KeyEvent>& Keys() const { return keys_; }
    const std::vector<WheelEvent>& Wheels() const { return wheels_; }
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
    std::vector<KeyEvent> keys_;
    std::vector<WheelEvent> wheels_;
};

}  // namespace engine
