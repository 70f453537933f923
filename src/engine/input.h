// The engine's own pointer state, kept from input events (never from platform queries):
// the primary pointer (the mouse, or the first finger down) held and released this
// frame and its position, every touch point with its id, and every pointer (the mouse
// button or a finger) that is down at some moment of the frame. A release that never
// comes (a touch screen that drops one) cannot lock input out: when the table is full,
// the pointer heard from longest ago gives way to a new one.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace engine {

struct PointerEvent {
    enum Kind { Down, Move, Up } kind = Move;
    float x = 0, y = 0;  // surface pixels, origin top-left
    int id = 0;          // 0 for the mouse; fingers from 1 (see FingerIds in engine/input_policy.h)
};

// A key of the computer keyboard: printable keys by their lower-case character ('z', '2',
// ' '), the others by the codes below (the table of them all is engine/keys.h).
struct KeyEvent {
    // Ctrl never reaches the components: the core keeps it as the wheel's modifier.
    enum Code : int { Tab = 9, Enter = 13, Ctrl = 17, Escape = 27, Space = 32 };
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
    // At most this many pointers are down at once (ten fingers, the mouse and room to
    // spare). A new one beyond them takes the place of the one heard from longest ago,
    // which is let go; only lost releases fill the table, since no hands hold so many.
    static constexpr int kMaxPointers = 16;
    // At most this many are listed in a frame: those down and those let go in it.
    static constexpr int kListedPointers = 2 * kMaxPointers;

    Input() { pointers_.reserve(kListedPointers); }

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

    // A pointer that is down at some moment of this frame: the mouse while its button is
    // held (id 0) or a finger (its id). One that goes up is listed once more, in the frame
    // of its release; one that goes down and up within a frame has both flags.
    struct Pointer {
        int id;
        Vec2 position;  // the latest, in pixels, origin top-left
        bool pressed;   // went down this frame
        bool released;  // went up this frame, or everything was let go
        bool moved;     // moved this frame
        bool primary;   // the primary pointer, whose place is Position()
        uint64_t heard = 0;  // when its latest event came, in events counted by this input
    };
    // In the order they went down.
    const std::vector<Pointer>& Pointers() const { return pointers_; }
    // Everything was let go at the start of this frame (focus lost, window hidden).
    bool LetGo() const { return letGo_; }

private:
    void ApplyPointer(const PointerEvent& e, bool primary);
    // Lets go of the pointer down that was heard from longest ago, to make room.
    void GiveWay();

    bool held_ = false;
    bool pressedThisFrame_ = false;
    bool releasedThisFrame_ = false;
    int primaryId_ = -1;
    Vec2 position_;
    std::vector<Touch> touches_;
    std::vector<Pointer> pointers_;
    bool letGo_ = false;
    uint64_t heard_ = 0;  // events applied so far
    std::vector<KeyEvent> keys_;
    std::vector<WheelEvent> wheels_;
};

}  // namespace engine
