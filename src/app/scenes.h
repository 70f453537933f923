// The program's scene definitions. Each lives in its own file; RegisterScenes puts them
// all into a context, the intro first.
#pragma once

#include "engine/context.h"

namespace app {

constexpr const char* kIntroScene = "Intro Scene";
constexpr const char* kGameScene = "Game Scene";
constexpr const char* kGalleryScene = "Gallery";
constexpr const char* kTestScene = "Test Scene";

void DefineIntroScene(engine::Scene& scene);    // intro_scene.cpp
void DefineGameScene(engine::Scene& scene);     // game_scene.cpp
void DefineGalleryScene(engine::Scene& scene);  // gallery_scene.cpp
void DefineTestScene(engine::Scene& scene);     // test_scene.cpp

// The surface the scenes' pictures are made for: tools/ draws each at the largest size a
// 2560 x 1600 screen shows it (the keys at the keyboard's largest zoom), so that a smaller
// surface loads them from a smaller level (Resources::SetPicturesMadeFor).
constexpr int kPicturesMadeForWidth = 2560, kPicturesMadeForHeight = 1600;

// Registers every scene, and the size the scenes' pictures are made for.
void RegisterScenes(engine::Context& ctx);      // scenes.cpp

}  // namespace app
