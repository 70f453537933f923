// The note log of the game scene and its small staff: every struck key is appended as a
// staff position with a sharp flag, and the newest 22 entries are drawn on fifteen lines
// in the top panel.
#pragma once

#include <vector>

#include "engine/math.h"
#include "engine/resources/assets.h"
#include "engine/scene/scene.h"

namespace Tonvale {

class SHEETMUSIC : public engine::Component {
public:
    // One logged note: its staff position (half line steps, upwards; 0 is the ledger line
    // between the middle and the lower group) and whether a sharp sign goes before it.
    struct NOTE {
        int Note;
        bool HalfFlag;
        NOTE(int note, bool halfFlag) : Note(note), HalfFlag(halfFlag) {}
    };

    // Only the newest this many entries can be seen on the staff.
    static constexpr int kVisibleNotes = 22;

    SHEETMUSIC();

    void Start() override;

    // A natural note, given by the white index of its key.
    void PlayNoteWhite(int note);
    // A sharp, given by the white index of the natural note it raises.
    void PlayNoteBlack(int note);

    void DrawHorizontalLines();
    void DrawVoices();
    void Draw();
    void DrawVerticalLines();
    void DrawViolin();
    void DrawBass();

    engine::TextureHandle SheetMusicTexture;
    engine::TextureHandle LineTexture;
    engine::TextureHandle BassTexture;
    engine::TextureHandle ViolinTexture;
    engine::TextureHandle VoiceTexture;
    engine::TextureHandle CrossTexture;
    std::vector<NOTE> SheetList;
    float StartHeight;
    float Distance;

    // Texture paths in loading order.
    static constexpr const char* kTexturePaths[] = {
        "Image/SheetMusic/SheetMusic", "Image/SheetMusic/Line",  "Image/SheetMusic/Bass",
        "Image/SheetMusic/Violin",     "Image/SheetMusic/Voice", "Image/SheetMusic/Cross",
    };

private:
    friend struct TestAccess;

    void DrawSprite(const engine::Color& color, const engine::TextureHandle& texture, const engine::Rect& rectangle);
    // Lines stay one pixel thick at every screen size.
    void DrawHorizontalLine(const engine::Color& color, const engine::TextureHandle& texture,
                            const engine::Rect& rectangle);
    void DrawVerticalLine(const engine::Color& color, const engine::TextureHandle& texture,
                          const engine::Rect& rectangle);
};

}  // namespace Tonvale
