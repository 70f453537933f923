// The note log and the staff drawing.
#include "sheetmusic/sheetmusic.h"

#include <algorithm>

#include "engine/context.h"
#include "screen/userinterface.h"

namespace Tonvale {

namespace {
// Logs struck notes as staff positions and draws the newest of them over three groups of five
// lines. The two PlayNote methods append to SheetList, and DrawVoices reads its tail, so each new
// note pushes the earlier ones 40 units left. Lines and notes share StartHeight and Distance,
// which keeps them aligned. Start loads the textures and empties the log, so it must come before
// any drawing.
const engine::Color kLineGrey{0.5f, 0.5f, 0.5f, 1};
const engine::Color kNoteGrey{0.75f, 0.75f, 0.75f, 1};
const engine::Color kWhite{1, 1, 1, 1};
}  // namespace

// StartHeight is the y of the middle group's top line, Distance the gap between neighbouring
// lines; one staff position is half a Distance.
SHEETMUSIC::SHEETMUSIC() : StartHeight(230), Distance(13) {}

void SHEETMUSIC::Start() {
    engine::Resources& res = Ctx().resources;
    SheetMusicTexture = res.LoadTexture(kTexturePaths[0]);
    LineTexture = res.LoadTexture(kTexturePaths[1]);
    BassTexture = res.LoadTexture(kTexturePaths[2]);
    ViolinTexture = res.LoadTexture(kTexturePaths[3]);
    VoiceTexture = res.LoadTexture(kTexturePaths[4]);
    CrossTexture = res.LoadTexture(kTexturePaths[5]);
    SheetList.clear();
    // Room for a long session, so that a strike in a GUI pass does not reallocate.
    SheetList.reserve(4096);
}

// White indices 0 to 34 become positions -16 to 18; index 16 lands on 0.
void SHEETMUSIC::PlayNoteWhite(int note) { SheetList.emplace_back(note - 16, false); }

void SHEETMUSIC::PlayNoteBlack(int note) { SheetList.emplace_back(note - 16, true); }

void SHEETMUSIC::DrawSprite(const engine::Color& color, const engine::TextureHandle& texture,
                            const engine::Rect& rectangle) {
    engine::Gui& gui = engine::Current().gui;
    gui.color = color;
    gui.DrawTexture(USERINTERFACE::Coord(rectangle), texture);
}

void SHEETMUSIC::DrawHorizontalLine(const engine::Color& color, const engine::TextureHandle& texture,
                                    const engine::Rect& rectangle) {
    engine::Gui& gui = engine::Current().gui;
    gui.color = color;
    engine::Rect r = USERINTERFACE::Coord(rectangle);
    // Set after the mapping, which would scale the thickness too: one virtual unit is 2 pixels on
    // a screen 2000 high.
    r.height = 1;
    gui.DrawTexture(r, texture);
}

void SHEETMUSIC::DrawVerticalLine(const engine::Color& color, const engine::TextureHandle& texture,
                                  const engine::Rect& rectangle) {
    engine::Gui& gui = engine::Current().gui;
    gui.color = color;
    engine::Rect r = USERINTERFACE::Coord(rectangle);
    r.width = 1;
    gui.DrawTexture(r, texture);
}

// The groups span y 152 to 204, 230 to 282 and 308 to 360. The skipped steps, -1 and 5, leave room
// at 217 and 295 for the ledger lines of positions 12 and 0.
void SHEETMUSIC::DrawHorizontalLines() {
    const float S = StartHeight, D = Distance;
    for (int i = 2; i <= 6; ++i) DrawHorizontalLine(kLineGrey, LineTexture, {270, S - (float)i * D, 1000, 1});
    for (int i = 0; i <= 4; ++i) DrawHorizontalLine(kLineGrey, LineTexture, {270, S + (float)i * D, 1000, 1});
    for (int i = 6; i <= 10; ++i) DrawHorizontalLine(kLineGrey, LineTexture, {270, S + (float)i * D, 1000, 1});
}

void SHEETMUSIC::DrawVoices() {
    const float S = StartHeight, D = Distance;
    // Signed, so that n - kVisibleNotes goes negative for a short log and is clamped to 0 instead
    // of wrapping.
    const int n = (int)SheetList.size();
    // Entries older than the newest 22 would lie at x 180 or further left and are
    // skipped anyway; starting the walk there keeps a long log cheap.
    for (int k = std::max(0, n - kVisibleNotes); k < n; ++k) {
        // The newest entry has n - k = 1 and stands at 1060; the 22nd newest stands at 220.
        const int xi = 1100 - 40 * (n - k);
        if (xi <= 200) continue;
        const float x = (float)xi;
        const int P = SheetList[k].Note;
        auto ledger = [&](float y) { DrawHorizontalLine(kLineGrey, LineTexture, {x + 3, y, 30, 1}); };
        // Position -12 sits on this line, at y 373, and -13 hangs just below it; -11 still fits
        // under the lowest staff line without one.
        if (P == -13 || P == -12) ledger(S + 11 * D);
        if (P == -14) {
            ledger(S + 11 * D);
            ledger(S + 12 * D);
        }
        // The two lowest positions, D and C of the lowest octave, hang below the same
        // ledger lines; without them those notes could not be read.
        if (P == -15) {
            ledger(S + 11 * D);
            ledger(S + 12 * D);
        }
        if (P == -16) {
            ledger(S + 11 * D);
            ledger(S + 12 * D);
            ledger(S + 13 * D);
        }
        if (P == 0) ledger(S + 5 * D);
        if (P == 12) ledger(S - D);
        if (P == 24 || P == 25) ledger(S - 7 * D);
        if (P == 26 || P == 27) {
            ledger(S - 7 * D);
            ledger(S - 8 * D);
        }
        const engine::Color& color = k == n - 1 ? kWhite : kNoteGrey;
        const float p = (float)P;
        DrawSprite(color, VoiceTexture, {x, S + 6 - D * 0.5f * p, 45, 90});
        if (SheetList[k].HalfFlag) DrawSprite(color, CrossTexture, {x - 5, S + 16 - D * 0.5f * p, 30, 30});
    }
}

void SHEETMUSIC::Draw() {
    DrawHorizontalLines();
    DrawVoices();
}

void SHEETMUSIC::DrawVerticalLines() {
    const float S = StartHeight;
    // These tops match the line groups only while StartHeight is 230 and Distance 13; changing
    // either moves the horizontal lines but not these heights.
    for (float y0 : {152.0f, 230.0f, 308.0f})
        for (int i = 0; i < 5; ++i) DrawVerticalLine(kLineGrey, LineTexture, {S + 100 * (float)i, y0, 1, 53});
}

void SHEETMUSIC::DrawViolin() { DrawSprite(kWhite, ViolinTexture, {400, 150, 50, 100}); }

void SHEETMUSIC::DrawBass() { DrawSprite(kWhite, BassTexture, {400, 270, 50, 100}); }

}  // namespace Tonvale
