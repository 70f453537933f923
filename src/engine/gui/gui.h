// The immediate-mode GUI: the current event (kind and pointer position), the tint,
// tinted texture draws, texture draws with a texture-coordinate rectangle, labels and
// a plain white texture. Draws record into the draw list only in the repaint pass.
#pragma once

#include <string_view>

#include "engine/math.h"
#include "engine/render/draw_list.h"
#include "engine/resources/assets.h"

namespace engine {

class Context;

// Arrange passes let components measure and hit-test; Paint passes also record draws.
enum class GuiEventKind { None, Arrange, Paint, PointerPress, PointerRelease, PointerDrag };

struct GuiEvent {
    GuiEventKind type = GuiEventKind::None;
    Vec2 pointer;  // pixels, origin top-left
};

class Gui {
public:
    explicit Gui(Context& ctx);

    const GuiEvent& CurrentEvent() const { return event_; }
    void SetEvent(const GuiEvent& e) { event_ = e; }

    // The tint multiplies the colour and alpha of every GUI texture draw.
    Color color{1, 1, 1, 1};

    // Stretches the whole texture over a pixel rectangle (origin top-left).
    void DrawTexture(const Rect& pixels, const TextureHandle& texture);
    // The raw-pointer forms are for textures that outlive the frame (the resource store's).
    void DrawTexture(const Rect& pixels, const Texture* texture);
    // The texture-coordinate rectangle (u, v, w, h) has its origin at the picture's
    // bottom-left corner and grows upwards; (u, v) lands on the pixel rectangle's
    // bottom-left corner. Coordinates outside 0..1 wrap: textures repeat.
    void DrawTextureRegion(const Rect& pixels, const TextureHandle& texture, const Rect& texCoords);
    void DrawTextureRegion(const Rect& pixels, const Texture* texture, const Rect& texCoords);
    void Label(const Rect& pixels, std::string_view text, const LabelStyle& style);

    const TextureHandle& PlainWhite() const { return white_; }

private:
    bool Recording() const;

    Context& ctx_;
    GuiEvent event_;
    TextureHandle white_;
};

}  // namespace engine
