// The on-screen keyboard: five octaves of 35 white and 25 black keys in virtual units.
// Every frame it turns every finger (each touch point, the mouse button, the computer
// keys of two octaves) into a pressed key with a velocity from how deep the key was
// touched, or, while locked, one finger into scrolling and zooming and two into a pinch;
// the mouse wheel scrolls and zooms it too. In every GUI pass the keys travel, a key
// reaching the bottom has its hammer strike once, and the keys and their name labels
// are drawn as strips cut from seven pictures of an octave by travel.
#pragma once

#include <array>
#include <cstdint>

#include "engine/input.h"
#include "engine/math.h"
#include "engine/resources/assets.h"
#include "engine/scene/scene.h"

namespace Tonvale {

class INSTRUMENT;

class KEYBOARD : public engine::Component {
public:
    static constexpr int kOctaves = 5;
    static constexpr int kBlackKeys = 25;
    static constexpr int kWhiteKeys = 35;
    static constexpr int kTravelStages = 7;
    // Travel of a key at the bottom.
    static constexpr float kBottom = 6;
    // The computer keys that play: two rows of an octave each (see ComputerKeySlot).
    static constexpr int kComputerKeys = 24;
    static constexpr int kMaxFingers = engine::Input::kListedPointers + kComputerKeys;

    // The slot of a computer key (engine::KeyEvent::key) on the two rows, -1 if it plays
    // nothing: Z S X D C V G B H N J M are C to B of the lower octave (slots 0 to 11), Q 2
    // W 3 E R 5 T 6 Y 7 U the same of the octave above (12 to 23).
    static int ComputerKeySlot(int key);

    void Start() override;
    // Pointer sampling.
    void Update() override;

    // Stores the vertical placement, advances the key mechanics and the hammers by one
    // step, then draws the key names and the keys.
    void Draw(float positionY, float height);
    // The red felt line across the full width.
    void DrawRedLine(float y, float height);
    void Lock();
    void Unlock();

    INSTRUMENT* Instrument = nullptr;
    engine::TextureHandle KeyNameCharsTexture;
    engine::TextureHandle RedLineTexture;
    std::array<engine::TextureHandle, kTravelStages> KeyboardTexture;
    int32_t OctaveCount = 0;
    int32_t BlackKeyCount = 0;
    int32_t WhiteKeyCount = 0;
    float KeyUpVelocity = 0;
    float KeyDownVelocityMin = 0;
    float KeyDownVelocityMax = 0;
    std::array<float, kBlackKeys> BlackKeyState{};
    std::array<float, kWhiteKeys> WhiteKeyState{};
    std::array<bool, kBlackKeys> BlackKeyIsDown{};
    std::array<bool, kWhiteKeys> WhiteKeyIsDown{};
    std::array<float, kBlackKeys> BlackKeyPosition{};
    std::array<float, kWhiteKeys> WhiteKeyPosition{};
    std::array<float, kBlackKeys> BlackKeyVelocity{};
    std::array<float, kWhiteKeys> WhiteKeyVelocity{};
    std::array<bool, kBlackKeys> BlackKeyHit{};
    std::array<bool, kWhiteKeys> WhiteKeyHit{};
    std::array<bool, kBlackKeys> BlackKeyPlay{};
    std::array<bool, kWhiteKeys> WhiteKeyPlay{};
    bool LockFlag = false;
    int32_t LockPositionX = 0;
    int32_t LockPositionY = 0;
    bool LockPositionFlag = false;
    int32_t KeyPositionX = 0;
    int32_t OldKeyPositionX = 0;
    float KeyZoomX = 0;
    float KeyZoomXMin = 0;
    float KeyZoomXMax = 0;
    float KeyZoomY = 0;
    float OldKeyZoomX = 0;
    int32_t MouseXOld = 0;
    int32_t MouseYOld = 0;
    float PositionY = 0;
    float Height = 0;

