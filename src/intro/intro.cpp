// The intro's life: creation, the per-frame work (music volume, loudness, music end,
// arrow blink), the disc and ring updates and the GUI pass that draws it all.
#include "intro/intro.h"

#include <algorithm>
#include <cmath>

#include "gfx/gfx.h"
#include "ui/ui.h"

namespace Zuvor {

namespace {
// The disc and every ring are centred a little above the middle of the screen, in the
// shape renderer's coordinates (the screen's height spans -1 to 1).
constexpr engine::Vec3 kDiscCentre{0, 0.095f, 0};
}  // namespace

void INTRO::Start() {
    engine::Context& ctx = Ctx();
    ArrowTexture = ctx.resources.LoadTexture("Intro/Texture/ArrowTexture");
    ArrowPointTexture = ctx.resources.LoadTexture("Intro/Texture/ArrowPointTexture");
    SunMaterial = ctx.MakeMaterial(ctx.resources.LoadShader("Intro/Shader/SunShader"));
    CircleList.clear();
    // One ring per loudness peak: room for a long piece, so that emitting a ring does
    // not allocate in the middle of the intro.
    CircleList.reserve(512);
    CreateSunMesh();
}

void INTRO::Update() {
    engine::Context& ctx = Ctx();
    // Looked up afresh each frame. An object without a player counts as silent: the
    // intro then leaves for the game scene instead of waiting for music that never ends.
    engine::AudioPlayer* player = Object().GetComponent<engine::AudioPlayer>();
    const bool playing = player && player->IsPlaying();
    // The music fades out with the picture but does not fade in with it. The last step
    // of a fade-out leaves Alpha a little below 0, which is no volume to give a voice.
    if (!playing) FlashUpFlag = false;
    if (player && (!playing || !FlashUpFlag)) player->SetVolume(std::max(0.0f, Alpha));
    // On a computer, Tab, Space or Enter does what a tap on the arrow does, from
    // the same point of the frame: after the music's volume, before the GUI passes.
    for (const engine::KeyEvent& k : ctx.input.Keys())
        if (k.down && !k.repeat &&
            (k.key == engine::KeyEvent::Tab || k.key == engine::KeyEvent::Space || k.key == engine::KeyEvent::Enter))
            FlashUpFlag = false;

    float spectrum[engine::Mixer::kSpectrumBins];
    ctx.Audio().GetSpectrum(spectrum);
    float sum = 0;
    for (float v : spectrum) sum += v;
    AudioAmplitude = std::max(0.0f, sum / (float)engine::Mixer::kSpectrumBins);

    ArrowAlpha = ArrowAlpha + ArrowFlashSpeed * ctx.frameTime;
}

float INTRO::PulseUpdate(float dt) {
    CircleSize = std::max(CircleSize - AudioDecrementSpeed * dt, 0.12f);
    const float size = CircleSize + AudioAmplitude * 5;
    // The drop is tested before the rise, against the flag the previous pass left: the
    // first pass smaller than its predecessor after a rise emits the ring.
    if (OldCircleSize > size && DecrementFlag) {
        CircleList.emplace_back(Vec2{0, 0.095f}, size);
        DecrementFlag = false;
    }
    if (size > OldCircleSize + 0.01f) DecrementFlag = true;
    OldCircleSize = size;
    return size;
}

void INTRO::RingUpdate(CIRCLE& ring, float dt) {
    ring.Size = ring.Size + CircleIncrement * 1.5f * dt;
    ring.Wide = ring.Wide + CircleIncrement * 0.2f * dt;
    ring.Color = ring.Color + CircleIncrement * (-2.0f) * dt;
}

void INTRO::GuiPass() {
    engine::Context& ctx = Ctx();
    engine::Gui& gui = ctx.gui;
    const float dt = ctx.frameTime;

    if (gui.CurrentEvent().type != engine::GuiEventKind::Paint) {
        if (UI::ControlTest(ArrowRectangle)) FlashUpFlag = false;
        return;
    }

    gui.color = {1, 1, 1, Alpha};
    UI::DrawTexture({0, 0, 1400, 1000}, gui.PlainWhite());

    const float size = PulseUpdate(dt);
    Ostra::GFX::DrawCircleFill(kDiscCentre, {1, 0, 0, Alpha}, size);

    // The count is read for every ring; a ring emitted above gets its first update and
    // draw in this very pass. Faded rings are still drawn, fully transparent.
    for (size_t i = 0; i < CircleList.size(); ++i) {
        CIRCLE& ring = CircleList[i];
        RingUpdate(ring, dt);
        Ostra::GFX::DrawCircleBar(kDiscCentre, {1, 0, 0, std::max(0.0f, ring.Color)}, ring.Size - ring.Wide,
                                  ring.Size + ring.Wide);
    }

    gui.color = {1, 1, 1, Alpha};
    UI::DrawTexture(DuridaRectangle, DuridaLogoTexture);

    // No clamping either way: a fade-in may end a little above 1, a fade-out a little
    // below 0; the pass that first finds Alpha <= 0 asks for the game scene.
    if (FlashUpFlag) {
        if (Alpha < 1) Alpha = Alpha + ColorSpeed * dt;
    } else {
        if (Alpha > 0)
            Alpha = Alpha - ColorSpeed * dt;
        else
            ctx.RequestScene("Game Scene");
    }

    gui.color = {1, 1, 1, Alpha};
    if (FlashUpFlag) {
        UI::DrawTexture(ArrowRectangle, ArrowTexture);
        const float s = std::sin(ArrowAlpha);
        gui.color = {1, 1, 1, s * s};
        UI::DrawTexture(ArrowRectangle, ArrowPointTexture);
    }
    gui.color = {1, 1, 1, 1};
}

}  // namespace Zuvor
