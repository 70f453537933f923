// The engine's pointer state, from events.
#include "engine/input.h"

#include <algorithm>

namespace engine {

void Input::BeginFrame() {
    pressedThisFrame_ = false;
    releasedThisFrame_ = false;
    letGo_ = false;
    keys_.clear();
    wheels_.clear();
    // A pointer released last frame has had its frame; the others start the frame still.
    std::erase_if(pointers_, [](const Pointer& p) { return p.released; });
    for (Pointer& p : pointers_) p.pressed = p.moved = false;
}

void Input::GiveWay() {
    Pointer* oldest = nullptr;
    for (Pointer& p : pointers_)
        if (!p.released && (!oldest || p.heard < oldest->heard)) oldest = &p;
    if (!oldest) return;
    oldest->released = true;
    std::erase_if(touches_, [&](const Touch& t) { return t.id == oldest->id; });
    if (oldest->id == primaryId_) {
        held_ = false;
        releasedThisFrame_ = true;
        primaryId_ = -1;
    }
}

void Input::ApplyPointer(const PointerEvent& e, bool primary) {
    auto it = std::find_if(pointers_.begin(), pointers_.end(), [&](const Pointer& p) { return p.id == e.id; });
    if (e.kind == PointerEvent::Down) {
        if (it == pointers_.end()) {
            // One let go is listed once more in the frame of its release, unless the
            // frame's list is full: then the first let go in it makes room (at most
            // kMaxPointers of the list are down, so there is one).
            if ((int)pointers_.size() >= kListedPointers)
                pointers_.erase(std::find_if(pointers_.begin(), pointers_.end(), [](const Pointer& p) { return p.released; }));
            pointers_.push_back({e.id, {e.x, e.y}, true, false, false, primary, heard_});
        } else {
            // Down again, with no release between (or lifted and put back within the
            // frame): it has been down all along.
            *it = {e.id, {e.x, e.y}, true, false, it->moved, primary || it->primary, heard_};
        }
        return;
    }
    if (it == pointers_.end() || it->released) return;
    it->position = {e.x, e.y};
    it->heard = heard_;
    if (e.kind == PointerEvent::Move) it->moved = true;
    if (e.kind == PointerEvent::Up) it->released = true;
}

bool Input::Apply(const PointerEvent& e) {
    ++heard_;
    if (e.kind == PointerEvent::Down) {
        const auto down = [&](const Pointer& p) { return p.id == e.id && !p.released; };
        const auto live = std::count_if(pointers_.begin(), pointers_.end(), [](const Pointer& p) { return !p.released; });
        if (live >= kMaxPointers && std::none_of(pointers_.begin(), pointers_.end(), down)) GiveWay();
    }
    if (e.id != 0) {
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.id == e.id; });
        if (e.kind == PointerEvent::Down && it == touches_.end()) touches_.push_back({e.id, {e.x, e.y}});
        if (e.kind == PointerEvent::Move && it != touches_.end()) it->position = {e.x, e.y};
        if (e.kind == PointerEvent::Up && it != touches_.end()) touches_.erase(it);
    }
    // The primary pointer: the mouse, or the first finger down while nothing else is.
    if (e.kind == PointerEvent::Down && primaryId_ < 0) primaryId_ = e.id;
    ApplyPointer(e, e.id == primaryId_);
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
    letGo_ = true;
    for (Pointer& p : pointers_) p.released = true;
    if (held_) releasedThisFrame_ = true;
    held_ = false;
    pressedThisFrame_ = false;
    primaryId_ = -1;
    touches_.clear();
}

}  // namespace engine
