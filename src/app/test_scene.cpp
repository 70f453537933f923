// The "Test Scene": a small scene of the engine's own that exercises every kind of
// draw and a sound, so that the renderer and the program can be checked without the
// piano's assets. Everything it shows is made from data at start; the layout is in
// fractions of the screen, so any window size shows the same picture:
//   - a dark blue background (the GUI's white texture, tinted);
//   - a 2 x 2 checker (red bottom-left and top-right, white elsewhere) in the rectangle
//     x 10..40 %, y 10..50 % from the top-left, and the same checker tinted (0.5, 1, 1)
//     at x 45..65 %, y 10..50 %;
//   - a yellow quad mesh drawn with a material, x 70..90 %, y 60..90 % from the top;
//   - while the pointer is held, a white square of 4 % of the height at the pointer;
//   - a label at the top.
// A press of the pointer starts a 440 Hz tone on a new object "Audio".
#include <cmath>
#include <string>

#include "app/scenes.h"
#include "engine/audio/audio_player.h"
#include "engine/render/vertex_colour_stage.h"

namespace app {

namespace {

using namespace engine;

// The vertex colours tinted by the material's "Color".
std::string MeshShaderSource() {
    return std::string("// @vertex\n") + kVertexColourStage + R"(// @fragment
in vec4 v_Color;
uniform vec4 Color;
out vec4 o_Color;
void main() { o_Color = v_Color * Color; }
)";
}

class TestScene : public Component {
public:
    void Start() override {
        Context& ctx = Ctx();
        // Made once and kept for the whole run, like the class-wide slots of the piano's
        // helpers: a draw list that outlives the scene never points at a freed texture.
        static TextureHandle checker;
        static AudioClipHandle tone;
        static ShaderHandle shader;
        if (!checker) {
            checker = Resources::CreateTexture(2, 2);
            checker->path = "Test/Checker";
            checker->linearFilter = false;
            const uint8_t red[4] = {255, 0, 0, 255};
            for (int texel : {0, 3})  // bottom-left and top-right; rows go bottom first
                for (int k = 0; k < 4; ++k) checker->rgba[texel * 4 + k] = red[k];
        }
        if (!tone) {
            tone = std::make_shared<AudioClip>();
            tone->path = "Test/Tone";
            tone->channels = 2;
            tone->sampleRate = 48000;
            tone->frames = 48000;
            tone->samples.resize(48000 * 2);
            for (int i = 0; i < 48000; ++i) {
                auto v = (int16_t)std::lround(16000.0 * std::sin(2 * M_PI * 440.0 * i / 48000.0));
                tone->samples[i * 2] = tone->samples[i * 2 + 1] = v;
            }
        }
        if (!shader) {
            shader = ParseShader(MeshShaderSource());
            shader->path = "Test/Shader/Mesh";
        }
        checker_ = checker;
        tone_ = tone;
        material_ = ctx.MakeMaterial(shader);
        material_->SetColor("Color", {1, 1, 0, 1});
        mesh_ = ctx.MakeMesh();
        mesh_->positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh_->SetIndexList({0, 1, 2, 3}, Assembly::Quads);
    }

    void Update() override {
        Context& ctx = Ctx();
        if (!ctx.input.Pressed()) return;
        SceneObject* o = Object().GetScene().CreateObject("Audio");
        auto* a = o->AddComponent<AudioPlayer>();
        a->clip = tone_;
        a->SetVolume(1);
        a->Play();
    }

    void GuiPass() override {
        Context& ctx = Ctx();
        if (ctx.gui.CurrentEvent().type != GuiEventKind::Paint) return;
        const float w = (float)ctx.screenWidth, h = (float)ctx.screenHeight;
        Gui& gui = ctx.gui;
        gui.color = {0.1f, 0.1f, 0.3f, 1};
        gui.DrawTexture(Rect{0, 0, w, h}, gui.PlainWhite());
        gui.color = {1, 1, 1, 1};
        gui.DrawTexture(Rect{0.10f * w, 0.10f * h, 0.30f * w, 0.40f * h}, checker_);
        gui.color = {0.5f, 1, 1, 1};
        gui.DrawTexture(Rect{0.45f * w, 0.10f * h, 0.20f * w, 0.40f * h}, checker_);

        Graphics& g = ctx.graphics;
        material_->ActivatePass(0);
        g.SaveTransform();
        g.SetOrthographic();
        // Mesh in 0..1 units, origin bottom-left: x 70..90 %, y 10..40 % from the bottom.
        g.DrawMesh(mesh_, Mat4::Translate(0.70f, 0.10f, 0) * Mat4::Scale(0.20f, 0.30f, 1));
        g.RestoreTransform();

        if (ctx.input.Held()) {
            Vec2 p = ctx.input.Position();
            float s = 0.04f * h;
            gui.color = {1, 1, 1, 1};
            gui.DrawTexture(Rect{p.x - s / 2, p.y - s / 2, s, s}, gui.PlainWhite());
        }
        gui.Label(Rect{0.10f * w, 0.02f * h, 0.80f * w, 0.06f * h}, "Tonvale test scene",
                  LabelStyle{0.05f * h, {1, 1, 1, 1}, TextAlign::Left});
    }

private:
    TextureHandle checker_;
    AudioClipHandle tone_;
    MaterialHandle material_;
    MeshHandle mesh_;
};

}  // namespace

void DefineTestScene(engine::Scene& scene) {
    scene.CreateObject("Test")->AddComponent<TestScene>();
}

}  // namespace app
