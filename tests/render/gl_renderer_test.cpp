// The GLES 3 renderer on an offscreen context (SDL's offscreen driver on Mesa's software
// rasteriser): tinted texture pixels, texture-coordinate rectangles and repeat wrap,
// batching of GUI texture draws, the skip of invisible draws, immediate and mesh draws
// with their material, viewports, render targets and labels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <stb_image_write.h>

#include "engine/context.h"
#include "support/files.h"
#include "support/gpu_suite.h"
#include "support/warnings.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/vertex_colour_stage.h"

using namespace engine;

namespace {

constexpr int kW = 64, kH = 64;

struct Pixel {
    int r, g, b, a;
};

class GlRendererTest : public testing_support::GpuSuite<kW, kH> {
protected:
    void SetUp() override {
        GpuSuite::SetUp();
        if (HasFatalFailure()) return;
        ctx_ = std::make_unique<Context>();
        ctx_->screenWidth = kW;
        ctx_->screenHeight = kH;
        SetCurrent(ctx_.get());
        renderer_->SetBatching(true);
    }
    void TearDown() override { SetCurrent(nullptr); }

    // Renders what the context recorded (outside a GUI pass every draw records); `whole`
    // draws everything, in one pass, even where the last frame's pixels could stay.
    void Render(bool whole = false) {
        RenderAndRead(ctx_->drawList, whole);
        ctx_->drawList.Clear();
    }
    // x, y from the top-left.
    Pixel At(int x, int y) const {
        const uint8_t* p = PixelAt(x, y);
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
        auto s = ParseShader(std::string(blend ? "" : "// @blend off\n") + "// @vertex\n" + kVertexColourStage + R"(// @fragment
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

    std::unique_ptr<Context> ctx_;
};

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

// A picture that says it is opaque, under an opaque tint, is written without blending:
// given one that lies (its texel is half transparent), its colour replaces the red below
// instead of mixing with it. Any other tint, picture or setting blends.
TEST_F(GlRendererTest, OpaquePicturesUnderAnOpaqueTintDrawWithoutBlending) {
    struct Case {
        const char* name;
        bool saysOpaque;
        float tintAlpha;
        bool opaqueDraws;
        int red;  // what is left of the red below
    } cases[] = {
        {"opaque", true, 1.0f, true, 0},
        {"tint below 1", true, 0.999f, true, 127},
        {"a picture with alpha", false, 1.0f, true, 127},
        {"opaque draws off", true, 1.0f, false, 127},
    };
    for (const Case& c : cases) {
        auto lie = Texels(1, 1, {{0, 255, 0, 128}});
        lie->opaque = c.saysOpaque;
        renderer_->SetOpaqueDraws(c.opaqueDraws);
        ctx_->gui.color = {1, 0, 0, 1};
        ctx_->gui.DrawTexture(Rect{0, 0, kW, kH}, ctx_->gui.PlainWhite());
        ctx_->gui.color = {1, 1, 1, c.tintAlpha};
        ctx_->gui.DrawTexture(Rect{8, 8, 16, 16}, lie);
        Render();
        EXPECT_NEAR(At(16, 16).r, c.red, 1) << c.name;
        EXPECT_EQ(At(2, 2).r, 255) << c.name << ": the red around it";
    }
    renderer_->SetOpaqueDraws(true);
    ctx_->gui.color = {1, 1, 1, 1};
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
            reference[c.runs] = pixels;
        else
            EXPECT_EQ(pixels, reference[c.runs]) << c.prepared << c.runs << c.batching;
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

TEST_F(GlRendererTest, TheLabelFontStillDrawsAfterLongWithoutLabels) {
    // The font's glyphs are on the GPU alone (no CPU copy is kept to make them again):
    // hundreds of frames without a label, past the age at which unused pictures leave the
    // GPU, must not take them away.
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "no DejaVu Sans on this machine";
    ASSERT_TRUE(renderer_->LoadFont(font));
    auto inked = [&] {
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) n += At(x, y).r > 64;
        return n;
    };
    ctx_->gui.Label(Rect{0, 20, kW, 20}, "Hi", LabelStyle{16, {1, 1, 1, 1}, TextAlign::Left});
    Render();
    const int first = inked();
    ASSERT_GT(first, 20);
    for (int i = 0; i < 1000; ++i) {
        ctx_->gui.DrawTexture(Rect{0, 0, 1, 1}, ctx_->gui.PlainWhite());
        Render(true);
    }
    ctx_->gui.Label(Rect{0, 20, kW, 20}, "Hi", LabelStyle{16, {1, 1, 1, 1}, TextAlign::Left});
    Render(true);
    EXPECT_EQ(inked(), first);
}

// A picture of w x h whose level k is filled with colours[k]; the chain down to 1 x 1.
TextureHandle LevelColoured(int w, int h, const std::vector<Pixel>& colours) {
    auto t = Resources::CreateTexture(w, h);
    auto fill = [](std::vector<uint8_t>& px, Pixel c) {
        for (size_t i = 0; i < px.size(); i += 4) px[i] = (uint8_t)c.r, px[i + 1] = (uint8_t)c.g, px[i + 2] = (uint8_t)c.b, px[i + 3] = 255;
    };
    fill(t->rgba, colours[0]);
    for (int k = 1; (w >> (k - 1)) > 1 || (h >> (k - 1)) > 1; ++k) {
        t->levels.emplace_back((size_t)std::max(1, w >> k) * std::max(1, h >> k) * 4);
        fill(t->levels.back(), colours[std::min<size_t>(k, colours.size() - 1)]);
    }
    return t;
}

TEST_F(GlRendererTest, PicturesSharingAnArrayKeepEachLevelToThemselves) {
    // Two pictures with chains on the shared array, side by side on their cells: drawn at
    // each level's size, each shows its own level, edge texels included, with nothing of
    // its neighbour or of another level blended in.
    const std::vector<Pixel> a = {kRed, kGreen, kBlue, {255, 255, 0, 255}, {0, 255, 255, 255}};
    const std::vector<Pixel> b = {{128, 0, 0, 255}, {0, 128, 0, 255}, {0, 0, 128, 255}, {128, 128, 0, 255}, {0, 128, 128, 255}};
    auto first = LevelColoured(32, 32, a), second = LevelColoured(32, 16, b);
    renderer_->PrepareTextures({first, second});
    EXPECT_TRUE(first->rgba.empty() && first->levels.empty()) << "the CPU copies go once the GPU has them";
    struct Case {
        const TextureHandle& t;
        const std::vector<Pixel>& colours;
        int w, h;
    };
    for (const Case& c : {Case{first, a, 32, 32}, Case{second, b, 32, 16}})
        for (int k = 0; k < 5; ++k) {
            const float w = (float)std::max(1, c.w >> k), h = (float)std::max(1, c.h >> k);
            // A quarter of a pixel in, the first pixel reads a quarter of the border texel
            // beside the picture's edge.
            ctx_->gui.DrawTexture(Rect{0.25f, 0.25f, w, h}, c.t);
            ctx_->gui.DrawTexture(Rect{32, 32, w, h}, c.t == first ? second : first);
            Render(true);
            EXPECT_EQ(renderer_->DrawCalls(), 1) << "both pictures in one array";
            const std::string where = (c.t == first ? "first, level " : "second, level ") + std::to_string(k);
            const Pixel want = c.colours[k];
            Expect(At(0, 0), want.r, want.g, want.b, (where + ", edge").c_str());
            Expect(At((int)w / 2, (int)h / 2), want.r, want.g, want.b, (where + ", middle").c_str());
        }
}

TEST_F(GlRendererTest, APictureWhoseChainIsShortGetsTheMissingLevelsMade) {
    // A 32 x 32 picture with only its first level from the build: the smaller levels of
    // its cells are made from that one (a grey half of white and black stays grey).
    auto t = Resources::CreateTexture(32, 32);
    t->levels.emplace_back(16 * 16 * 4, 255);
    for (size_t i = 0; i < t->levels[0].size(); i += 8) t->levels[0][i] = t->levels[0][i + 1] = t->levels[0][i + 2] = 0;
    auto other = LevelColoured(16, 16, {kRed});
    renderer_->PrepareTextures({t, other});
    ctx_->gui.DrawTexture(Rect{0, 0, 2, 2}, t);
    Render();
    Expect(At(0, 0), 128, 128, 128, "level 4, made from level 1");
}

// Pictures as the program loads them: files read and their sizes checked at load, decoded
// on worker threads only when the renderer uploads them, in any number of threads alike.
class DeferredPictures : public GlRendererTest {
protected:
    void SetUp() override {
        GlRendererTest::SetUp();
        if (HasFatalFailure()) return;
        ctx_->resources.SetRoot(root_.Dir().string());
        ctx_->resources.deferTextureDecoding = true;
    }
    // A PNG of w x h in one colour (top half `top` when given), top row first.
    void Write(const std::string& name, int w, int h, Pixel c, Pixel top) {
        std::vector<uint8_t> px((size_t)w * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Pixel p = y < h / 2 ? top : c;
                uint8_t* q = &px[((size_t)y * w + x) * 4];
                q[0] = (uint8_t)p.r, q[1] = (uint8_t)p.g, q[2] = (uint8_t)p.b, q[3] = 255;
            }
        stbi_write_png((root_ / (name + ".png")).c_str(), w, h, 4, px.data(), w * 4);
    }
    void Prepare() {
        renderer_->PrepareTextures(ctx_->resources.LoadedTextures(), [&](const auto& list, const auto& use) {
            ctx_->resources.DecodeTextures(list, use);
        });
    }
    testing_support::TempDir root_;
    testing_support::Warnings warnings_;
};

TEST_F(DeferredPictures, AreReadAtLoadAndDecodedAsTheyGoUpWithTheirChains) {
    for (int threads : {0, 1, 3}) {
        ctx_ = std::make_unique<Context>();
        ctx_->screenWidth = kW, ctx_->screenHeight = kH;
        SetCurrent(ctx_.get());
        ctx_->resources.SetRoot(root_.Dir().string());
        ctx_->resources.deferTextureDecoding = true;
        ctx_->resources.decodeThreads = threads;
        // Level 0 red below and blue above; its chain green, then down to 1 x 1 white.
        Write("Picture", 32, 32, kRed, kBlue);
        Write("Picture@1", 16, 16, kGreen, kGreen);
        for (int k = 2, s = 8; s >= 1; ++k, s /= 2) Write("Picture@" + std::to_string(k), s, s, kWhite, kWhite);
        for (int i = 0; i < 6; ++i) Write("Other" + std::to_string(i), 48, 16, {i * 40, 0, 0, 255}, {i * 40, 0, 0, 255});
        TextureHandle t = ctx_->resources.LoadTexture("Picture");
        std::vector<TextureHandle> others;
        for (int i = 0; i < 6; ++i) others.push_back(ctx_->resources.LoadTexture("Other" + std::to_string(i)));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->width, 32);
        EXPECT_EQ(t->height, 32);
        EXPECT_TRUE(t->rgba.empty()) << "not decoded at load";
        EXPECT_EQ(t->MipLevels(), 6);
        Prepare();
        EXPECT_TRUE(t->rgba.empty() && t->pendingFiles.empty()) << threads << " threads";
        ctx_->gui.DrawTexture(Rect{0, 0, 32, 32}, t);
        ctx_->gui.DrawTexture(Rect{40, 0, 16, 16}, t);
        for (int i = 0; i < 6; ++i) ctx_->gui.DrawTexture(Rect{(float)i * 8, 48, 8, 8}, others[i]);
        Render();
        const std::string where = std::to_string(threads) + " threads";
        Expect(At(16, 2), 0, 0, 255, (where + ", top of level 0").c_str());
        Expect(At(16, 29), 255, 0, 0, (where + ", bottom of level 0").c_str());
        Expect(At(48, 8), 0, 255, 0, (where + ", level 1").c_str());
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(At(i * 8 + 4, 52).r, i * 40, 1) << where << ", picture " << i;
        EXPECT_TRUE(warnings_.messages.empty());
    }
}

TEST_F(DeferredPictures, AFileThatOnlyLooksRightIsLeftEmptyAndDrawnWhite) {
    Write("Good", 16, 16, kRed, kRed);
    // A truncated PNG: its header names a size, its pixels are gone.
    Write("Broken", 16, 16, kGreen, kGreen);
    std::string bytes = testing_support::Slurp(root_ / "Broken.png");
    std::ofstream(root_ / "Broken.png", std::ios::binary) << bytes.substr(0, 40);
    // A chain level of the wrong size is refused at load, as without deferral.
    Write("Good@1", 4, 4, kGreen, kGreen);
    TextureHandle good = ctx_->resources.LoadTexture("Good"), broken = ctx_->resources.LoadTexture("Broken");
    ASSERT_TRUE(good && broken);
    EXPECT_EQ(good->MipLevels(), 1);
    Prepare();
    EXPECT_EQ(broken->width, 0);
    ctx_->gui.DrawTexture(Rect{0, 0, 16, 16}, good);
    ctx_->gui.DrawTexture(Rect{16, 0, 16, 16}, broken);
    Render();
    Expect(At(8, 8), 255, 0, 0, "the good picture");
    Expect(At(24, 8), 255, 255, 255, "the broken one");
    ASSERT_EQ(warnings_.messages.size(), 2u);
}

TEST_F(GlRendererTest, AnOpaquePlainWhiteBackgroundIsAClearOfTheSameBytes) {
    // Over the whole target with an opaque tint, a draw of plain white becomes a clear;
    // a white picture too large to be looked at is drawn through the GUI shader, and both
    // give every pixel the same bytes. Translucent or partial draws stay draws.
    auto large = Resources::CreateTexture(80, 80);
    struct Case {
        Rect rect;
        Color tint;
        int clears;
    };
    const Case cases[] = {{{0, 0, kW, kH}, {0.2f, 0.45f, 0.7f, 1}, 1},
                          {{-4, -4, kW + 8, kH + 8}, {1, 1, 1, 1}, 1},
                          {{0, 0, kW, kH}, {0.2f, 0.45f, 0.7f, 0.5f}, 0},
                          {{0, 1, kW, kH - 1}, {0.2f, 0.45f, 0.7f, 1}, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> drawn;
        for (bool plain : {false, true}) {
            ctx_->gui.color = {1, 0, 0, 1};
            ctx_->gui.DrawTexture(Rect{0, 0, kW, kH}, ctx_->gui.PlainWhite());  // red beneath
            ctx_->gui.color = c.tint;
            ctx_->gui.DrawTexture(c.rect, plain ? ctx_->gui.PlainWhite() : large);
            Render();
            EXPECT_EQ(renderer_->Stats().clears, 1 + (plain ? c.clears : 0)) << plain;
            if (plain)
                EXPECT_EQ(pixels, drawn) << "tint " << c.tint.r << ", " << c.tint.a;
            else
                drawn = pixels;
        }
    }
    ctx_->gui.color = {1, 1, 1, 1};
}

}  // namespace
