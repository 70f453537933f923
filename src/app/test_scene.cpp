// The Test scene definition (to be filled in).
#include "app/scenes.h"

namespace app {

void DefineTestScene(engine::Scene&) {}

}  // namespace app
