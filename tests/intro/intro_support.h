// Shared by the intro tests: a headless engine with stand-ins for the intro's textures
// and shaders, an intro scene built around a given music clip, a "Game Scene" to leave
// for, and a probe that reads and drives the intro's private state.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_player.h"
#include "gfx/gfx.h"
#include "intro/intro.h"
#include "support/fixture.h"

namespace Zuvor {

struct IntroProbe {
    INTRO& intro;
    float& Alpha() { return intro.Alpha; }
    bool& FlashUpFlag() { return intro.FlashUpFlag; }
    bool& DecrementFlag() { return intro.DecrementFlag; }
    float& AudioAmplitude() { return intro.AudioAmplitude; }
    float& CircleSize() { return intro.CircleSize; }
    std::vector<INTRO::CIRCLE>& Rings() { return intro.CircleList; }
    const TextureHandle& ArrowTexture() { return intro.ArrowTexture; }
    const TextureHandle& ArrowPointTexture() { return intro.ArrowPointTexture; }
    const MeshHandle& SunMesh() { return intro.SunMesh; }
    const MaterialHandle& SunMaterial() { return intro.SunMaterial; }
    void CreateSunMesh() { intro.CreateSunMesh(); }
    void RenderSunMesh() { intro.RenderSunMesh(); }
};

}  // namespace Zuvor

namespace intro_test {

inline const char* const kShaders[] = {
    "Gfx/Shader/CircleShader", "Gfx/Shader/CircleBarShader", "Gfx/Shader/CircleFillShader",
    "Intro/Shader/SunShader",  "Gfx/Shader/LineShader",
};

// The intro virtual screen's own size: one unit is one pixel.
struct IntroEngine : testing_support::Engine {
    // `clip` empty: the intro has a player with nothing to play.
    explicit IntroEngine(engine::AudioClipHandle clip, int width = 1400, int height = 1000,
                         std::function<void(Zuvor::INTRO&, engine::AudioPlayer&)> setUp = {})
        : Engine(width, height, false) {
        Ostra::GFX::ResetSlots();
        for (const char* path : kShaders) ctx.resources.Provide(path, std::make_shared<engine::Shader>());
        logo = engine::Resources::CreateTexture(8, 3);
        arrow = engine::Resources::CreateTexture(4, 4);
        arrowPoint = engine::Resources::CreateTexture(4, 4);
        ctx.resources.Provide("Intro/Texture/ArrowTexture", arrow);
        ctx.resources.Provide("Intro/Texture/ArrowPointTexture", arrowPoint);
        ctx.RegisterScene("Game Scene", [](engine::Scene& s) { s.CreateObject("Keyboard"); });
        Build(
            [&](engine::Scene& s) {
                engine::SceneObject* o = s.CreateObject("Intro");
                player = o->AddComponent<engine::AudioPlayer>();
                player->clip = clip;
                intro = o->AddComponent<Zuvor::INTRO>();
                intro->DuridaLogoTexture = logo;
                intro->DuridaRectangle = {420, 690, 560, 210};
                intro->ArrowRectangle = {1190, 800, 160, 160};
                if (setUp) setUp(*intro, *player);
                player->Play();
            },
            "Intro Scene");
    }
    ~IntroEngine() { Ostra::GFX::ResetSlots(); }

    Zuvor::IntroProbe Probe() { return {*intro}; }
    bool InIntro() { return ctx.ActiveScene()->Name() == "Intro Scene"; }

    // Runs the creation step without a frame.
    void Create() { Scene().StartPending(); }

    // One repaint pass of the intro alone, with the loudness set to `amplitude`.
    const engine::DrawList& Repaint(float amplitude) {
        Probe().AudioAmplitude() = amplitude;
        ctx.drawList.Clear();
        ctx.gui.SetEvent({engine::GuiEventKind::Paint, {}});
        intro->GuiPass();
        ctx.gui.SetEvent({});
        return ctx.drawList;
    }

    // The disc size of the last repaint: the "Size" of its fill.
    float DiscSize() {
        auto fills = DrawsWith("Gfx/Shader/CircleFillShader");
        EXPECT_EQ(fills.size(), 1u);
        return fills.empty() ? -1 : ctx.drawList.ParamOf(*fills[0], "Size")->AsFloat();
    }
    // The GUI texture draws of the last repaint with `texture`.
    std::vector<const engine::DrawCommand*> TextureDraws(const engine::TextureHandle& texture) {
        std::vector<const engine::DrawCommand*> out;
        for (const auto& c : ctx.drawList.commands)
            if (c.type == engine::CommandType::GuiTexture && c.texture == texture.get()) out.push_back(&c);
        return out;
    }

    engine::TextureHandle logo, arrow, arrowPoint;
    Zuvor::INTRO* intro = nullptr;
    engine::AudioPlayer* player = nullptr;
};

// A music clip long enough for any logic test.
inline engine::AudioClipHandle LongMusic() { return testing_support::ConstantClip(48000 * 20, 0); }

}  // namespace intro_test
