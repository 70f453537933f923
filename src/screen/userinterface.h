// The game scene's 1600 x 1000 virtual screen (origin top-left, y down, stretched over
// the whole real screen in x and y independently) and the component whose GUI pass
// draws the scene: the menu panel, then the keyboard, then the red line.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "engine/resources/assets.h"
#include "engine/scene/scene.h"

namespace Tonvale {

class KEYBOARD;
class MENU;

class USERINTERFACE : public engine::Component {
public:
    static constexpr float kVirtualWidth = 1600;
    static constexpr float kVirtualHeight = 1000;

    // Virtual units to pixels (origin top-left), with the screen size of this moment.
    // Each product is formed before its division.
    static engine::Rect Coord(const engine::Rect& rect);
    // Sets the GUI tint (it stays set) and draws the texture over Coord(rectangle).
    static void DrawTexture(const engine::Color& color, const engine::TextureHandle& texture,
                            const engine::Rect& rectangle);
    // The same with a texture-coordinate rectangle given from the picture's top-left
    // corner, v downwards; it is passed as (u, -(v + h), w, h) to the GUI, whose texture
    // coordinates start at the bottom-left. The textures repeat, so this is the band
    // from v to v + h below the picture's top edge.
    static void DrawTexture(const engine::Color& color, const engine::TextureHandle& texture,
                            const engine::Rect& rectangle, const engine::Rect& uv);
    // Low-level viewport over the whole screen, identity model-view.
    static void Viewport();
    // Low-level viewport over a pixel rectangle (origin top-left), with a model-view scale
    // that stretches the screen over it.
    static void Viewport(const engine::Rect& viewport);

    void Start() override;
    void GuiPass() override;

    KEYBOARD* Keyboard = nullptr;
    MENU* Menu = nullptr;
    float LeftPosition = 0;
    float RightPosition = 0;
    float UpperPosition = 0;
    float BottomPosition = 0;
    int32_t Width = 0;
    int32_t Height = 0;

private:
    friend struct TestAccess;
    // Reads the screen size and changes nothing.
    void SetViewport();
};

}  // namespace Tonvale
