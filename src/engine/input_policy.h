// What a backend's facts mean for a frame's input, decided here once for every backend.
// A focus loss or a hidden surface lets everything go, and what came before it belongs to
// the surface that went away; no frame runs while the surface is hidden, and the release
// waits for the next frame that does. The platform's finger ids become the engine's small
// ones. Ctrl held turns the wheel into a zoom. A release in the frame of its press waits
// for the next frame, and a pointer far off the surface is let go.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/input.h"

namespace engine {

struct PlatformEvent;

// The engine's ids of the platform's fingers: 1 and up, the lowest free one, so that ids
// stay small whatever the platform numbers its touches by (a 64-bit id, an address), and
// never the mouse's 0 nor another finger's. A finger whose release was lost keeps its id
// until the table is full; then the one heard from longest ago gives its id to the new
// finger, whose press the engine takes for that finger put down again. The table holds
// more fingers than Input holds pointers, so that it is Input that lets the oldest go
// first, with its keys.
class FingerIds {
public:
    static constexpr int kCapacity = Input::kListedPointers;

    // The id of a finger going down: its own if it is down already, else a free one.
    int Down(uint64_t platformId);
    // The id of a finger that is down; 0 for one that is not.
    int Find(uint64_t platformId);
    // The finger went up: its id is free again.
    void Up(uint64_t platformId);
    void Clear() { fingers_.clear(); }

private:
    struct Finger {
        uint64_t platformId;
        int id;
        uint64_t heard;  // when it was last heard of
    };
    std::vector<Finger> fingers_;
    uint64_t heard_ = 0;
};

class InputPolicy {
public:
    // Starts the input of the next frame, after what the last frame held over, from the
    // backend's facts of one poll.
    void Take(const std::vector<PlatformEvent>& facts);
    // From a Hidden fact to a Shown one: no frame runs meanwhile.
    bool Hidden() const { return hidden_; }
    // No frame runs this time (hidden, or no area): what was taken is dropped, but a
    // release-all waits for the next frame that runs.
    void Skip();
    // The input of the frame about to run; scripts and hooks add to it.
    FrameInput& Frame() { return frame_; }
    // Readies Frame() to run on a surface of `width` x `height` pixels: a release in the
    // frame of its press is held over to the next frame (CarryQuickReleases), and every
    // position is clamped around the surface, a pointer from beyond that let go.
    void Settle(int width, int height);

private:
    void LetGoOfAll();

    FingerIds fingers_;
    FrameInput frame_;
    std::vector<PointerEvent> carried_;  // held over to the next frame
    bool releasePending_ = false;        // a release-all that came while no frame ran
    bool hidden_ = false;
    bool ctrl_ = false;  // a Ctrl key is down
};

// A click or tap that goes down and up within one frame (a slow frame, or a very quick
// tap) would never be seen held by the per-frame sampling, and the key under it would
// not sound. Such a release, and every event after it, moves from `events` into
// `carried`, for the next frame: on the desktop, in the browser and in scripted runs alike.
void CarryQuickReleases(std::vector<PointerEvent>& events, std::vector<PointerEvent>& carried);

// Keeps a pointer position within one surface size around the surface (NaN goes to 0), so
// that the components' integer sampling and drag sums stay in range. False when the
// position lay beyond that: far off the surface, where nothing is to be played.
bool ClampToSurface(PointerEvent& e, int width, int height);

}  // namespace engine
