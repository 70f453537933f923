// The game scene: the keyboard, the instrument with its voice container, and the note
// log. The keyboard is created first, so that its pointer sampling runs before any
// other component's per-frame work.
#include "app/scenes.h"
#include "engine/audio/audio_source.h"
#include "instrument/instrument.h"
#include "keyboard/keyboard.h"
#include "sheetmusic/sheetmusic.h"

namespace app {

namespace {
// Runs the keyboard's step in every GUI pass at the keys' place on the screen.
struct KeyboardDriver : engine::Component {
    Tonvale::KEYBOARD* keyboard = nullptr;
    void Start() override { keyboard = Object().GetScene().Find("Keyboard")->GetComponent<Tonvale::KEYBOARD>(); }
    void OnGui() override { keyboard->Draw(520, 440); }
};
}  // namespace

void DefineGameScene(engine::Scene& scene) {
    scene.CreateObject("Keyboard")->AddComponent<Tonvale::KEYBOARD>();
    engine::SceneObject* instrument = scene.CreateObject("Instrument");
    instrument->AddComponent<Tonvale::INSTRUMENT>();
    instrument->AddComponent<engine::AudioSource>();
    scene.CreateObject("SheetMusic")->AddComponent<Tonvale::SHEETMUSIC>();
    scene.CreateObject("AudioInstances");
    scene.CreateObject("KeyboardDriver")->AddComponent<KeyboardDriver>();
}

}  // namespace app
