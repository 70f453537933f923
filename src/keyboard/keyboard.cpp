// The keyboard's state, the press sample of one pointer, scrolling and zooming by one
// drag, key mechanics and hammers, and the drawing. Every finger's sampling, the pinch,
// the computer keys and the wheel are in fingers.cpp.
#include "keyboard/keyboard.h"

#include "engine/context.h"
#include "instrument/instrument.h"
#include "keyboard/key_zones.h"
#include "screen/userinterface.h"

namespace Tonvale {

namespace {

using namespace key_zones;

// The picture of a key's travel: Key0 below 1, up to Key6 at the bottom.
int Stage(float travel) {
    int stage = (int)travel;
    return stage < 0 ? 0 : stage > 6 ? 6 : stage;
}

}  // namespace

void KEYBOARD::Start() {
    Instrument = Object().GetScene().Find("Instrument")->GetComponent<INSTRUMENT>();
    engine::Resources& res = Ctx().resources;
    for (int i = 0; i < kTravelStages; ++i) KeyboardTexture[i] = res.LoadTexture(kTexturePaths[i]);
    RedLineTexture = res.LoadTexture(kTexturePaths[7]);
    KeyNameCharsTexture = res.LoadTexture(kTexturePaths[8]);
    OctaveCount = kOctaves;
    BlackKeyCount = kBlackKeys;
    WhiteKeyCount = kWhiteKeys;
    KeyUpVelocity = 1;
    KeyDownVelocityMin = 2;
    KeyDownVelocityMax = 3;
    LockFlag = false;
    LockPositionFlag = false;
    LockPositionX = LockPositionY = 0;
    KeyZoomX = 1.25f;
    KeyZoomY = 1;
    KeyZoomXMin = (1600.0f / (float)OctaveCount) / 600.0f;
    KeyZoomXMax = 2.6666667f;
    KeyPositionX = -530;
    BlackKeyState.fill(0);
    WhiteKeyState.fill(0);
    BlackKeyIsDown.fill(false);
    WhiteKeyIsDown.fill(false);
    BlackKeyPosition.fill(0);
    WhiteKeyPosition.fill(0);
    BlackKeyVelocity.fill(0);
    WhiteKeyVelocity.fill(0);
    BlackKeyHit.fill(false);
    WhiteKeyHit.fill(false);
    BlackKeyPlay.fill(false);
    WhiteKeyPlay.fill(false);
}

void KEYBOARD::Update() {
    const engine::Context& ctx = Ctx();
    // The primary pointer, as one pointer's sampling maps it; it keeps MouseXOld and
    // MouseYOld, and the wheel zooms about it.
    const engine::Vec2 p = ctx.input.PositionBottomLeft(ctx.screenHeight);
    const float SW = (float)ctx.screenWidth;
    const float SH = (float)ctx.screenHeight;
    const int32_t x = (int32_t)(p.x * 1600.0f / SW);
    const int32_t y = 1000 - (int32_t)(p.y * 1000.0f / SH);
    // The panel locks and unlocks after this sampling, on a release of the primary
    // pointer. Other fingers may still be down then: locking lets go of the keys they
    // hold (locked fingers play nothing), unlocking ends the drag they carry.
    if (LockFlag != lockSeen_) {
        lockSeen_ = LockFlag;
        if (LockFlag) {
            LetGoOfKeys();
        } else {
            LockPositionFlag = false;
            pinch_.active = false;
        }
    }
    ReadComputerKeys(ctx.input);
    GatherFingers(ctx.input);
    if (LockFlag)
        DragFingers(x, y);
    else
        PlayFingers();
    MouseXOld = x;
    MouseYOld = y;
    for (const engine::WheelEvent& w : ctx.input.Wheels()) TurnWheel(w, x);
}

void KEYBOARD::Lock() { LockFlag = true; }

void KEYBOARD::Unlock() { LockFlag = false; }

void KEYBOARD::SetLockButtonState(bool state) { LockFlag = state; }

void KEYBOARD::PointerPressedCallback(int32_t x, int32_t y) {
    if (LockFlag) {
        // While locked the pointer drags; the first press sample starts the drag.
        if (LockPositionFlag) return;
        LockPositionX = x;
        LockPositionY = y;
        LockPositionFlag = true;
        OldKeyPositionX = KeyPositionX;
        OldKeyZoomX = KeyZoomX;
        return;
    }
    BlackKeyIsDown.fill(false);
    WhiteKeyIsDown.fill(false);
    PressKeys(x, y, false);
}

void KEYBOARD::PressKeys(int32_t x, int32_t y, bool holds) {
    const float fx = (float)x;
    const float fy = (float)y;
    const float W = KeyZoomX * 600.0f;
    const float b = Height * kUpperBand;
    const float c = PositionY + b;
    const float range = KeyDownVelocityMax - KeyDownVelocityMin;

    if (PositionY < fy && fy < c) {
        // Black keys are faster the nearer their top they are touched; the white keys
        // between them always go down at full speed.
        const float v = KeyDownVelocityMin + range * (1.0f - (fy - PositionY) / b);
        float X = (float)KeyPositionX;
        for (int m = 0; m < kOctaves; ++m, X += W) {
            // Every zone of an octave lies between its two ends: the others need no test.
            if (!(fx > X && fx < X + W)) continue;
            for (int n = 0; n < 5; ++n) {
                const float start = W * kBlackUpper[n].start + X;
                const float end = (W * kBlackUpper[n].start + W * kBlackUpper[n].width) + X;
                if (fx > start && fx < end) {
                    BlackKeyIsDown[5 * m + n] = true;
                    BlackKeyVelocity[5 * m + n] = v;
                    if (holds) blackHeld_[5 * m + n] = true;
                }
            }
            for (int n = 0; n < 7; ++n) {
                const float start = W * kWhiteUpper[n].start + X;
                const float end = (W * kWhiteUpper[n].start + W * kWhiteUpper[n].width) + X;
                if (fx > start && fx < end) {
                    WhiteKeyIsDown[7 * m + n] = true;
                    WhiteKeyVelocity[7 * m + n] = KeyDownVelocityMax;
                    if (holds) whiteHeld_[7 * m + n] = true;
                }
            }
        }
    }

    const float lower = Height * kLowerBand;
    if (c < fy && fy < c + lower) {
        const float v = KeyDownVelocityMin + range * (1.0f - (fy - c) / lower);
        const float f = W * kWhiteKeyWidth;
        float X = (float)KeyPositionX;
        for (int m = 0; m < kOctaves; ++m, X += W) {
            if (!(fx > X && fx < X + W)) continue;
            for (int n = 0; n < 7; ++n) {
                const float fn = (float)n;
                const float start = f * fn + X;
                const float end = n < 6 ? (f * fn + f) + X : (W * kLastWhiteKeyWidth + f * 6.0f) + X;
                if (fx > start && fx < end) {
                    WhiteKeyIsDown[7 * m + n] = true;
                    WhiteKeyVelocity[7 * m + n] = v;
                    if (holds) whiteHeld_[7 * m + n] = true;
                }
            }
        }
    }
}

void KEYBOARD::PointerReleasedCallback() {
    if (LockFlag) {
        LockPositionFlag = false;
        return;
    }
    BlackKeyIsDown.fill(false);
    WhiteKeyIsDown.fill(false);
    BlackKeyVelocity.fill(0);
    WhiteKeyVelocity.fill(0);
}

void KEYBOARD::PointerMovedInsideCallback(int32_t x, int32_t y) {
    if (!LockFlag || !LockPositionFlag) return;
    // Dragging down enlarges: a full screen height doubles the zoom of the drag start.
    KeyZoomX = OldKeyZoomX * ((float)(y - LockPositionY) / 1000.0f + 1.0f);
    if (KeyZoomX < KeyZoomXMin) KeyZoomX = KeyZoomXMin;
    if (KeyZoomX > KeyZoomXMax) KeyZoomX = KeyZoomXMax;
    KeyPositionX = x + (OldKeyPositionX - LockPositionX);
    ClampKeyPosition();
}

void KEYBOARD::ClampKeyPosition() {
    if (KeyPositionX > 0) KeyPositionX = 0;
    const float T = KeyZoomX * 600.0f * (float)OctaveCount;
    if (T + (float)KeyPositionX < 800.0f) KeyPositionX = (int32_t)(800.0f - T);
}

namespace {
template <size_t N>
void Travel(std::array<bool, N>& down, std::array<float, N>& position, const std::array<float, N>& velocity,
            std::array<bool, N>& hit, std::array<bool, N>& play, float upVelocity) {
    for (size_t i = 0; i < N; ++i) {
        if (down[i]) {
            position[i] += velocity[i];
            if (position[i] >= KEYBOARD::kBottom) {
                hit[i] = true;
                position[i] = KEYBOARD::kBottom;
            }
        } else {
            position[i] -= upVelocity;
            if (position[i] <= 0) {
                position[i] = 0;
            } else {
                // A key that has begun to rise is re-armed: pressed anew it strikes again.
                hit[i] = false;
                play[i] = false;
            }
        }
    }
}
}  // namespace

void KEYBOARD::KeysAnimationUpdate() {
    Travel(BlackKeyIsDown, BlackKeyPosition, BlackKeyVelocity, BlackKeyHit, BlackKeyPlay, KeyUpVelocity);
    Travel(WhiteKeyIsDown, WhiteKeyPosition, WhiteKeyVelocity, WhiteKeyHit, WhiteKeyPlay, KeyUpVelocity);
}

void KEYBOARD::HummerHitUpdate() {
    // A key held at the bottom sets its hit flag in every pass; the play flag keeps its
    // hammer from striking twice.
    for (int i = 0; i < kBlackKeys; ++i)
        if (BlackKeyHit[i] && !BlackKeyPlay[i]) {
            Instrument->PlayBlackVoice(i);
            BlackKeyHit[i] = false;
            BlackKeyPlay[i] = true;
        }
    for (int i = 0; i < kWhiteKeys; ++i)
        if (WhiteKeyHit[i] && !WhiteKeyPlay[i]) {
            Instrument->PlayWhiteVoice(i);
            WhiteKeyHit[i] = false;
            WhiteKeyPlay[i] = true;
        }
}

void KEYBOARD::Draw(float positionY, float height) {
    PositionY = positionY;
    Height = height;
    KeysAnimationUpdate();
    HummerHitUpdate();

    const float W = KeyZoomX * 600.0f;
    // The names lie just below the keys; drawn after the hammers, a name turns opaque in
    // the pass its key strikes.
    DrawKeyNames((float)KeyPositionX, positionY + height + 10, W);
    if (OctaveCount < 1) return;
    const engine::Color white{1, 1, 1, 1};
    const int octaves = OctaveCount < kOctaves ? OctaveCount : kOctaves;

    // Every key is a strip cut from the octave picture of its travel stage, so a key is
    // seen to go down while its rectangle stays in place. White keys first, octave by
    // octave, then the black keys over them.
    const float f = W * kWhiteKeyWidth;
    float X = (float)KeyPositionX;
    for (int m = 0; m < octaves; ++m) {
        for (int n = 0; n < 7; ++n) {
            const float fn = (float)n;
            const float width = n < 6 ? f : W * kLastWhiteKeyWidth;
            DrawTexture(white, KeyboardTexture[Stage(WhiteKeyPosition[7 * m + n])], {X + f * fn, positionY, width, height},
                        {kWhiteKeyWidth * fn, 0, kWhiteKeyWidth, 1});
        }
        X += W;
    }
    X = (float)KeyPositionX;
    const float blackWidth = W * kBlackKeyWidth;
    const float blackHeight = height * kUpperBand;
    for (int m = 0; m < octaves; ++m) {
        for (int n = 0; n < 5; ++n)
            // Every black key is cut from the picture's C sharp.
            DrawTexture(white, KeyboardTexture[Stage(BlackKeyPosition[5 * m + n])],
                        {X + W * kBlackUpper[n].start, positionY, blackWidth, blackHeight}, {0.09f, 0, 0.0694f, 0.6f});
        X += W;
    }
}

void KEYBOARD::DrawRedLine(float y, float height) {
    DrawTexture({1, 1, 1, 1}, RedLineTexture, {0, y, 1600, height});
}

void KEYBOARD::DrawKeyNames(float positionX, float positionY, float octaveWidth) {
    const float keyWidth = octaveWidth / 7.0f;
    for (int o = 0; o < OctaveCount && o < kOctaves; ++o) {
        // Every white key is taken as a seventh of the octave; the 40-unit label (letter
        // and digit) is centred on it.
        const float base = positionX + (float)o * octaveWidth + (keyWidth - 40.0f) * 0.5f;
        const engine::Rect digit{0.61f + 0.06f * (float)o, 0, 0.06f, 1};
        for (int k = 0; k < 7; ++k) {
            const float fk = (float)k;
            const engine::Color color{1, 1, 1, WhiteKeyPlay[7 * o + k] ? 1.0f : 0.5f};
            // A and B have wider letter cells; their digit touches the letter instead of
            // overlapping it.
            const engine::Rect letter = k < 5 ? engine::Rect{0.079f * fk, 0, 0.079f, 1}
                                              : engine::Rect{0.082f * fk, 0, 0.082f, 1};
            const float d = k < 5 ? 18.0f : 20.0f;
            const float offset = fk * octaveWidth / 7.0f;
            DrawTexture(color, KeyNameCharsTexture, {base + offset, positionY, 20, 20}, letter);
            DrawTexture(color, KeyNameCharsTexture, {base + d + offset, positionY, 20, 20}, digit);
        }
    }
}

void KEYBOARD::DrawTexture(const engine::Color& color, const engine::TextureHandle& texture,
                           const engine::Rect& rectangle) {
    USERINTERFACE::DrawTexture(color, texture, rectangle);
}

void KEYBOARD::DrawTexture(const engine::Color& color, const engine::TextureHandle& texture,
                           const engine::Rect& rectangle, const engine::Rect& uv) {
    USERINTERFACE::DrawTexture(color, texture, rectangle, uv);
}

}  // namespace Tonvale
