// The intro's GUI toolkit: the 1400 x 1000 intro virtual screen and its mapping to
// pixels, texture and label draws placed in it, the pointer-release test, zoom about a
// centre, digit-strip numbers and masked texture drawing.
#pragma once

#include <string_view>

#include "engine/context.h"
#include "engine/math.h"

namespace Zuvor {

using engine::MaterialHandle;
using engine::Rect;
using engine::TextureHandle;
using engine::Vec2;

class UI {
public:
    UI() {}

    static float Width;   // 1400
    static float Height;  // 1000

    static Rect Coord(Rect rect);
    static Vec2 Coord(Vec2 position);
    static Rect GetControlRectangle(Rect rectangle);
    static Vec2 GetControlPosition(Vec2 position);
    static void DrawTexture(Rect rectangle, const TextureHandle& texture);
    static void Label(Rect rectangle, std::string_view text, const engine::LabelStyle& style);
    static bool ControlTest(Rect rectangle);
    static Rect Zoom(Rect rectangle, float ratio);
    static Rect Zoom(Vec2 center, Rect rectangle, float ratio);

    // Digit strips (ui_numbers.cpp).
    static void DrawBigNumber(int number, Rect area);
    static void DrawNumber(int number, Rect area);
    static void DrawNumberBlack(int number, Rect area);
    static void DrawNumberRed(int number, Rect area);
    static void DrawNumber(int number, int digitCount, Rect area);

    // Masked texture (ui_mask.cpp).
    static void DrawTextureWithMask(Rect rectangle, const TextureHandle& texture, const TextureHandle& mask);

    // Empties the class-wide texture and material slots (tests).
    static void ResetSlots();

private:
    static TextureHandle BigNumbersTexture;
    static TextureHandle NumbersTexture;
    static TextureHandle NumbersTextureBlack;
    static TextureHandle NumbersTextureRed;
    static MaterialHandle MaskMaterial;
};

}  // namespace Zuvor
