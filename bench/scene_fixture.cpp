// The benchmarks' scene on the GPU, frame by frame as the run loop makes them.
#include "scene_fixture.h"

#include "app/scenes.h"
#include "gfx/gfx.h"

namespace bench {

SceneOnGpu::SceneOnGpu(int width, int height) : audio_((size_t)ctx.mixer.OutputRate() / 60 * 2) {
    renderer_ = gpu_.Open(width, height);
    ctx.screenWidth = width;
    ctx.screenHeight = height;
    ctx.resources.SetRoot(TONVALE_BUILD_ASSET_DIR);
    ctx.resources.deferTextureDecoding = true;
    // The shape renderer keeps its meshes and materials class-wide: each benchmark's own.
    Ostra::GFX::ResetSlots();
    app::RegisterScenes(ctx);
}

SceneOnGpu::~SceneOnGpu() { Ostra::GFX::ResetSlots(); }

void SceneOnGpu::Start(const std::string& name) { ctx.StartSceneNow(name); }

void SceneOnGpu::PrepareTextures() {
    if (ctx.resources.TextureCount() == prepared_ && !ctx.resources.PicturesGrowing()) return;
    renderer_->PrepareTextures(ctx.resources.LoadedTextures(),
                               [&](const auto& list, const auto& use) { ctx.resources.DecodeTextures(list, use); });
    prepared_ = ctx.resources.TextureCount();
}

bool SceneOnGpu::Frame(const std::vector<engine::PointerEvent>& events, bool force) {
    ctx.RunFrame(events);
    return Draw(force);
}

bool SceneOnGpu::Draw(bool force) {
    PrepareTextures();
    const bool drew = renderer_->Render(ctx.drawList, force);
    if (drew) renderer_->Finish();
    ctx.mixer.Mix(audio_.data(), (int)audio_.size() / 2);
    return drew;
}

}  // namespace bench
