// The Game scene definition (to be filled in).
#include "app/scenes.h"

namespace app {

void DefineGameScene(engine::Scene&) {}

}  // namespace app
