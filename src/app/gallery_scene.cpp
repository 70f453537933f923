// The Gallery scene definition (to be filled in).
#include "app/scenes.h"

namespace app {

void DefineGalleryScene(engine::Scene&) {}

}  // namespace app
