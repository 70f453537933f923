// The intro component: what it makes on creation, the loudness it reads, the disc pulse
// and its rings, the order and tints of a repaint, the fade phases with the music's
// volume, the tap on the arrow and the way out to the game scene.
#include <cmath>
#include <numbers>

#include "intro/intro_support.h"
#include "ui/ui.h"

using namespace engine;
using intro_test::IntroEngine;
using intro_test::LongMusic;

namespace {
constexpr float kDt = 1.0f / 60.0f;
}

TEST(Intro, CreationLoadsTheArrowsAndSunMaterialAndStartsWithoutRings) {
    IntroEngine e(LongMusic());
    e.Create();
    auto p = e.Probe();
    EXPECT_EQ(p.ArrowTexture(), e.arrow);
    EXPECT_EQ(p.ArrowPointTexture(), e.arrowPoint);
    ASSERT_NE(p.SunMaterial(), nullptr);
    EXPECT_EQ(p.SunMaterial()->GetShader().get(), e.ShaderAt("Intro/Shader/SunShader"));
    ASSERT_NE(p.SunMesh(), nullptr);
    EXPECT_EQ(p.SunMesh()->positions.size(), 36u);
    EXPECT_TRUE(p.Rings().empty());
    EXPECT_EQ(p.Alpha(), 0.0f);
    EXPECT_TRUE(p.FlashUpFlag());
}

// The first pass arms the flag (0.12 is more than 0.01 above 0); the rise to 0.17 arms
// it again, and the first smaller size emits one ring at that size.
TEST(IntroPulse, RiseThenDropEmitsOneRingAtTheSizeAfterThePeak) {
    IntroEngine e(LongMusic());
    e.Create();
    auto p = e.Probe();
    const float amplitudes[] = {0, 0.01f, 0.005f};
    const float sizes[] = {0.12f, 0.17f, 0.145f};
    const size_t rings[] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        e.Repaint(amplitudes[i]);
        EXPECT_FLOAT_EQ(e.DiscSize(), sizes[i]) << i;
        EXPECT_EQ(p.Rings().size(), rings[i]) << i;
        EXPECT_EQ(e.DrawsWith("Gfx/Shader/CircleBarShader").size(), rings[i]) << i;
    }
    EXPECT_FALSE(p.DecrementFlag());
    EXPECT_EQ(p.CircleSize(), 0.12f);

    // The new ring had its first update and its first draw in the pass that emitted it.
    const auto& ring = p.Rings()[0];
    EXPECT_FLOAT_EQ(ring.Size, 0.145f + 0.3f * kDt);
    EXPECT_FLOAT_EQ(ring.Wide, 0.005f + 0.04f * kDt);
    EXPECT_FLOAT_EQ(ring.Color, 0.5f - 0.4f * kDt);
    EXPECT_EQ(ring.Center.x, 0.0f);
    EXPECT_EQ(ring.Center.y, 0.095f);
    const DrawCommand& band = *e.DrawsWith("Gfx/Shader/CircleBarShader")[0];
    EXPECT_FLOAT_EQ(e.ctx.drawList.ParamOf(band, "SizeStart")->AsFloat(), ring.Size - ring.Wide);
    EXPECT_FLOAT_EQ(e.ctx.drawList.ParamOf(band, "SizeEnd")->AsFloat(), ring.Size + ring.Wide);
    EXPECT_EQ(e.ctx.drawList.ParamOf(band, "Color")->AsColor(), (Color{1, 0, 0, ring.Color}));
    Vec4 at = e.ctx.drawList.ParamOf(band, "Position")->AsVector();
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.y, 0.095f);
}

TEST(IntroPulse, SilenceAndConstantLoudnessEmitNoRing) {
    for (float amplitude : {0.0f, 0.002f, 0.05f, 0.4f}) {
        IntroEngine e(LongMusic());
        e.Create();
        for (int i = 0; i < 120; ++i) {
            e.Repaint(amplitude);
            ASSERT_FLOAT_EQ(e.DiscSize(), 0.12f + 5 * amplitude) << amplitude;
        }
        EXPECT_TRUE(e.Probe().Rings().empty()) << amplitude;
    }
}

