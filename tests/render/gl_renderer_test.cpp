// The GLES 3 renderer on an offscreen context (SDL's offscreen driver on Mesa's software
// rasteriser): tinted texture pixels, texture-coordinate rectangles and repeat wrap,
// batching of GUI texture draws, the skip of invisible draws, immediate and mesh draws
// with their material, viewports, render targets and labels.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/context.h"
#include "support/gpu.h"
#include "engine/render/gl_renderer.h"

using namespace engine;

namespace {

constexpr int kW = 64, kH = 64;

struct Pixel {
    int r, g, b, a;
};

// One offscreen context for the whole suite: making a context is the slow part.
class GlRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        renderer_ = gpu_.Open(kW, kH);
        setupError_ = gpu_.Error();
    }
    static void TearDownTestSuite() {
        gpu_.Close();
        renderer_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(setupError_.empty()) << setupError_;
        ctx_ = std::make_unique<Context>();
        ctx_->screenWidth = kW;
        ctx_->screenHeight = kH;
        SetCurrent(ctx_.get());
        renderer_->SetBatching(true);
    }
    void TearDown() override { SetCurrent(nullptr); }

    // Renders what the context recorded (outside a GUI pass every draw records).
    void Render() {
        renderer_->Render(ctx_->drawList);
        renderer_->ReadScreen(pixels_);
        ctx_->drawList.Clear();
    }
    // x, y from the top-left.
    Pixel At(int x, int y) const {
        const uint8_t* p = &pixels_[((size_t)y * kW + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    static void Expect(Pixel p, int r, int g, int b, const char* where) {
        EXPECT_NEAR(p.r, r, 1) << where;
        EXPECT_NEAR(p.g, g, 1) << where;
        EXPECT_NEAR(p.b, b, 1) << where;
    }

    // A texture of w x h texels, rows bottom first, nearest filtering.
    static TextureHandle Texels(int w, int h, std::initializer_list<Pixel> texels) {
        auto t = Resources::CreateTexture(w, h);
        t->linearFilter = false;
        size_t i = 0;
        for (const Pixel& p : texels) {
            t->rgba[i++] = (uint8_t)p.r;
            t->rgba[i++] = (uint8_t)p.g;
            t->rgba[i++] = (uint8_t)p.b;
            t->rgba[i++] = (uint8_t)p.a;
        }
        return t;
    }

    static ShaderHandle ColorShader(bool blend) {
        auto s = ParseShader(std::string(blend ? "" : "// @blend off\n") + R"(// @vertex
in vec3 a_Position;
in vec4 a_Color;
uniform mat4 u_ModelView;
uniform mat4 u_Projection;
uniform mat4 u_Model;
out vec4 v_Color;
void main() { v_Color = a_Color; gl_Position = u_Projection * u_ModelView * u_Model * vec4(a_Position, 1.0); }
// @fragment
in vec4 v_Color;
uniform vec4 Color;
out vec4 o_Color;
void main() { o_Color = v_Color * Color; }
)");
        return s;
    }

    // An immediate quad over the whole target in clip coordinates.
    void FullQuad(const Color& vertexColor) {
        Graphics& g = ctx_->graphics;
        g.Begin(Assembly::Quads);
        g.SetColor(vertexColor);
        g.Vertex(-1, -1, 0);
        g.Vertex(1, -1, 0);
        g.Vertex(1, 1, 0);
        g.Vertex(-1, 1, 0);
        g.End();
    }

    static testing_support::OffscreenGpu gpu_;
    static GlRenderer* renderer_;
    static std::string setupError_;
    std::unique_ptr<Context> ctx_;
    std::vector<uint8_t> pixels_;
};

testing_support::OffscreenGpu GlRendererTest::gpu_;
GlRenderer* GlRendererTest::renderer_ = nullptr;
std::string GlRendererTest::setupError_;

const Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

TEST_F(GlRendererTest, TintMultipliesTextureColourAndAlpha) {
    // Bottom row red, green; top row blue, white.
    auto tex = Texels(2, 2, {kRed, kGreen, kBlue, kWhite});
    struct Case {
        Color tint;
        Pixel bottomLeft, bottomRight, topLeft, topRight;
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, kRed, kGreen, kBlue, kWhite},
        {{0.5f, 1, 0, 1}, {128, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 0, 0}, {128, 255, 0, 0}},
        // Half alpha over the frame's opaque black clear.
        {{1, 1, 1, 0.5f}, {128, 0, 0, 0}, {0, 128, 0, 0}, {0, 0, 128, 0}, {128, 128, 128, 0}},
    };
    for (const Case& c : cases) {
        ctx_->gui.color = c.tint;
        ctx_->gui.DrawTexture(Rect{0, 0, kW, kH}, tex);
        Render();
        Expect(At(10, 50), c.bottomLeft.r, c.bottomLeft.g, c.bottomLeft.b, "bottom left");
        Expect(At(50, 50), c.bottomRight.r, c.bottomRight.g, c.bottomRight.b, "bottom right");
        Expect(At(10, 10), c.topLeft.r, c.topLeft.g, c.topLeft.b, "top left");
        Expect(At(50, 10), c.topRight.r, c.topRight.g, c.topRight.b, "top right");
    }
    // The draw lands in its pixel rectangle only (origin top-left).
    ctx_->gui.color = {1, 1, 1, 1};
    ctx_->gui.DrawTexture(Rect{16, 8, 16, 8}, ctx_->gui.PlainWhite());
    Render();
    Expect(At(16, 8), 255, 255, 255, "inside, top-left texel");
    Expect(At(31, 15), 255, 255, 255, "inside, bottom-right texel");
    Expect(At(15, 8), 0, 0, 0, "left of it");
    Expect(At(16, 16), 0, 0, 0, "below it");
}

TEST_F(GlRendererTest, TexCoordRectanglesStartBottomLeftAndRepeat) {
    auto horizontal = Texels(2, 1, {kRed, kBlue});  // left red, right blue
    auto vertical = Texels(1, 2, {kRed, kBlue});    // bottom red, top blue
    struct Case {
        TextureHandle texture;
        Rect texCoords;
        Pixel left, right, bottom, top;  // samples at the rectangle's sides
    };
    const Case cases[] = {
        {horizontal, {0, 0, 1, 1}, kRed, kBlue, {}, {}},
        {horizontal, {0.5f, 0, 1, 1}, kBlue, kRed, {}, {}},      // wraps past u = 1
        {horizontal, {-1, 0, 1, 1}, kRed, kBlue, {}, {}},        // negative u repeats too
        {vertical, {0, 0, 1, 1}, {}, {}, kRed, kBlue},            // v = 0 at the bottom edge
        {vertical, {0, 0.5f, 1, 1}, {}, {}, kBlue, kRed},         // wraps past v = 1
        {vertical, {0, 0, 1, 2}, {}, {}, kRed, kBlue},            // two copies: top quarter is blue
    };
    for (const Case& c : cases) {
        ctx_->gui.color = {1, 1, 1, 1};
        ctx_->gui.DrawTextureRegion(Rect{0, 0, kW, kH}, c.texture, c.texCoords);
        Render();
        if (c.texture == horizontal) {
            Expect(At(8, 32), c.left.r, c.left.g, c.left.b, "left");
            Expect(At(56, 32), c.right.r, c.right.g, c.right.b, "right");
        } else {
            Expect(At(32, 60), c.bottom.r, c.bottom.g, c.bottom.b, "bottom");
            Expect(At(32, 4), c.top.r, c.top.g, c.top.b, "top");
        }
    }
}

TEST_F(GlRendererTest, ATextureWhosePixelsChangeIsUploadedAgain) {
    auto tex = Texels(2, 1, {kRed, kGreen});
    struct Step {
        Pixel left, right;
        int uploads;
    };
    // First draw uploads; an unchanged texture is not uploaded again; new texels with a
    // bumped version are.
    const Step steps[] = {{kRed, kGreen, 1}, {kRed, kGreen, 0}, {kBlue, kWhite, 1}, {kBlue, kWhite, 0}};
    for (int i = 0; i < 4; ++i) {
        if (i == 2) {
            const Pixel now[2] = {kBlue, kWhite};
            for (int k = 0; k < 2; ++k) {
                tex->rgba[k * 4 + 0] = (uint8_t)now[k].r;
                tex->rgba[k * 4 + 1] = (uint8_t)now[k].g;
                tex->rgba[k * 4 + 2] = (uint8_t)now[k].b;
            }
            ++tex->version;
        }
        ctx_->gui.color = {1, 1, 1, 1};
        ctx_->gui.DrawTexture(Rect{0, 0, kW, kH}, tex);
        Render();
        Expect(At(8, 32), steps[i].left.r, steps[i].left.g, steps[i].left.b, "left");
        Expect(At(56, 32), steps[i].right.r, steps[i].right.g, steps[i].right.b, "right");
        EXPECT_EQ(renderer_->Stats().uploads, steps[i].uploads) << "draw " << i;
    }
}

TEST_F(GlRendererTest, PicturesDrawnWithinOnePeriodClampToTheirEdges) {
    // Bottom red, top blue, filtered: drawn once over the target, the top row is blue and
    // the bottom row red, with nothing of the opposite edge blended in (a seam otherwise).
    for (bool prepared : {false, true}) {
        auto t = Texels(1, 2, {kRed, kBlue});
        t->linearFilter = true;
        if (prepared) renderer_->PrepareTextures({t});
        for (Rect texCoords : {Rect{0, 0, 1, 1}, Rect{0, -1, 1, 1}, Rect{2, 3, 1, 1}}) {
            ctx_->gui.DrawTextureRegion(Rect{0, 0, kW, kH}, t, texCoords);
            Render();
            Expect(At(32, 0), 0, 0, 255, prepared ? "prepared, top row" : "alone, top row");
            Expect(At(32, kH - 1), 255, 0, 0, prepared ? "prepared, bottom row" : "alone, bottom row");
        }
    }
}

TEST_F(GlRendererTest, ConsecutiveGuiDrawsOnOnePictureArrayShareADrawCall) {
    std::vector<TextureHandle> textures;
    for (int i = 0; i < 10; ++i) {
        textures.push_back(Texels(1, 1, {{i * 25, 255 - i * 25, 128, 255}}));
        textures.back()->linearFilter = true;
    }
    // 200 small draws over 10 textures, in runs of 20 per texture or interleaved.
    auto draw = [&](bool runs) {
        for (int i = 0; i < 200; ++i) {
            int t = runs ? i / 20 : i % 10;
            ctx_->gui.DrawTexture(Rect{(float)(i % 16) * 4, (float)(i / 16) * 4, 4, 4}, textures[t]);
        }
    };
    struct Case {
        bool prepared, runs, batching;
        int drawCalls;
    };
    std::vector<uint8_t> reference[2];  // by draw order
    // Alone, each texture is an array of its own: a call per run. Prepared together (as a
    // scene's pictures are when it loads) they share one array: one call, in any order.
    const Case cases[] = {{false, true, true, 10},  {false, false, true, 200}, {false, true, false, 200},
                          {true, true, true, 1},    {true, false, true, 1},    {true, false, false, 200}};
    for (const Case& c : cases) {
        if (c.prepared) {
            renderer_->PrepareTextures(textures);
            textures.push_back(nullptr);  // a missing picture is skipped
            renderer_->PrepareTextures(textures);
            textures.pop_back();
        }
        renderer_->SetBatching(c.batching);
        draw(c.runs);
        Render();
        EXPECT_EQ(renderer_->DrawCalls(), c.drawCalls) << c.prepared << c.runs << c.batching;
        EXPECT_EQ(renderer_->Stats().guiDraws, 200);
        // Batching and packing change the number of calls, never the picture.
        if (reference[c.runs].empty())
            reference[c.runs] = pixels_;
        else
            EXPECT_EQ(pixels_, reference[c.runs]) << c.prepared << c.runs << c.batching;
    }
    // A draw of another kind in between ends the batch.
    renderer_->SetBatching(true);
    ctx_->gui.DrawTexture(Rect{0, 0, 8, 8}, textures[0]);
    ctx_->graphics.Viewport(Rect{0, 0, kW, kH});
    ctx_->gui.DrawTexture(Rect{8, 0, 8, 8}, textures[1]);
    Render();
    EXPECT_EQ(renderer_->DrawCalls(), 2);
}

TEST_F(GlRendererTest, MinifiedPicturesReadTheBuildsMipChain) {
    // 4 x 4 red, its 2 x 2 level green, its 1 x 1 level blue, drawn at 4, 2 and 1 pixels.
    auto t = Resources::CreateTexture(4, 4);
    for (size_t i = 0; i < t->rgba.size(); i += 4) t->rgba[i + 1] = t->rgba[i + 2] = 0;
    t->levels = {std::vector<uint8_t>(2 * 2 * 4, 0), std::vector<uint8_t>(4, 0)};
    for (size_t i = 0; i < 16; i += 4) t->levels[0][i + 1] = t->levels[0][i + 3] = 255;
    t->levels[1][2] = t->levels[1][3] = 255;
    struct Case {
        float size;
        Pixel seen;
    };
    for (bool prepared : {false, true}) {
        if (prepared) renderer_->PrepareTextures({t});
        for (Case c : {Case{4, kRed}, Case{2, kGreen}, Case{1, kBlue}}) {
            ctx_->gui.DrawTexture(Rect{8, 8, c.size, c.size}, t);
            Render();
            Expect(At(8, 8), c.seen.r, c.seen.g, c.seen.b, prepared ? "prepared" : "alone");
        }
    }
    EXPECT_TRUE(t->rgba.empty()) << "the CPU copy goes once the GPU has it";
}

TEST_F(GlRendererTest, PreparedPicturesOutliveLongPausesInTheirUse) {
    // Packed when its scene loaded and its pixels dropped, a picture that is not drawn for
    // many frames (a lamp that stays off) must still be there when it is.
    auto lamp = Texels(1, 1, {kGreen});
    lamp->linearFilter = true;
    renderer_->PrepareTextures({lamp});
    ASSERT_TRUE(lamp->rgba.empty());
    for (int i = 0; i < 400; ++i) {
        ctx_->gui.DrawTexture(Rect{0, 0, 4, (float)(i % 2 + 1)}, ctx_->gui.PlainWhite());
        renderer_->Render(ctx_->drawList);
        ctx_->drawList.Clear();
    }
    ctx_->gui.DrawTexture(Rect{0, 0, kW, kH}, lamp);
    Render();
    Expect(At(32, 32), 0, 255, 0, "the lamp");
}

TEST_F(GlRendererTest, DrawsWithZeroAlphaUnderBlendingAreSkipped) {
    auto blend = ctx_->MakeMaterial(ColorShader(true));
    auto opaque = ctx_->MakeMaterial(ColorShader(false));
    // GUI draw with a transparent tint.
    ctx_->gui.color = {1, 1, 1, 0};
    ctx_->gui.DrawTexture(Rect{0, 0, kW, kH}, ctx_->gui.PlainWhite());
    // Immediate draw whose "Color" has alpha 0, under blending.
    blend->SetColor("Color", {1, 1, 1, 0});
    blend->ActivatePass(0);
    FullQuad({1, 1, 1, 1});
    Render();
    EXPECT_EQ(renderer_->DrawCalls(), 0);
    EXPECT_EQ(renderer_->Stats().skipped, 2);
    Expect(At(32, 32), 0, 0, 0, "nothing drawn");

    // Without blending the same colour is written as it is: the draw must happen.
    opaque->SetColor("Color", {1, 0, 0, 0});
    opaque->ActivatePass(0);
    FullQuad({1, 1, 1, 1});
    Render();
    EXPECT_EQ(renderer_->DrawCalls(), 1);
    Expect(At(32, 32), 255, 0, 0, "blend off writes");
}

TEST_F(GlRendererTest, ImmediateAndMeshDrawsUseTheirMaterialAndMatrices) {
    auto material = ctx_->MakeMaterial(ColorShader(true));
    material->SetColor("Color", {0, 1, 0, 1});
    material->ActivatePass(0);
    Graphics& g = ctx_->graphics;
    // Immediate triangles in the 0..1 orthographic space: the lower-left half.
    g.SaveTransform();
    g.SetOrthographic();
    g.Begin(Assembly::Triangles);
    g.SetColor({1, 1, 1, 1});
    g.Vertex(0, 0, 0);
    g.Vertex(1, 0, 0);
    g.Vertex(0, 1, 0);
    g.End();
    g.RestoreTransform();
    // A quad mesh without colours (opaque white by default), placed by its model matrix
    // at clip x and y 0.5 to 1 (the projection is back to identity), drawn blue.
    auto mesh = ctx_->MakeMesh();
    mesh->positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh->SetIndexList({0, 1, 2, 3}, Assembly::Quads);
    material->SetColor("Color", {0, 0, 1, 1});
    material->ActivatePass(0);
    g.DrawMesh(mesh, Mat4::Translate(0.5f, 0.5f, 0) * Mat4::Scale(0.5f, 0.5f, 1));
    Render();
    EXPECT_EQ(renderer_->DrawCalls(), 2);
    Expect(At(8, 56), 0, 255, 0, "triangle, bottom-left");
    Expect(At(56, 40), 0, 0, 0, "outside both");
    Expect(At(56, 8), 0, 0, 255, "mesh, top-right");
    Expect(At(44, 8), 0, 0, 0, "left of the mesh");
    EXPECT_EQ(renderer_->Stats().uploads, 1);  // the mesh; the material has no texture

    // Drawn again unchanged it is not uploaded again; a new version is.
    g.DrawMesh(mesh, Mat4::Identity());
    Render();
    EXPECT_EQ(renderer_->Stats().uploads, 0);
    mesh->SetIndexList({0, 1, 2}, Assembly::Triangles);
    g.DrawMesh(mesh, Mat4::Identity());
    Render();
    EXPECT_EQ(renderer_->Stats().uploads, 1);
}

TEST_F(GlRendererTest, ViewportsRenderTargetsAndClears) {
    auto material = ctx_->MakeMaterial(ColorShader(true));
    material->SetColor("Color", {1, 1, 1, 1});
    material->ActivatePass(0);
    Graphics& g = ctx_->graphics;
    // A clear of a render target leaves the screen alone.
    auto target = std::make_shared<RenderTarget>();
    target->width = 16;
    target->height = 16;
    g.SetRenderTarget(target);
    g.Clear({1, 0, 0, 1});
    g.SetRenderTarget(nullptr);
    // A full-target quad in the viewport of the bottom-left quarter (origin bottom-left).
    g.Viewport(Rect{0, 0, kW / 2, kH / 2});
    FullQuad({0, 1, 1, 1});
    Render();
    Expect(At(8, 56), 0, 255, 255, "inside the viewport");
    Expect(At(48, 56), 0, 0, 0, "right of it");
    Expect(At(8, 8), 0, 0, 0, "above it");

    // A clear of the screen fills it; the next frame starts black again.
    g.Clear({0, 0, 1, 1});
    Render();
    Expect(At(40, 40), 0, 0, 255, "cleared");
    Render();
    Expect(At(40, 40), 0, 0, 0, "new frame");
}

TEST_F(GlRendererTest, LabelsDrawTextInTheirRectangle) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "no DejaVu Sans on this machine";
    ASSERT_TRUE(renderer_->LoadFont(font));
    struct Case {
        TextAlign align;
        int minX, maxX;  // where the ink may lie
    };
    for (Case c : {Case{TextAlign::Left, 0, 32}, Case{TextAlign::Right, 32, 64}, Case{TextAlign::Center, 16, 48}}) {
        ctx_->gui.Label(Rect{0, 20, kW, 20}, "Hi", LabelStyle{16, {1, 1, 1, 1}, c.align});
        Render();
        int inked = 0, outside = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (At(x, y).r > 64) {
                    ++inked;
                    if (x < c.minX || x >= c.maxX || y < 20 || y >= 40) ++outside;
                }
        EXPECT_GT(inked, 20);
        EXPECT_EQ(outside, 0);
    }
}

}  // namespace
