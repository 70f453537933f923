// Placeholder textures for the game-scene tests.
#include "game/game_support.h"

namespace game_testing {

// Walks the three components' path tables and registers a fresh 2 by 2 texture under each path;
// the callers run it before building the scene.
void ProvideTextures(engine::Resources& res) {
    for (const char* p : Tonvale::KEYBOARD::kTexturePaths) res.Provide(p, engine::Resources::CreateTexture(2, 2));
    for (const char* p : Tonvale::SHEETMUSIC::kTexturePaths) res.Provide(p, engine::Resources::CreateTexture(2, 2));
    for (const char* p : Tonvale::MENU::kTexturePaths) res.Provide(p, engine::Resources::CreateTexture(2, 2));
}

}  // namespace game_testing
