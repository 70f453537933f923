// The Intro scene definition (to be filled in).
#include "app/scenes.h"

namespace app {

void DefineIntroScene(engine::Scene&) {}

}  // namespace app
