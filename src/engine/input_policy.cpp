// The core's reading of the backends' input facts.
#include "engine/input_policy.h"

#include <algorithm>

#include "engine/keys.h"
#include "engine/platform/platform.h"

namespace engine {

// Turns the platform's events into one frame's input. Take rebuilds the frame, mapping platform
// finger ids to small ones and a lost focus to a release of everything; Settle then holds quick
// releases back for the next Take and bounds the positions. Held Ctrl, the fingers down and the
// carried events outlive the frame.
int FingerIds::Down(uint64_t platformId) {
    if (int id = Find(platformId)) return id;
    if ((int)fingers_.size() >= kCapacity) {
        // Only fingers whose release was lost fill the table: the one heard from longest
        // ago gives its id to the new finger.
        auto oldest = std::min_element(fingers_.begin(), fingers_.end(),
                                       [](const Finger& a, const Finger& b) { return a.heard < b.heard; });
        *oldest = {platformId, oldest->id, ++heard_};
        return oldest->id;
    }
    // The smallest free id: with 1 and 3 down, the new finger gets 2. Counting starts at 1 because
    // 0 is the mouse, and Find's answer for an unknown finger.
    int id = 1;
    while (std::any_of(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == id; })) ++id;
    fingers_.push_back({platformId, id, ++heard_});
    return id;
}

// A lookup also counts as hearing from the finger, so one that keeps moving is not the one Down
// replaces.
int FingerIds::Find(uint64_t platformId) {
    for (Finger& f : fingers_)
        if (f.platformId == platformId) {
            f.heard = ++heard_;
            return f.id;
        }
    return 0;
}

void FingerIds::Up(uint64_t platformId) {
    std::erase_if(fingers_, [&](const Finger& f) { return f.platformId == platformId; });
}

void InputPolicy::Take(const std::vector<PlatformEvent>& facts) {
    frame_.Clear();
    // Carried events go ahead of the new facts, as they happened earlier; their ids are already
    // mapped.
    frame_.pointers.swap(carried_);
    carried_.clear();
    frame_.releaseAll = releasePending_;
    releasePending_ = false;
    for (const PlatformEvent& e : facts) {
        switch (e.kind) {
            case PlatformEvent::Pointer: {
                int id = 0;
                if (e.finger) {
                    id = e.pointer == PointerEvent::Down ? fingers_.Down(e.fingerId) : fingers_.Find(e.fingerId);
                    // A finger that is not down (let go with everything else): its moves
                    // and its release mean nothing.
                    if (id == 0) break;
                    if (e.pointer == PointerEvent::Up) fingers_.Up(e.fingerId);
                }
                frame_.pointers.push_back({e.pointer, e.x, e.y, id});
                break;
            }
            case PlatformEvent::Key: {
                const int key = KeyOfUsage(e.usage);
                if (key == KeyEvent::Ctrl)
                    ctrl_ = e.down;
                else if (key)
                    frame_.keys.push_back({e.down, key, e.repeat});
                break;
            }
            case PlatformEvent::Wheel: frame_.wheels.push_back({e.x, e.y, ctrl_ || e.ctrl}); break;
            case PlatformEvent::Hidden:
                hidden_ = true;
                LetGoOfAll();
                break;
            case PlatformEvent::FocusLost: LetGoOfAll(); break;
            case PlatformEvent::Shown: hidden_ = false; break;
        }
    }
}

// Facts later in the same list are still added, and the release applies before them. With the
// fingers forgotten, their late moves and releases find id 0 and are dropped.
void InputPolicy::LetGoOfAll() {
    // What came before belongs to the surface that went away.
    frame_.pointers.clear();
    frame_.keys.clear();
    frame_.wheels.clear();
    frame_.releaseAll = true;
    fingers_.Clear();
    ctrl_ = false;
}

// The next Take clears the frame, so a release in a skipped frame must be remembered here; its
// other events are dropped.
void InputPolicy::Skip() { releasePending_ = frame_.releaseAll; }

void InputPolicy::Settle(int width, int height) {
    // Carrying comes first, so carried events are bounded by the surface size of the frame that
    // receives them.
    CarryQuickReleases(frame_.pointers, carried_);
    for (PointerEvent& e : frame_.pointers)
        if (!ClampToSurface(e, width, height)) e.kind = PointerEvent::Up;
}

// Cuts the list at the first release whose press is in it too: Down 1, Move 1, Up 1, Down 2 leaves
// the first two, and the rest moves to `carried` in order.
void CarryQuickReleases(std::vector<PointerEvent>& events, std::vector<PointerEvent>& carried) {
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != PointerEvent::Up) continue;
        for (size_t j = 0; j < i; ++j)
            if (events[j].kind == PointerEvent::Down && events[j].id == events[i].id) {
                carried.assign(events.begin() + (long)i, events.end());
                events.resize(i);
                return;
            }
    }
}

bool ClampToSurface(PointerEvent& e, int width, int height) {
    bool near = true;
    auto sane = [&](float v, int size) {
        // At least 1, so that an empty surface still gives a valid range. At width 1000, x = 1500
        // stays, while 2500 becomes 2000 and makes the result false.
        const float s = (float)std::max(size, 1);
        near = near && v >= -s && v <= 2 * s;  // false for NaN too
        return v == v ? std::clamp(v, -s, 2 * s) : 0.0f;  // NaN: the surface's corner
    };
    e.x = sane(e.x, width);
    e.y = sane(e.y, height);
    return near;
}

}  // namespace engine