// Arming needs a rise of more than 0.01 in one pass: a rise spread over passes of
// 0.0095 each does not arm the flag again after a ring.
TEST(IntroPulse, SlowRiseDoesNotRearmButASteepOneDoes) {
    IntroEngine e(LongMusic());
    e.Create();
    auto p = e.Probe();
    for (float a : {0.0f, 0.01f, 0.005f}) e.Repaint(a);
    ASSERT_EQ(p.Rings().size(), 1u);
    float a = 0.005f;
    for (int i = 0; i < 10; ++i) e.Repaint(a += 0.0019f);
    e.Repaint(0);
    EXPECT_EQ(p.Rings().size(), 1u);
    e.Repaint(0.01f);  // +0.05 in one pass
    e.Repaint(0.009f);
    EXPECT_EQ(p.Rings().size(), 2u);
    EXPECT_FLOAT_EQ(p.Rings()[1].Size, 0.165f + 0.3f * kDt);
}

// A ring fades from 0.5 to nothing in 1.25 s, keeps growing and is still drawn, fully
// transparent; its opacity never depends on the fade level.
TEST(IntroPulse, RingsGrowWidenFadeAndStayDrawnWhenTransparent) {
    IntroEngine e(LongMusic());
    e.Create();
    auto p = e.Probe();
    for (float a : {0.0f, 0.01f, 0.005f}) e.Repaint(a);
    p.Alpha() = 0.3f;
    for (int pass = 2; pass <= 120; ++pass) {
        e.Repaint(0);
        const auto& ring = p.Rings()[0];
        ASSERT_NEAR(ring.Size, 0.145f + 0.3f * kDt * pass, 1e-5f);
        ASSERT_NEAR(ring.Wide, 0.005f + 0.04f * kDt * pass, 1e-6f);
        auto bands = e.DrawsWith("Gfx/Shader/CircleBarShader");
        ASSERT_EQ(bands.size(), 1u);
        const float drawn = e.ctx.drawList.ParamOf(*bands[0], "Color")->AsColor().a;
        ASSERT_EQ(drawn, std::max(0.0f, ring.Color));
        if (pass < 74) {
            ASSERT_GT(drawn, 0.0f) << pass;
        }
        if (pass > 76) {
            ASSERT_EQ(drawn, 0.0f) << pass;
        }
        ASSERT_EQ(e.DrawsWith("Gfx/Shader/CircleShader").size(), 3u);  // the disc's outline and the band's two
    }
}

// Background and logo at the fade level the previous pass left, the disc, the rings,
// then the arrow at the new level and its highlight at sin^2 of the blink phase; the
// tint ends opaque white.
TEST(IntroDrawing, RepaintDrawsInOrderWithItsTints) {
    IntroEngine e(LongMusic());
    e.Steps(20);
    auto p = e.Probe();
    for (float a : {0.01f, 0.005f}) e.Repaint(a);
    ASSERT_EQ(p.Rings().size(), 1u);
    const float before = p.Alpha();
    const DrawList& dl = e.Repaint(0);
    const float after = p.Alpha();
    EXPECT_FLOAT_EQ(after, before + kDt);

    const auto& c = dl.commands;
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[0].texture, e.ctx.gui.PlainWhite().get());
    EXPECT_EQ(c[0].rect, (Rect{0, 0, 1400, 1000}));
    EXPECT_EQ(c[0].color, (Color{1, 1, 1, before}));
    EXPECT_EQ(c[1].shader, e.ShaderAt("Gfx/Shader/CircleFillShader"));
    EXPECT_EQ(dl.ParamOf(c[1], "Color")->AsColor(), (Color{1, 0, 0, before}));
    Vec4 at = dl.ParamOf(c[1], "Position")->AsVector();
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.y, 0.095f);
    EXPECT_EQ(at.z, 0.0f);
    EXPECT_EQ(c[2].shader, e.ShaderAt("Gfx/Shader/CircleShader"));
    EXPECT_EQ(c[3].shader, e.ShaderAt("Gfx/Shader/CircleBarShader"));
    EXPECT_EQ(c[4].shader, e.ShaderAt("Gfx/Shader/CircleShader"));
    EXPECT_EQ(c[5].shader, e.ShaderAt("Gfx/Shader/CircleShader"));
    EXPECT_EQ(c[6].texture, e.logo.get());
    EXPECT_EQ(c[6].rect, (Rect{420, 690, 560, 210}));
    EXPECT_EQ(c[6].color, (Color{1, 1, 1, before}));
    EXPECT_EQ(c[7].texture, e.arrow.get());
    EXPECT_EQ(c[7].rect, (Rect{1190, 800, 160, 160}));
    EXPECT_EQ(c[7].color, (Color{1, 1, 1, after}));
    EXPECT_EQ(c[8].texture, e.arrowPoint.get());
    EXPECT_EQ(c[8].rect, (Rect{1190, 800, 160, 160}));
    // The blink phase advanced by 10 rad/s in each of the 20 frames.
    const float s = std::sin(e.intro->ArrowAlpha);
    EXPECT_NEAR(e.intro->ArrowAlpha, 1 + 20 * 10 * kDt, 1e-5f);
    EXPECT_EQ(c[8].color, (Color{1, 1, 1, s * s}));
    EXPECT_EQ(e.ctx.gui.color, (Color{1, 1, 1, 1}));
}

