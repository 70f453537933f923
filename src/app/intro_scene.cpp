// The intro scene: one object carrying the intro music's player and the intro itself,
// with the logo and the start arrow laid out on the 1400 x 1000 intro screen.
#include "app/scenes.h"
#include "engine/audio/audio_player.h"
#include "intro/intro.h"

namespace app {

void DefineIntroScene(engine::Scene& scene) {
    engine::Context& ctx = scene.Ctx();
    engine::SceneObject* intro = scene.CreateObject("Intro");

    auto* music = intro->AddComponent<engine::AudioPlayer>();
    music->clip = ctx.resources.LoadAudioClip("Intro/Audio/IntroMusic");

    auto* component = intro->AddComponent<Zuvor::INTRO>();
    component->DuridaLogoTexture = ctx.resources.LoadTexture("Intro/Texture/LogoTexture");
    // The disc stands a little above the middle (about y = 452); the logo (8 : 3) sits
    // below the rings' early reach and the arrow in the bottom-right corner, where a
    // thumb finds it.
    component->DuridaRectangle = {420, 690, 560, 210};
    component->ArrowRectangle = {1190, 800, 160, 160};

    // The music plays from the start; the intro fades it out with the picture.
    music->Play();
}

}  // namespace app
