// Whole numbers drawn from digit strips: textures holding the digits 0 to 9 side by
// side, loaded on first use. Each digit is one tinted GUI texture draw of its tenth of the
// strip into a cell the size of the area, the cells lying side by side from the area on.
//
// The strips have no minus sign. A negative number is drawn as its magnitude with one
// empty cell in front of it, where a sign would stand: the magnitude is taken without
// overflow (the most negative 32-bit value too), so no digit ever falls outside the
// strip.
#include <cstdint>

#include "ui/ui.h"

namespace Zuvor {

namespace {

// Draws digit k (0 to 9) of `strip` in cell c of `area`.
void DrawDigit(const TextureHandle& strip, int k, int c, Rect area) {
    const Rect cell{area.x + (float)c * area.width, area.y, area.width, area.height};
    engine::Current().gui.DrawTextureRegion(UI::Coord(cell), strip, Rect{(float)k * 0.1f, 0, 0.1f, 1});
}

const TextureHandle& Strip(TextureHandle& slot, const char* path) {
    if (!slot) slot = engine::Current().resources.LoadTexture(path);
    return slot;
}

uint32_t Magnitude(int number) {
    return number < 0 ? 0u - (uint32_t)number : (uint32_t)number;
}

int DigitCount(uint32_t value) {
    int d = 1;
    while (value > 9) {
        value /= 10;
        ++d;
    }
    return d;
}

// Digits right-aligned so that the units land in cell `last`, leading digits to the left.
void DrawDigits(const TextureHandle& strip, uint32_t value, int last, Rect area) {
    for (int c = last, d = DigitCount(value); d > 0; --c, --d) {
        DrawDigit(strip, (int)(value % 10), c, area);
        value /= 10;
    }
}

// The digits of a number of d digits go into cells 1 to d; a negative number's sign
// cell moves them one cell on, to 2 to d + 1.
void DrawCounted(const TextureHandle& strip, int number, Rect area) {
    const uint32_t value = Magnitude(number);
    const int sign = number < 0 ? 1 : 0;
    DrawDigits(strip, value, DigitCount(value) + sign, area);
}

}  // namespace

void UI::DrawBigNumber(int number, Rect area) {
    DrawCounted(Strip(BigNumbersTexture, "UI/Texture/BigNumbersTexture"), number, area);
}

void UI::DrawNumber(int number, Rect area) {
    DrawCounted(Strip(NumbersTexture, "UI/Texture/NumbersTexture"), number, area);
}

void UI::DrawNumberBlack(int number, Rect area) {
    DrawCounted(Strip(NumbersTextureBlack, "UI/Texture/NumbersTextureBlack"), number, area);
}

void UI::DrawNumberRed(int number, Rect area) {
    DrawCounted(Strip(NumbersTextureRed, "UI/Texture/NumbersTextureRed"), number, area);
}

void UI::DrawNumber(int number, int digitCount, Rect area) {
    // Right-aligned in cells 0 to digitCount - 1, padded with zeros on the left. A
    // negative number's sign cell is one of those cells: it stands empty just left of
    // the digits and the zeros, so -7 in three cells reads " 07".
    const TextureHandle& strip = Strip(NumbersTexture, "UI/Texture/NumbersTexture");
    const uint32_t value = Magnitude(number);
    const int d = DigitCount(value);
    const int sign = number < 0 ? 1 : 0;
    for (int c = sign; c < digitCount - d; ++c) DrawDigit(strip, 0, c, area);
    DrawDigits(strip, value, digitCount - 1, area);
}

}  // namespace Zuvor
