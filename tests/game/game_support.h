// Shared helpers of the game-scene tests: access to the components' private steps, and
// a headless game scene with constant clips and small placeholder textures injected, so
// that the logic does not depend on generated assets.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/scenes.h"
#include "engine/audio/audio_player.h"
#include "instrument/instrument.h"
#include "keyboard/keyboard.h"
#include "menu/menu.h"
#include "screen/userinterface.h"
#include "sheetmusic/sheetmusic.h"
#include "support/fixture.h"

namespace Tonvale {

// The one definition of the test access to the private operations.
struct TestAccess {
    static void Press(KEYBOARD& k, int x, int y) { k.PointerPressedCallback(x, y); }
    static void Released(KEYBOARD& k) { k.PointerReleasedCallback(); }
    static void Moved(KEYBOARD& k, int x, int y) { k.PointerMovedInsideCallback(x, y); }
    static void Animate(KEYBOARD& k) { k.KeysAnimationUpdate(); }
    static void Hammer(KEYBOARD& k) { k.HummerHitUpdate(); }
    static void SetLockButtonState(KEYBOARD& k, bool s) { k.SetLockButtonState(s); }
    static void DestroyLast(INSTRUMENT& i) { i.DestroyLast(); }
    static void Release(INSTRUMENT& i) { i.Release(); }
    static void DrawKeyNames(KEYBOARD& k, float x, float y, float w) { k.DrawKeyNames(x, y, w); }
    static int FirstShownOctave(const KEYBOARD& k) { return k.FirstShownOctave(); }
};

}  // namespace Tonvale

namespace game_testing {

// Placeholder textures for every path the game scene draws, each its own texture.
void ProvideTextures(engine::Resources& res);

class Game {
public:
    explicit Game(int width = 1600, int height = 1000, int64_t clipFrames = 48000, int clipRate = 48000,
                  engine::SceneDefinition definition = app::DefineGameScene)
        : e(width, height, false) {
        for (int i = 0; i < 35; ++i)
            e.ctx.resources.Provide(Tonvale::INSTRUMENT::ClipPath(Tonvale::INSTRUMENT::WhiteNoteNumber(i)),
                                    testing_support::ConstantClip(clipFrames, 8000, clipRate));
        for (int i = 0; i < 25; ++i)
            e.ctx.resources.Provide(Tonvale::INSTRUMENT::ClipPath(Tonvale::INSTRUMENT::BlackNoteNumber(i)),
                                    testing_support::ConstantClip(clipFrames, 8000, clipRate));
        ProvideTextures(e.ctx.resources);
        e.Build(std::move(definition), app::kGameScene);
        e.Step();  // everything created, the keyboard drawn once (so it has its place)
    }

    Tonvale::KEYBOARD& Keyboard() { return *e.Find("Keyboard")->GetComponent<Tonvale::KEYBOARD>(); }
    Tonvale::INSTRUMENT& Instrument() { return *e.Find("Instrument")->GetComponent<Tonvale::INSTRUMENT>(); }
    Tonvale::MENU& Menu() { return *e.Find("Menu")->GetComponent<Tonvale::MENU>(); }
    Tonvale::SHEETMUSIC& Sheet() { return *e.Find("SheetMusic")->GetComponent<Tonvale::SHEETMUSIC>(); }
    engine::SceneObject& Voices() { return *e.Find("AudioInstances"); }
    engine::AudioPlayer& Voice(int i) { return *Voices().Child(i)->GetComponent<engine::AudioPlayer>(); }
    int VoiceCount() { return Voices().ChildCount(); }

    // A tap in virtual units on a 1600 x 1000 screen: pixels equal units.
    void Tap(float x, float y) {
        e.Down(x, y);
        e.Up(x, y);
        e.Step();
    }

    testing_support::Engine e;
};

}  // namespace game_testing
