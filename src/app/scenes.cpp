// Registers every scene of the program, the intro first, and the size their pictures are
// made for.
#include "app/scenes.h"

namespace app {

void RegisterScenes(engine::Context& ctx) {
    ctx.RegisterScene(kIntroScene, DefineIntroScene);
    ctx.RegisterScene(kGameScene, DefineGameScene);
    ctx.RegisterScene(kGalleryScene, DefineGalleryScene);
    ctx.RegisterScene(kTestScene, DefineTestScene);
    ctx.resources.SetPicturesMadeFor(kPicturesMadeForWidth, kPicturesMadeForHeight);
}

}  // namespace app
