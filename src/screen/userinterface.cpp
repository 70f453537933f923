// The virtual screen's mapping and draw helpers, and the game scene's GUI pass.
#include "screen/userinterface.h"

#include "engine/context.h"
#include "keyboard/keyboard.h"
#include "menu/menu.h"

namespace Tonvale {

// Stretches virtual rectangles to pixels for texture draws, sets viewports given in pixels, and
// runs the scene's GUI pass. Coord reads the screen size at each call, so a resize shows in the
// next draw; on a screen 800 pixels wide, x 400 becomes 800 * 400 / 1600 = 200. Start looks up the
// panel and keyboard that GuiPass draws, so it must run first.
engine::Rect USERINTERFACE::Coord(const engine::Rect& rect) {
    const engine::Context& ctx = engine::Current();
    const float SW = (float)ctx.screenWidth;
    const float SH = (float)ctx.screenHeight;
    return {SW * rect.x / kVirtualWidth, SH * rect.y / kVirtualHeight, SW * rect.width / kVirtualWidth,
            SH * rect.height / kVirtualHeight};
}

void USERINTERFACE::DrawTexture(const engine::Color& color, const engine::TextureHandle& texture,
                                const engine::Rect& rectangle) {
    engine::Gui& gui = engine::Current().gui;
    gui.color = color;
    gui.DrawTexture(Coord(rectangle), texture);
}

void USERINTERFACE::DrawTexture(const engine::Color& color, const engine::TextureHandle& texture,
                                const engine::Rect& rectangle, const engine::Rect& uv) {
    engine::Gui& gui = engine::Current().gui;
    gui.color = color;
    gui.DrawTextureRegion(Coord(rectangle), texture, {uv.x, -(uv.y + uv.height), uv.width, uv.height});
}

void USERINTERFACE::Viewport() {
    engine::Context& ctx = engine::Current();
    ctx.graphics.Viewport({0, 0, (float)ctx.screenWidth, (float)ctx.screenHeight});
    ctx.graphics.ResetModelView();
}

void USERINTERFACE::Viewport(const engine::Rect& viewport) {
    engine::Context& ctx = engine::Current();
    const float SW = (float)ctx.screenWidth;
    const float SH = (float)ctx.screenHeight;
    // The y is flipped to count from the bottom: on a screen 1000 pixels high, y 100 with height
    // 200 gives 700.
    ctx.graphics.Viewport({viewport.x, SH - viewport.y - viewport.height, viewport.width, viewport.height});
    ctx.graphics.SetModelView(engine::Mat4::Scale(SW / viewport.width, SH / viewport.height, 1));
}

void USERINTERFACE::Start() {
    engine::Scene& scene = Object().GetScene();
    Keyboard = scene.Find("Keyboard")->GetComponent<KEYBOARD>();
    Menu = scene.Find("Menu")->GetComponent<MENU>();
    const engine::Context& ctx = Ctx();
    Width = ctx.screenWidth;
    Height = ctx.screenHeight;
    // Integer division drops the fraction before the cast: width 1024 gives 204 here and 4096 / 5
    // = 819 on the right.
    LeftPosition = (float)(Width / 5);
    RightPosition = (float)((4 * Width) / 5);
    UpperPosition = (float)(Height / 5);
    BottomPosition = (float)((4 * Height) / 5);
}

void USERINTERFACE::GuiPass() {
    // The panel (with the staff) first, so a note logged by a strike inside the
    // keyboard's step shows on the staff from the next pass.
    Menu->Draw(570);
    // Draw also steps the key mechanics, so a second call in one pass would move the keys twice.
    // The leather reaches down to 570, so the keyboard must follow the panel to lie over it.
    Keyboard->Draw(520, 440);
    Keyboard->DrawRedLine(510, 200);
}

void USERINTERFACE::SetViewport() {
    const engine::Context& ctx = Ctx();
    (void)ctx.screenWidth;
    (void)ctx.screenHeight;
}

}  // namespace Tonvale