    // Texture paths: the seven key pictures by travel, the red line, the name atlas.
    static constexpr const char* kTexturePaths[] = {
        "Image/Keyboard/Key0", "Image/Keyboard/Key1",    "Image/Keyboard/Key2",        "Image/Keyboard/Key3",
        "Image/Keyboard/Key4", "Image/Keyboard/Key5",    "Image/Keyboard/Key6",        "Image/Keyboard/Redline",
        "Image/Keyboard/KeyNameChars",
    };

private:
    friend struct TestAccess;

    // A finger of this frame, in virtual units: a pointer (the mouse button or a touch
    // point) or a computer key on the centre of its piano key.
    struct Finger {
        int id;               // the pointer's id; a computer key's is -1 - its slot
        int32_t x, y;         // virtual units, mapped as the press samples map them
        engine::Vec2 pixels;  // surface pixels of a pointer, origin top-left
        bool presses;         // down at the end of the frame, or went down in it
        bool staying;         // still down at the end of the frame
        bool primary;         // the primary pointer
    };
    // A computer key held down: a finger on the centre of the key it went down on, so
    // that scrolling under it does not change the note.
    struct ComputerKey {
        bool held = false;
        bool pressedNow = false;  // went down this frame
        bool released = false;    // let go this frame
        int waiting = 0;          // went up before its key struck: frames it may still wait
        bool black = false;
        int index = -1;  // the piano key; -1 beyond the keyboard's last octave
    };
    // Two fingers pinching while locked.
    struct Pinch {
        bool active = false;
        int idA = 0, idB = 0;
        float distance = 1;  // pixels between the fingers when it began
        float zoom = 0;      // KeyZoomX when it began
        int32_t position = 0;  // KeyPositionX when it began
        float middle = 0;      // virtual x midway between the fingers when it began
    };

    void SetLockButtonState(bool state);
    void PointerPressedCallback(int32_t x, int32_t y);
    void PointerReleasedCallback();
    void PointerMovedInsideCallback(int32_t x, int32_t y);
    // The press sample's zone tests: sets the key under (x, y) down with its velocity,
    // and, when `holds`, marks it as held by a finger that stays down.
    void PressKeys(int32_t x, int32_t y, bool holds);
    void ReadComputerKeys(const engine::Input& input);
    bool Struck(const ComputerKey& key) const;
    void GatherFingers(const engine::Input& input);
    void PlayFingers();
    void DragFingers(int32_t x, int32_t y);
    void StartPinch(const Finger& a, const Finger& b);
    void MovePinch(const Finger& a, const Finger& b);
    void TurnWheel(const engine::WheelEvent& wheel, int32_t x);
    void LetGoOfKeys();
    // The keyboard's left end never comes right of the screen's left edge, its right end
    // never left of the middle of the screen.
    void ClampKeyPosition();
    // The octave whose C is the first white key wholly on screen.
    int FirstShownOctave() const;
    void KeyCentre(bool black, int index, int32_t& x, int32_t& y) const;
    void KeysAnimationUpdate();
    void HummerHitUpdate();
    void DrawKeyNames(float positionX, float positionY, float octaveWidth);
    void DrawTexture(const engine::Color& color, const engine::TextureHandle& texture, const engine::Rect& rectangle);
    void DrawTexture(const engine::Color& color, const engine::TextureHandle& texture, const engine::Rect& rectangle,
                     const engine::Rect& uv);

    std::array<Finger, kMaxFingers> fingers_{};
    int fingerCount_ = 0;
    int pointerCount_ = 0;  // the pointers come first among the fingers
    std::array<ComputerKey, kComputerKeys> computerKeys_{};
    // Keys held by a finger that stays down: a lifted finger lets go of the others only.
    std::array<bool, kBlackKeys> blackHeld_{};
    std::array<bool, kWhiteKeys> whiteHeld_{};
    Pinch pinch_;
    bool lockSeen_ = false;  // LockFlag as the last sampling found it
};

}  // namespace Tonvale
