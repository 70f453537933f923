// The intro toolkit's screen mapping: the 1400 x 1000 intro virtual screen stretched
// over the whole screen, texture and label draws placed in it, the pointer-release test
// and zoom about a centre. Also the class-wide slots of the digit strips and the mask.
#include "ui/ui.h"

namespace Zuvor {

float UI::Width = 1400;
float UI::Height = 1000;

TextureHandle UI::BigNumbersTexture;
TextureHandle UI::NumbersTexture;
TextureHandle UI::NumbersTextureBlack;
TextureHandle UI::NumbersTextureRed;
MaterialHandle UI::MaskMaterial;

void UI::ResetSlots() {
    BigNumbersTexture.reset();
    NumbersTexture.reset();
    NumbersTextureBlack.reset();
    NumbersTextureRed.reset();
    MaskMaterial.reset();
}

namespace {
// The screen size is read afresh at every call: a resize takes effect at once.
float ScreenW() { return (float)engine::Current().screenWidth; }
float ScreenH() { return (float)engine::Current().screenHeight; }
}  // namespace

Rect UI::Coord(Rect rect) {
    // Each product is formed before the division, so that whole virtual units on a
    // screen of a whole multiple of the virtual size land on whole pixels.
    const float sw = ScreenW(), sh = ScreenH();
    return {rect.x * sw / Width, rect.y * sh / Height, rect.width * sw / Width, rect.height * sh / Height};
}

Vec2 UI::Coord(Vec2 position) {
    const float sw = ScreenW(), sh = ScreenH();
    return {position.x * sw / Width, position.y * sh / Height};
}

Rect UI::GetControlRectangle(Rect rectangle) { return Coord(rectangle); }

Vec2 UI::GetControlPosition(Vec2 position) {
    return {Width * (position.x / ScreenW()), Height * (position.y / ScreenH())};
}

void UI::DrawTexture(Rect rectangle, const TextureHandle& texture) {
    engine::Current().gui.DrawTexture(Coord(rectangle), texture);
}

void UI::Label(Rect rectangle, std::string_view text, const engine::LabelStyle& style) {
    engine::Current().gui.Label(Coord(rectangle), text, style);
}

bool UI::ControlTest(Rect rectangle) {
    const engine::GuiEvent& event = engine::Current().gui.CurrentEvent();
    const Vec2 p = GetControlPosition(event.pointer);
    if (event.type != engine::GuiEventKind::PointerRelease) return false;
    // Strict on all four sides: a release on the edge is outside.
    return p.x > rectangle.x && p.x < rectangle.x + rectangle.width && p.y > rectangle.y &&
           p.y < rectangle.y + rectangle.height;
}

Rect UI::Zoom(Rect rectangle, float ratio) {
    const Vec2 centre{rectangle.x + rectangle.width * 0.5f, rectangle.y + rectangle.height * 0.5f};
    return Zoom(centre, rectangle, ratio);
}

Rect UI::Zoom(Vec2 center, Rect rectangle, float ratio) {
    // Both corners are scaled about the centre; the size is what lies between them.
    const float x = center.x + (rectangle.x - center.x) * ratio;
    const float y = center.y + (rectangle.y - center.y) * ratio;
    const float width = center.x + (rectangle.x + rectangle.width - center.x) * ratio - x;
    const float height = center.y + (rectangle.y + rectangle.height - center.y) * ratio - y;
    return {x, y, width, height};
}

}  // namespace Zuvor
