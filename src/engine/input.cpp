// The engine's pointer state, from events.
#include "engine/input.h"

#include <algorithm>

namespace engine {

void Input::BeginFrame() {
    pressedThisFrame_ = false;
    releasedThisFrame_ = false;
    keys_.clear();
    wheels_.clear();
}

bool Input::Apply(const PointerEvent& e) {
    if (e.id != 0) {
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.id == e.id; });
        if (e.kind == PointerEvent::Down && it == touches_.end()) touches_.push_back({e.id, {e.x, e.y}});
        if (e.kind == PointerEvent::Move && it != touches_.end()) it->position = {e.x, e.y};
        if (e.kind == PointerEvent::Up && it != touches_.end()) touches_.erase(it);
    }
    // The primary pointer: the mouse, or the first finger down while nothing else is.
    if (e.kind == PointerEvent::Down && primaryId_ < 0) primaryId_ = e.id;
    bool primary = e.id == primaryId_ || (primaryId_ < 0 && e.kind == PointerEvent::Move && e.id == 0);
    if (!primary) return false;
    position_ = {e.x, e.y};
    if (e.kind == PointerEvent::Down) {
        held_ = true;
        pressedThisFrame_ = true;
    } else if (e.kind == PointerEvent::Up) {
        held_ = false;
        releasedThisFrame_ = true;
        primaryId_ = -1;
    }
    return true;
}

void Input::ReleaseAll() {
    if (held_) releasedThisFrame_ = true;
    held_ = false;
    pressedThisFrame_ = false;
    primaryId_ = -1;
    touches_.clear();
}

}  // namespace engine
