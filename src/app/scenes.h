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

void RegisterScenes(engine::Context& ctx);      // scenes.cpp

}  // namespace app
