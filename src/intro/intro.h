// The intro splash: a white screen that fades in, a red disc pulsing with the loudness
// of the intro music, red rings emitted at its loudness peaks, the logo and a blinking
// start arrow. A tap on the arrow, or the end of the music, fades it all out and loads
// the game scene.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/audio_player.h"
#include "engine/context.h"
#include "engine/math.h"

namespace Zuvor {

using engine::MaterialHandle;
using engine::MeshHandle;
using engine::Rect;
using engine::TextureHandle;
using engine::Vec2;

class INTRO : public engine::Component {
public:
    // One ring: a band from Size - Wide to Size + Wide that grows, widens and fades.
    struct CIRCLE {
        CIRCLE(Vec2 center, float size) : Center(center), Size(size) {}
        Vec2 Center;
        float Size;
        float Wide = 0.005f;
        float Color = 0.5f;  // opacity; drawn as max(0, Color)
    };

    TextureHandle DuridaLogoTexture;
    Rect DuridaRectangle{0, 0, 100, 100};
    Rect ArrowRectangle{0, 0, 100, 100};
    float ArrowAlpha = 1;        // blink phase of the highlight, radians
    float ArrowFlashSpeed = 10;  // radians per second
    Vec2 SunCenter{0, 0};
    int32_t SunCount = 12;

    void Start() override;
    void Update() override;
    void GuiPass() override;

private:
    friend struct IntroProbe;  // tests read and drive the private state

    // Once per repaint pass: decays the disc, returns this pass's disc size and emits a
    // ring after a loudness peak.
    float PulseUpdate(float dt);
    // Once per repaint pass for every ring, just before it is drawn.
    void RingUpdate(CIRCLE& ring, float dt);
    void CreateSunMesh();
    void RenderSunMesh();

    std::vector<CIRCLE> CircleList;
    float AudioAmplitude = 0;
    float AudioDecrementSpeed = 0.5f;
    bool DecrementFlag = false;
    float OldCircleSize = 0;
    float CircleSize = 0;
    float CircleIncrement = 0.2f;
    float Alpha = 0;
    float ColorSpeed = 1;
    bool FlashUpFlag = true;
    TextureHandle ArrowTexture;
    TextureHandle ArrowPointTexture;
    MeshHandle SunMesh;
    MaterialHandle SunMaterial;
};

}  // namespace Zuvor
