// Every finger on the keyboard: the touch points, the mouse button and the computer keys
// each press the key under them in the same sampling, so chords sound; a lifted finger
// lets go only of what no other finger holds. While locked, one finger drags as before
// and two pinch. The mouse wheel scrolls and, with Ctrl, zooms.
#include <cmath>

#include "engine/context.h"
#include "keyboard/key_zones.h"
#include "keyboard/keyboard.h"

namespace Tonvale {

namespace {

using namespace key_zones;

// The two rows of computer keys, C to B, by their place on a US keyboard: the lower row
// plays the white keys on Z X C V B N M with the black keys above them on S D G H J, the
// upper row the same on Q W E R T Y U with 2 3 5 6 7.
constexpr char kRows[KEYBOARD::kComputerKeys + 1] = "zsxdcvgbhnjmq2w3er5t6y7u";
// Semitone n of an octave (C = 0) as a key of its colour: black if set, and its number
// among the keys of that colour in the octave.
struct Step {
    bool black;
    int n;
};
constexpr Step kSemitones[12] = {{false, 0}, {true, 0}, {false, 1}, {true, 1}, {false, 2}, {false, 3},
                                 {true, 2},  {false, 4}, {true, 3}, {false, 5}, {true, 4}, {false, 6}};

// Frames a computer key let go before its strike stays down at most.
constexpr int kComputerKeyWait = 3;

// Four wheel steps with Ctrl double the zoom (or halve it).
constexpr float kWheelZoomSteps = 4;

}  // namespace

int KEYBOARD::ComputerKeySlot(int key) {
    for (int i = 0; i < kComputerKeys; ++i)
        if (kRows[i] == key) return i;
    return -1;
}

int KEYBOARD::FirstShownOctave() const {
    const float W = KeyZoomX * 600.0f;
    const float f = W * kWhiteKeyWidth;
    float X = (float)KeyPositionX;
    for (int m = 0; m < kOctaves; ++m) {
        if (X >= 0 && X + f <= 1600.0f) return m;
        X += W;
    }
    // Zoomed in so far that no C is wholly on screen: the octave at the screen's left.
    const int m = (int)(-(float)KeyPositionX / W);
    return m < 0 ? 0 : m >= kOctaves ? kOctaves - 1 : m;
}

void KEYBOARD::KeyCentre(bool black, int index, int32_t& x, int32_t& y) const {
    const float W = KeyZoomX * 600.0f;
    const int m = black ? index / 5 : index / 7;
    // The octave's left end formed as the press samples form it.
    float X = (float)KeyPositionX;
    for (int i = 0; i < m; ++i) X += W;
    float start, end, middle;
    if (black) {
        const Zone& z = kBlackUpper[index % 5];
        start = W * z.start + X;
        end = (W * z.start + W * z.width) + X;
        middle = PositionY + Height * kUpperBand * 0.5f;
    } else {
        const int n = index % 7;
        const float f = W * kWhiteKeyWidth;
        start = f * (float)n + X;
        end = n < 6 ? (f * (float)n + f) + X : (W * kLastWhiteKeyWidth + f * 6.0f) + X;
        middle = PositionY + Height * kUpperBand + Height * kLowerBand * 0.5f;
    }
    x = (int32_t)((start + end) * 0.5f);
    y = (int32_t)middle;
}

bool KEYBOARD::Struck(const ComputerKey& key) const {
    return key.index < 0 || (key.black ? BlackKeyPlay[key.index] : WhiteKeyPlay[key.index]);
}

void KEYBOARD::ReadComputerKeys(const engine::Input& input) {
    for (ComputerKey& k : computerKeys_) {
        if (k.released) k = ComputerKey{};
        k.pressedNow = false;
        // A key let go before its hammer struck stays down until it has, for a few
        // frames at most: a computer key makes no GUI event, so its frame may run only
        // two of the three passes a key at the centre needs, and a quick tap would
        // otherwise never sound.
        if (k.waiting > 0 && (Struck(k) || --k.waiting == 0)) {
            k.waiting = 0;
            k.released = true;
        }
        if (input.LetGo() && k.held) k.released = true;
    }
    for (const engine::KeyEvent& e : input.Keys()) {
        const int slot = ComputerKeySlot(e.key);
        if (slot < 0) continue;
        ComputerKey& k = computerKeys_[slot];
        if (e.down) {
            // The system's auto-repeat, or a key that is down already, does nothing.
            if (e.repeat || (k.held && !k.released && k.waiting == 0)) continue;
            if (k.held) {
                // Pressed again before it was let go: it has stayed down.
                k.released = false;
                k.waiting = 0;
                continue;
            }
            const int octave = FirstShownOctave() + slot / 12;
            const Step step = kSemitones[slot % 12];
            k.held = k.pressedNow = true;
            k.black = step.black;
            k.index = octave < kOctaves ? (step.black ? 5 * octave : 7 * octave) + step.n : -1;
        } else if (k.held && !k.released && k.waiting == 0) {
            if (Struck(k) && !k.pressedNow)
                k.released = true;
            else
                k.waiting = kComputerKeyWait;
        }
    }
}

void KEYBOARD::GatherFingers(const engine::Input& input) {
    const engine::Context& ctx = Ctx();
    const float SW = (float)ctx.screenWidth;
    const float SH = (float)ctx.screenHeight;
    int n = 0;
    for (const engine::Input::Pointer& p : input.Pointers()) {
        if (n == engine::Input::kListedPointers) break;
        // Mapped exactly as the primary pointer is: origin at the bottom-left first.
        const float bottomUp = SH - p.position.y;
        const int32_t x = (int32_t)(p.position.x * 1600.0f / SW);
        const int32_t y = 1000 - (int32_t)(bottomUp * 1000.0f / SH);
        fingers_[n++] = {p.id, x, y, p.position, !p.released || p.pressed, !p.released, p.primary};
    }
    pointerCount_ = n;
    for (int slot = 0; slot < kComputerKeys; ++slot) {
        const ComputerKey& k = computerKeys_[slot];
        if (!k.held || k.index < 0) continue;
        Finger f{-1 - slot, 0, 0, {}, !k.released || k.pressedNow, !k.released, false};
        KeyCentre(k.black, k.index, f.x, f.y);
        fingers_[n++] = f;
    }
    fingerCount_ = n;
}

void KEYBOARD::PlayFingers() {
    // The down flags are cleared once, then every finger sets the key under it with the
    // velocity of its own depth; one finger alone is one pointer's press sample.
    bool anyPress = false, anyLifted = false;
    for (int i = 0; i < fingerCount_; ++i) {
        anyPress = anyPress || fingers_[i].presses;
        anyLifted = anyLifted || !fingers_[i].staying;
    }
    blackHeld_.fill(false);
    whiteHeld_.fill(false);
    if (anyPress) {
        BlackKeyIsDown.fill(false);
        WhiteKeyIsDown.fill(false);
        for (int i = 0; i < fingerCount_; ++i)
            if (fingers_[i].presses) PressKeys(fingers_[i].x, fingers_[i].y, fingers_[i].staying);
    }
    if (!anyLifted) return;
    // A lifted finger lets go of every key that no finger still down holds; those keys
    // stay down without a break, so they neither rise nor strike again. With no finger
    // left this is one pointer's release: every key and velocity cleared.
    for (int i = 0; i < kBlackKeys; ++i)
        if (!blackHeld_[i]) {
            BlackKeyIsDown[i] = false;
            BlackKeyVelocity[i] = 0;
        }
    for (int i = 0; i < kWhiteKeys; ++i)
        if (!whiteHeld_[i]) {
            WhiteKeyIsDown[i] = false;
            WhiteKeyVelocity[i] = 0;
        }
}

void KEYBOARD::DragFingers(int32_t x, int32_t y) {
    // Only pointers drag; held computer keys play nothing while locked.
    int staying[2] = {-1, -1};
    int stayingCount = 0;
    for (int i = 0; i < pointerCount_; ++i)
        if (fingers_[i].staying) {
            if (stayingCount < 2) staying[stayingCount] = i;
            ++stayingCount;
        }

    if (stayingCount >= 2) {
        // The first two fingers down pinch; a new pair begins afresh from where the
        // keyboard stands.
        const Finger& a = fingers_[staying[0]];
        const Finger& b = fingers_[staying[1]];
        if (!pinch_.active || pinch_.idA != a.id || pinch_.idB != b.id)
            StartPinch(a, b);
        else
            MovePinch(a, b);
        LockPositionFlag = true;
        return;
    }
    if (pinch_.active) {
        // Down to one finger: it drags on from where the keyboard stands.
        pinch_.active = false;
        LockPositionFlag = false;
        if (stayingCount == 1) PointerPressedCallback(fingers_[staying[0]].x, fingers_[staying[0]].y);
        return;
    }
    if (pointerCount_ == 0) {
        if (x != MouseXOld || y != MouseYOld) PointerMovedInsideCallback(x, y);
        return;
    }
    // One finger: one pointer's press, release and move, in that order.
    const Finger& d = fingers_[0];
    if (d.presses) PointerPressedCallback(d.x, d.y);
    if (!d.staying) PointerReleasedCallback();
    // Another finger's place is not kept from frame to frame; moving it to where it
    // already is changes nothing, since a drag is measured from its start.
    if (!d.primary || d.x != MouseXOld || d.y != MouseYOld) PointerMovedInsideCallback(d.x, d.y);
    // A finger that went down as the dragging one lifted takes the drag over at once.
    if (!d.staying && stayingCount == 1) PointerPressedCallback(fingers_[staying[0]].x, fingers_[staying[0]].y);
}

namespace {

float PixelDistance(engine::Vec2 a, engine::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// How far the left end moves so that the keyboard point that was at screen x `from`,
// with the left end at `position` and the zoom `zoom`, comes to screen x `to` at the
// zoom `newZoom`. Measured as a change, and rounded, so that standing still moves
// nothing and a step and its opposite cancel out.
int32_t KeepUnder(float from, int32_t position, float zoom, float to, float newZoom) {
    const float point = (from - (float)position) / (zoom * 600.0f);  // in octave widths
    return (int32_t)std::lround((to - from) - point * (newZoom * 600.0f - zoom * 600.0f));
}

}  // namespace

void KEYBOARD::StartPinch(const Finger& a, const Finger& b) {
    pinch_.active = true;
    pinch_.idA = a.id;
    pinch_.idB = b.id;
    // Two fingers on one spot would make any spread an endless zoom; the clamps hold
    // it, and a pixel is the least distance a pinch is measured from.
    pinch_.distance = std::fmax(PixelDistance(a.pixels, b.pixels), 1.0f);
    pinch_.zoom = KeyZoomX;
    pinch_.position = KeyPositionX;
    pinch_.middle = ((float)a.x + (float)b.x) * 0.5f;
}

void KEYBOARD::MovePinch(const Finger& a, const Finger& b) {
    // The octave width follows the fingers' spread.
    KeyZoomX = pinch_.zoom * (PixelDistance(a.pixels, b.pixels) / pinch_.distance);
    if (KeyZoomX < KeyZoomXMin) KeyZoomX = KeyZoomXMin;
    if (KeyZoomX > KeyZoomXMax) KeyZoomX = KeyZoomXMax;
    // The keyboard point that lay midway between the fingers when the pinch began stays
    // midway between them.
    const float middle = ((float)a.x + (float)b.x) * 0.5f;
    KeyPositionX = pinch_.position + KeepUnder(pinch_.middle, pinch_.position, pinch_.zoom, middle, KeyZoomX);
    ClampKeyPosition();
}

void KEYBOARD::TurnWheel(const engine::WheelEvent& wheel, int32_t x) {
    if (wheel.ctrl) {
        // Zoom about the mouse: the keyboard point under it stays there.
        const float zoom = KeyZoomX;
        KeyZoomX = KeyZoomX * std::exp2(wheel.dy / kWheelZoomSteps);
        if (KeyZoomX < KeyZoomXMin) KeyZoomX = KeyZoomXMin;
        if (KeyZoomX > KeyZoomXMax) KeyZoomX = KeyZoomXMax;
        KeyPositionX += KeepUnder((float)x, KeyPositionX, zoom, (float)x, KeyZoomX);
    } else {
        // One white key a step: turning away from the user, or to the left, shows the
        // lower keys.
        const float step = KeyZoomX * 600.0f * kWhiteKeyWidth;
        KeyPositionX += (int32_t)std::lround((wheel.dy - wheel.dx) * step);
    }
    ClampKeyPosition();
    // A drag or a pinch in progress goes on from where the wheel left the keyboard.
    if (!LockFlag || !LockPositionFlag) return;
    if (pinch_.active) {
        const Finger* a = nullptr;
        const Finger* b = nullptr;
        for (int i = 0; i < pointerCount_; ++i) {
            if (fingers_[i].id == pinch_.idA) a = &fingers_[i];
            if (fingers_[i].id == pinch_.idB) b = &fingers_[i];
        }
        if (a && b) StartPinch(*a, *b);
        return;
    }
    for (int i = 0; i < pointerCount_; ++i)
        if (fingers_[i].staying) {
            LockPositionX = fingers_[i].x;
            LockPositionY = fingers_[i].y;
            OldKeyPositionX = KeyPositionX;
            OldKeyZoomX = KeyZoomX;
            return;
        }
}

void KEYBOARD::LetGoOfKeys() {
    BlackKeyIsDown.fill(false);
    WhiteKeyIsDown.fill(false);
    BlackKeyVelocity.fill(0);
    WhiteKeyVelocity.fill(0);
}

}  // namespace Tonvale
