// The top panel of the game scene: leather, the staff with the logged notes, the piano's
// picture and name plate, logo, wheels, lock switch, volume button, and the record and
// play indicators. Three tap areas toggle the lock (which locks the keyboard for
// scrolling and zooming), the record flag and the play flag.
#pragma once

#include "engine/math.h"
#include "engine/resources/assets.h"
#include "engine/scene/scene.h"

namespace Tonvale {

class INSTRUMENT;
class KEYBOARD;
class SHEETMUSIC;

class MENU : public engine::Component {
public:
    void Start() override;
    // Tap handling.
    void Update() override;
    // Draws the panel; `height` is the leather's height in virtual units.
    void Draw(float height);

    INSTRUMENT* Instrument = nullptr;
    KEYBOARD* Keyboard = nullptr;
    SHEETMUSIC* SheetMusic = nullptr;
    // The pictures the panel draws. Pictures of other instruments that the panel never
    // shows are not loaded.
    engine::TextureHandle LogoTexture;
    engine::TextureHandle LeatherTexture;
    engine::TextureHandle LeftWheelTexture;
    engine::TextureHandle RightWheelTexture;
    engine::TextureHandle LockButtonTexture;
    engine::TextureHandle LockButton2Texture;
    engine::TextureHandle VolumeButtonTexture;
    engine::TextureHandle InstrumentZuvorTexture;
    engine::TextureHandle ZuvorTexture;
    engine::TextureHandle RecordTexture;
    engine::TextureHandle PlayTexture;
    bool LockButtonState = false;
    bool RecordButtonFlag = false;
    bool PlayButtonFlag = false;

    // Texture paths in loading order, one per texture field above.
    static constexpr const char* kTexturePaths[] = {
        "Image/Menu/Logo",         "Image/Menu/Leather",      "Image/Menu/LeftWheel",
        "Image/Menu/RightWheel",   "Image/Menu/LockButton",   "Image/Menu/LockButton2",
        "Image/Menu/VolumeButton", "Image/Menu/InstrumentZuvor", "Image/Menu/Texture/ZuvorTexture",
        "Image/Menu/RecordTexture", "Image/Menu/PlayTexture",
    };

private:
    friend struct TestAccess;
    void DrawSprite(const engine::Color& color, const engine::TextureHandle& texture, const engine::Rect& rectangle);
    // Toggles what lies under the release at `p` (pixels, origin bottom left).
    void TapAt(engine::Vec2 p);
};

}  // namespace Tonvale
