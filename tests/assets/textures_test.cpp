// The generated textures: every path that the app loads exists and decodes, stored
// without alpha exactly when it has no transparent pixel, and the pictures fit the way
// they are drawn (sprite proportions, opaque key pictures that get
// darker as a key goes down, a see-through window in the left wheel, a knob that leaves
// the far half of its picture clear, digit strips of ten equal cells).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_files.h"
#include "engine/resources/resources.h"

namespace asset_test {
namespace {

const char* const kTexturePaths[] = {
    "Image/Keyboard/Key0", "Image/Keyboard/Key1", "Image/Keyboard/Key2", "Image/Keyboard/Key3",
    "Image/Keyboard/Key4", "Image/Keyboard/Key5", "Image/Keyboard/Key6", "Image/Keyboard/Redline",
    "Image/Keyboard/KeyNameChars", "Image/SheetMusic/SheetMusic", "Image/SheetMusic/Line",
    "Image/SheetMusic/Bass", "Image/SheetMusic/Violin", "Image/SheetMusic/Voice",
    "Image/SheetMusic/Cross", "Image/Menu/Logo", "Image/Menu/Leather", "Image/Menu/LeftWheel",
    "Image/Menu/RightWheel", "Image/Menu/LockButton", "Image/Menu/LockButton2",
    "Image/Menu/VolumeButton", "Image/Menu/InstrumentZuvor", "Image/Menu/Texture/ZuvorTexture",
    "Image/Menu/RecordTexture", "Image/Menu/PlayTexture", "Intro/Texture/ArrowTexture",
    "Intro/Texture/ArrowPointTexture", "Intro/Texture/LogoTexture", "UI/Texture/BigNumbersTexture",
    "UI/Texture/NumbersTexture", "UI/Texture/NumbersTextureBlack", "UI/Texture/NumbersTextureRed",
};

Image Load(const std::string& path) {
    Image image;
    EXPECT_TRUE(ReadPng(AssetRoot() + "/" + path + ".png", image)) << path;
    return image;
}

class Texture : public ::testing::TestWithParam<const char*> {};

TEST_P(Texture, DecodesAndIsNotEmpty) {
    const Image image = Load(GetParam());
    ASSERT_GT(image.width, 0);
    ASSERT_GT(image.height, 0);
    size_t visible = 0;
    for (size_t i = 3; i < image.rgba.size(); i += 4) visible += image.rgba[i] > 0;
    EXPECT_GT(visible, image.rgba.size() / 4 / 50) << "almost fully transparent";
}

// The build records which pictures have no transparent pixel in the file itself (no
// alpha channel), and the renderer draws those without blending: the record holds for
// exactly the pictures whose every pixel is opaque, so none draws wrong and none is missed.
TEST_P(Texture, IsStoredWithoutAlphaExactlyWhenNoPixelIsTransparent) {
    const std::string file = AssetRoot() + "/" + GetParam() + ".png";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(engine::ReadFile(file, bytes)) << file;
    const Image image = Load(GetParam());
    bool opaque = true;
    for (size_t i = 3; i < image.rgba.size() && opaque; i += 4) opaque = image.rgba[i] == 255;
    EXPECT_EQ(engine::ImageIsOpaque(bytes), opaque);
}

INSTANTIATE_TEST_SUITE_P(AllPaths, Texture, ::testing::ValuesIn(kTexturePaths),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

// Width : height of the rectangle each sprite is drawn in.
struct Proportion {
    const char* path;
    double aspect;
};

class SpriteProportion : public ::testing::TestWithParam<Proportion> {};

TEST_P(SpriteProportion, MatchesItsDrawnRectangle) {
    const Image image = Load(GetParam().path);
    ASSERT_GT(image.height, 0);
    EXPECT_NEAR(static_cast<double>(image.width) / image.height, GetParam().aspect, 0.02 * GetParam().aspect);
}

INSTANTIATE_TEST_SUITE_P(
    Sprites, SpriteProportion,
    ::testing::Values(Proportion{"Image/SheetMusic/Voice", 0.5}, Proportion{"Image/SheetMusic/Violin", 0.5},
                      Proportion{"Image/SheetMusic/Bass", 0.5}, Proportion{"Image/SheetMusic/Cross", 1.0},
                      Proportion{"Image/Menu/Leather", 1600.0 / 570}, Proportion{"Image/Menu/Logo", 3.0},
                      Proportion{"Image/Menu/LeftWheel", 1.0}, Proportion{"Image/Menu/RightWheel", 400.0 / 420},
                      Proportion{"Image/Menu/LockButton", 2.0}, Proportion{"Image/Menu/LockButton2", 2.0},
                      Proportion{"Image/Menu/VolumeButton", 2.0}, Proportion{"Image/Menu/InstrumentZuvor", 12.5},
                      Proportion{"Image/Menu/Texture/ZuvorTexture", 1.0}, Proportion{"Image/Menu/RecordTexture", 1.0},
                      Proportion{"Image/Menu/PlayTexture", 50.0 / 90}, Proportion{"Image/Keyboard/Redline", 8.0}),
    [](const ::testing::TestParamInfo<Proportion>& info) {
        std::string name = info.param.path;
        for (char& c : name)
            if (c == '/') c = '_';
        return name;
    });

// Mean brightness of the white keys' lower band (below the black keys).
double WhiteKeyBrightness(const Image& image) {
    double sum = 0;
    size_t count = 0;
    for (int y = image.height * 65 / 100; y < image.height * 90 / 100; ++y)
        for (int x = 0; x < image.width * 99 / 100; ++x, ++count)
            sum += image.At(x, y, 0) + image.At(x, y, 1) + image.At(x, y, 2);
    return sum / count / 3;
}

TEST(KeyPictures, AreOpaqueEqualSizedAndDarkerAtEveryDeeperStage) {
    const Image rest = Load("Image/Keyboard/Key0");
    double previous = 1e9;
    for (int stage = 0; stage <= 6; ++stage) {
        const Image image = Load("Image/Keyboard/Key" + std::to_string(stage));
        ASSERT_EQ(image.width, rest.width);
        ASSERT_EQ(image.height, rest.height);
        // The key strips are drawn side by side over anything: no texel may let it through
        // (and they are drawn without blending).
        for (size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], 255) << "stage " << stage;
        const double brightness = WhiteKeyBrightness(image);
        EXPECT_LT(brightness, previous - 1.0) << "stage " << stage;
        previous = brightness;
    }
}

TEST(KeyPictures, BlackKeyLiesInItsBandAndWhiteKeysBelowIt) {
    const Image image = Load("Image/Keyboard/Key0");
    auto luma = [&](double u, double v) {
        const int x = static_cast<int>(u * image.width), y = static_cast<int>(v * image.height);
        return (image.At(x, y, 0) + image.At(x, y, 1) + image.At(x, y, 2)) / 3;
    };
    EXPECT_LT(luma(0.125, 0.3), 60);   // the black key used for every black key
    EXPECT_GT(luma(0.05, 0.3), 180);   // white C beside it
    EXPECT_GT(luma(0.125, 0.75), 180); // white keys under the black key's end
    for (int n = 0; n < 7; ++n) EXPECT_GT(luma(0.1425 * n + 0.07, 0.8), 180) << "white key " << n;
}

TEST(MenuPictures, LeftWheelHasAWindowForThePianoPicture) {
    const Image wheel = Load("Image/Menu/LeftWheel");
    ASSERT_GT(wheel.width, 0);
    // Only a faint glass reflection lies over the window.
    EXPECT_LT(wheel.At(wheel.width / 2, wheel.height / 2, 3), 40);
    EXPECT_LT(wheel.At(wheel.width / 2, wheel.height * 4 / 10, 3), 40);
    EXPECT_EQ(wheel.At(wheel.width / 2, wheel.height * 3 / 100, 3), 255);  // the rim
    EXPECT_EQ(wheel.At(2, 2, 3), 0);                                       // round, not square
}

TEST(MenuPictures, LockKnobLeavesTheRightOfItsPictureClear) {
    // The knob is drawn at the track's place or 70 of 160 units further right; either way
    // it must stand within the track, so its picture is empty beyond the first 60%.
    const Image knob = Load("Image/Menu/LockButton2");
    ASSERT_GT(knob.width, 0);
    for (int y = 0; y < knob.height; ++y)
        for (int x = knob.width * 6 / 10; x < knob.width; ++x) ASSERT_EQ(knob.At(x, y, 3), 0) << x << "," << y;
    EXPECT_EQ(knob.At(knob.width * 45 / 160, knob.height / 2, 3), 255);
}

class DigitStrip : public ::testing::TestWithParam<const char*> {};

TEST_P(DigitStrip, HoldsTenEqualCellsEachWithAGlyph) {
    const Image strip = Load(GetParam());
    ASSERT_GT(strip.width, 0);
    EXPECT_EQ(strip.width % 10, 0);
    const int cell = strip.width / 10;
    for (int d = 0; d < 10; ++d) {
        int ink = 0;
        for (int y = 0; y < strip.height; ++y)
            for (int x = d * cell; x < (d + 1) * cell; ++x) ink += strip.At(x, y, 3) > 128;
        EXPECT_GT(ink, cell * strip.height / 20) << "digit " << d;
        // Nothing of a glyph reaches into its neighbours' cells.
        for (int y = 0; y < strip.height; ++y) EXPECT_LT(strip.At(d * cell, y, 3), 200) << "digit " << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Strips, DigitStrip,
                         ::testing::Values("UI/Texture/BigNumbersTexture", "UI/Texture/NumbersTexture",
                                           "UI/Texture/NumbersTextureBlack", "UI/Texture/NumbersTextureRed"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(name.rfind('/') + 1);
                         });

}  // namespace
}  // namespace asset_test
