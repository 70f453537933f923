// The game scene: keyboard, instrument with its voice container, note log, menu panel,
// and the screen frame that draws them in every GUI pass. Components start and run in
// creation order, and the keyboard comes first: its pointer sampling runs before the
// panel's tap handling, so a release on the lock area ends a drag before the lock
// changes and no stale drag survives an unlock.
#include "app/scenes.h"
#include "engine/audio/audio_player.h"
#include "instrument/instrument.h"
#include "keyboard/keyboard.h"
#include "menu/menu.h"
#include "screen/userinterface.h"
#include "sheetmusic/sheetmusic.h"

namespace app {

void DefineGameScene(engine::Scene& scene) {
    scene.CreateObject("Keyboard")->AddComponent<Tonvale::KEYBOARD>();
    engine::SceneObject* instrument = scene.CreateObject("Instrument");
    instrument->AddComponent<Tonvale::INSTRUMENT>();
    instrument->AddComponent<engine::AudioPlayer>();
    scene.CreateObject("SheetMusic")->AddComponent<Tonvale::SHEETMUSIC>();
    scene.CreateObject("Menu")->AddComponent<Tonvale::MENU>();
    scene.CreateObject("AudioInstances");
    scene.CreateObject("UserInterface")->AddComponent<Tonvale::USERINTERFACE>();
}

}  // namespace app
