// The immediate-mode GUI's draws.
#include "engine/gui/gui.h"

#include "engine/context.h"

namespace engine {

Gui::Gui(Context& ctx) : ctx_(ctx), white_(Resources::CreateTexture(4, 4)) {}

bool Gui::Recording() const {
    return event_.type == GuiEventKind::Paint || event_.type == GuiEventKind::None;
}

void Gui::DrawTexture(const Rect& pixels, const TextureHandle& texture) {
    DrawTextureRegion(pixels, texture, Rect{0, 0, 1, 1});
}

void Gui::DrawTexture(const Rect& pixels, const Texture* texture) {
    DrawTextureRegion(pixels, texture, Rect{0, 0, 1, 1});
}

void Gui::DrawTextureRegion(const Rect& pixels, const TextureHandle& texture, const Rect& texCoords) {
    if (!texture || !Recording()) return;
    // The frame is rendered after a scene change may have ended the texture's owner:
    // keep it until the list is cleared. Runs of one texture cost one reference.
    DrawList& dl = ctx_.drawList;
    if (dl.keepAlive.empty() || dl.keepAlive.back().get() != texture.get()) dl.keepAlive.push_back(texture);
    DrawTextureRegion(pixels, texture.get(), texCoords);
}

void Gui::DrawTextureRegion(const Rect& pixels, const Texture* texture, const Rect& texCoords) {
    if (!texture || !Recording()) return;
    DrawCommand c;
    c.type = CommandType::GuiTexture;
    c.texture = texture;
    c.rect = pixels;
    c.texCoords = texCoords;
    c.color = color;
    ctx_.drawList.commands.push_back(c);
}

void Gui::Label(const Rect& pixels, std::string_view text, const LabelStyle& style) {
    if (!Recording()) return;
    DrawList& dl = ctx_.drawList;
    DrawCommand c;
    c.type = CommandType::Label;
    c.rect = pixels;
    c.style = style;
    c.first = (int)dl.text.size();
    c.count = (int)text.size();
    dl.text.append(text);
    dl.commands.push_back(c);
}

}  // namespace engine
