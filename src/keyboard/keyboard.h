// The on-screen keyboard: five octaves of 35 white and 25 black keys in virtual units.
// Every frame it turns the pointer into a pressed key with a velocity from how deep the
// key was touched (or, while locked, into scrolling and zooming); in every GUI pass the
// keys travel, a key reaching the bottom has its hammer strike once, and the keys and
// their name labels are drawn as strips cut from seven pictures of an octave by travel.
#pragma once

#include <array>
#include <cstdint>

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

    void SetLockButtonState(bool state);
    void PointerPressedCallback(int32_t x, int32_t y);
    void PointerReleasedCallback();
    void PointerMovedInsideCallback(int32_t x, int32_t y);
    void KeysAnimationUpdate();
    void HummerHitUpdate();
    void DrawKeyNames(float positionX, float positionY, float octaveWidth);
    void DrawTexture(const engine::Color& color, const engine::TextureHandle& texture, const engine::Rect& rectangle);
    void DrawTexture(const engine::Color& color, const engine::TextureHandle& texture, const engine::Rect& rectangle,
                     const engine::Rect& uv);
};

}  // namespace Tonvale