// Only the repaint advances the disc, the rings and the fade: a frame with extra input
// passes moves them exactly as far as a frame without.
TEST(IntroDrawing, InputPassesDrawNothingAndAdvanceNothing) {
    auto run = [](bool withInput) {
        IntroEngine e(LongMusic());
        e.Step();
        for (float a : {0.01f, 0.005f}) e.Repaint(a);
        if (withInput) {
            e.Down(100, 100);
            e.Move(120, 100);
            e.Up(120, 100);
        }
        e.Step();
        auto p = e.Probe();
        return std::vector<float>{p.Alpha(), p.Rings()[0].Size, p.Rings()[0].Wide, p.Rings()[0].Color,
                                  (float)e.ctx.drawList.commands.size()};
    };
    EXPECT_EQ(run(true), run(false));
}

TEST(IntroFade, FadeInEndsAboveOneUnclampedAndStands) {
    IntroEngine e(LongMusic());
    e.Create();
    auto p = e.Probe();
    e.ctx.frameTime = 0.02f;
    p.Alpha() = 0.999f;
    e.Repaint(0);
    EXPECT_FLOAT_EQ(p.Alpha(), 1.019f);
    for (int i = 0; i < 5; ++i) e.Repaint(0);
    EXPECT_FLOAT_EQ(p.Alpha(), 1.019f);
    EXPECT_TRUE(p.FlashUpFlag());
    EXPECT_EQ(e.TextureDraws(e.arrow).size(), 1u);
}

// Fading in, a tap on the arrow, fading out with the music, and the load asked for in
// the first repaint that finds the fade level at or below 0.
TEST(IntroFade, TapOnTheArrowFadesOutWithTheMusicThenLoadsTheGameScene) {
    IntroEngine e(LongMusic(), 1400, 1000, [](Zuvor::INTRO&, AudioPlayer& music) { music.SetVolume(0.7f); });
    auto p = e.Probe();
    e.Steps(30);
    EXPECT_NEAR(p.Alpha(), 0.5f, 1e-5f);
    EXPECT_EQ(e.player->Volume(), 0.7f);  // the music does not fade in with the picture
    EXPECT_EQ(e.TextureDraws(e.arrow).size(), 1u);

    e.Down(1270, 880);
    e.Up(1270, 880);
    e.Step();
    EXPECT_FALSE(p.FlashUpFlag());
    EXPECT_TRUE(e.TextureDraws(e.arrow).empty());
    EXPECT_TRUE(e.TextureDraws(e.arrowPoint).empty());
    float alpha = p.Alpha();
    EXPECT_NEAR(alpha, 0.5f - kDt, 1e-5f);  // the tap's own frame already fades out

    // A second tap during the fade-out changes nothing.
    e.Down(1270, 880);
    e.Up(1270, 880);
    e.Step();
    EXPECT_FLOAT_EQ(p.Alpha(), alpha - kDt);
    // Each frame's update hands the level that the previous repaint left to the music.
    EXPECT_FLOAT_EQ(e.player->Volume(), alpha);

    int frames = 2;
    while (p.Alpha() > 0) {
        e.Step();
        ++frames;
        ASSERT_LT(frames, 100);
        ASSERT_TRUE(e.InIntro());
    }
    EXPECT_FALSE(e.TextureDraws(e.logo).empty());  // the pass that reached 0 still drew
    e.Step();  // finds Alpha <= 0: asks for the game scene, which replaces the intro at the frame's end
    EXPECT_FALSE(e.InIntro());
    EXPECT_EQ(e.ctx.ActiveScene()->Name(), "Game Scene");
}

