// The menu panel's tap handling and drawing.
#include "menu/menu.h"

#include "engine/context.h"
#include "instrument/instrument.h"
#include "keyboard/keyboard.h"
#include "screen/userinterface.h"
#include "sheetmusic/sheetmusic.h"

namespace Tonvale {

namespace {
const engine::Color kWhite{1, 1, 1, 1};

// Strict on every edge: a point on an edge is outside.
bool Inside(float x, float y, float left, float right, float top, float bottom) {
    return left < x && x < right && top < y && y < bottom;
}
}  // namespace

void MENU::Start() {
    engine::Scene& scene = Object().GetScene();
    Instrument = scene.Find("Instrument")->GetComponent<INSTRUMENT>();
    Keyboard = scene.Find("Keyboard")->GetComponent<KEYBOARD>();
    engine::Resources& res = Ctx().resources;
    engine::TextureHandle* fields[] = {
        &LogoTexture,         &LeatherTexture,         &LeftWheelTexture, &RightWheelTexture,
        &LockButtonTexture,   &LockButton2Texture,     &VolumeButtonTexture, &InstrumentZuvorTexture,
        &ZuvorTexture,        &RecordTexture,          &PlayTexture,
    };
    static_assert(std::size(fields) == std::size(kTexturePaths));
    for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = res.LoadTexture(kTexturePaths[i]);
    SheetMusic = scene.Find("SheetMusic")->GetComponent<SHEETMUSIC>();
}

void MENU::Update() {
    const engine::Context& ctx = Ctx();
    if (ctx.input.Released()) TapAt(ctx.input.PositionBottomLeft(ctx.screenHeight));
    // Any other finger lifted in this frame taps the panel too, so that one hand can work
    // the lock while the other holds keys. A release that is everything being let go
    // (focus lost, the page hidden) is no tap.
    if (ctx.input.LetGo()) return;
    for (const engine::Input::Pointer& p : ctx.input.Pointers())
        if (p.released && !p.primary) TapAt({p.position.x, (float)ctx.screenHeight - p.position.y});
}

void MENU::TapAt(engine::Vec2 p) {
    const engine::Context& ctx = Ctx();
    const float W = (float)ctx.screenWidth;
    const float H = (float)ctx.screenHeight;
    const float x = p.x * 1600.0f / W;
    const float y = (H - p.y) * 1000.0f / H;
    // The lock's tap area is 20 units narrower than the drawn switch and 20 units lower.
    if (Inside(x, y, 20, 160, 440, 520)) {
        LockButtonState = !LockButtonState;
        if (LockButtonState)
            Keyboard->Lock();
        else
            Keyboard->Unlock();
    }
    if (Inside(x, y, 1480, 1520, 77, 117)) RecordButtonFlag = !RecordButtonFlag;
    if (Inside(x, y, 1340, 1390, 210, 300)) PlayButtonFlag = !PlayButtonFlag;
}

void MENU::DrawSprite(const engine::Color& color, const engine::TextureHandle& texture,
                      const engine::Rect& rectangle) {
    engine::Gui& gui = engine::Current().gui;
    gui.color = color;
    gui.DrawTexture(USERINTERFACE::Coord(rectangle), texture);
}

void MENU::Draw(float height) {
    DrawSprite(kWhite, LeatherTexture, {0, 0, 1600, height});
    // The rest of the panel lies over the staff.
    SheetMusic->DrawHorizontalLines();
    SheetMusic->DrawVoices();
    DrawSprite(kWhite, InstrumentZuvorTexture, {550, 440, 500, 40});
    DrawSprite(kWhite, ZuvorTexture, {140, 160, 200, 200});
    DrawSprite(kWhite, LogoTexture, {660, 10, 300, 100});
    DrawSprite(kWhite, LeftWheelTexture, {40, 70, 390, 390});
    DrawSprite(kWhite, RightWheelTexture, {1160, 35, 400, 420});
    if (RecordButtonFlag) DrawSprite(kWhite, RecordTexture, {1480, 77, 40, 40});
    if (PlayButtonFlag) DrawSprite(kWhite, PlayTexture, {1340, 210, 50, 90});
    DrawSprite(kWhite, LockButtonTexture, {20, 420, 160, 80});
    // The knob stands 70 units further right while the lock is on.
    DrawSprite(kWhite, LockButton2Texture, {LockButtonState ? 90.0f : 20.0f, 420, 160, 80});
    DrawSprite(kWhite, VolumeButtonTexture, {1400, 420, 160, 80});
}

}  // namespace Tonvale