TEST(IntroFade, ReleasesNotStrictlyInsideTheArrowChangeNothing) {
    // The arrow is (1190, 800, 160, 160) on a 1400 x 1000 screen: pixels are units.
    struct Case {
        const char* name;
        std::vector<PointerEvent> events;
    };
    const Case cases[] = {
        {"release on the left edge", {{PointerEvent::Down, 1190, 880}, {PointerEvent::Up, 1190, 880}}},
        {"release on the bottom edge", {{PointerEvent::Down, 1270, 960}, {PointerEvent::Up, 1270, 960}}},
        {"release outside", {{PointerEvent::Down, 700, 450}, {PointerEvent::Up, 700, 450}}},
        {"press without release", {{PointerEvent::Down, 1270, 880}}},
        {"press inside, release outside", {{PointerEvent::Down, 1270, 880}, {PointerEvent::Up, 1100, 880}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        IntroEngine e(LongMusic());
        e.Steps(10);
        e.events = k.events;
        e.Step();
        EXPECT_TRUE(e.Probe().FlashUpFlag());
        EXPECT_NEAR(e.Probe().Alpha(), 11 * kDt, 1e-5f);
        EXPECT_EQ(e.TextureDraws(e.arrow).size(), 1u);
    }
}

// Without music the intro never fades in: the first update finds the player stopped,
// and the repaint of that same frame, with the level still 0, asks for the game scene.
TEST(IntroFade, WithoutMusicTheIntroLeavesAtOnce) {
    IntroEngine e(nullptr);
    e.Step();
    EXPECT_EQ(e.ctx.ActiveScene()->Name(), "Game Scene");
}

TEST(IntroFade, EndOfTheMusicFadesOutAndLeavesWithinASecond) {
    // 30 frames of music (800 samples a frame).
    IntroEngine e(testing_support::ConstantClip(30 * 800, 0));
    int frames = 0;
    bool sawFadeOut = false;
    while (e.InIntro()) {
        e.Step();
        ++frames;
        ASSERT_LT(frames, 200);
        if (e.InIntro() && !e.Probe().FlashUpFlag()) {
            sawFadeOut = true;
            // Silent music follows the picture down, never below 0.
            EXPECT_NEAR(e.player->Volume(), std::max(0.0f, e.Probe().Alpha() + kDt), 1e-6f) << frames;
        }
    }
    EXPECT_TRUE(sawFadeOut);
    // The music ends after 30 frames (0.5 s of fade-in), the fade-out takes 30 more
    // frames, and the next repaint asks for the load.
    EXPECT_GE(frames, 60);
    EXPECT_LE(frames, 64);
}

// The loudness is the mean of the 256 spectrum bins of what the mixer last put out.
TEST(IntroAudio, LoudnessIsTheMeanOfTheOutputSpectrum) {
    // A sine on bin 8 of the 512-point spectrum (750 Hz at 48 kHz), at half scale.
    auto clip = std::make_shared<AudioClip>();
    clip->channels = 1;
    clip->sampleRate = 48000;
    clip->frames = 48000;
    for (int i = 0; i < clip->frames; ++i)
        clip->samples.push_back((int16_t)std::lround(16384 * std::sin(2 * std::numbers::pi * 8 * i / 512.0)));
    IntroEngine e(clip);
    e.Steps(3);
    float bins[256];
    e.ctx.mixer.GetSpectrum(bins);
    float sum = 0;
    for (float b : bins) sum += b;
    e.Step();
    EXPECT_FLOAT_EQ(e.Probe().AudioAmplitude(), sum / 256);
    EXPECT_NEAR(e.Probe().AudioAmplitude(), 0.5f / 256, 0.02f / 256);
    // The disc of that frame was 0.12 + 5 x loudness.
    EXPECT_FLOAT_EQ(e.DiscSize(), 0.12f + 5 * (sum / 256));
}
