// The frame's draw command list: plain data, appended in call order by the GUI and the
// low-level drawing, executed by the renderer, and read directly by tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/render/assembly.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/resources/assets.h"

namespace engine {

enum class CommandType : uint8_t {
    GuiTexture,    // tinted texture into a pixel rectangle (GUI coordinates, origin top-left)
    Label,         // text in a pixel rectangle
    Immediate,     // vertices sent between Begin and End, drawn with the active material pass
    MeshDraw,      // a mesh drawn now with the active material pass and a matrix
    Viewport,      // viewport in pixels, origin bottom-left
    SwitchTarget,  // switch to a render target (nullptr: the screen)
    Clear,         // clear the active target to a colour
};

enum class TextAlign : uint8_t { Left, Center, Right };

struct LabelStyle {
    float fontSize = 16;  // pixels
    Color color{0, 0, 0, 1};
    TextAlign align = TextAlign::Left;
};

struct ImmediateVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 texCoords;
    Color color;
};

struct DrawCommand {
    CommandType type = CommandType::GuiTexture;
    Assembly assembly = Assembly::Triangles;  // Immediate
    LabelStyle style;                            // Label
    const Texture* texture = nullptr;            // GuiTexture
    Rect rect;   // GuiTexture and Label: pixels, top-left; Viewport: pixels, bottom-left
    Rect texCoords{0, 0, 1, 1};  // GuiTexture: (u, v) at the rectangle's bottom-left corner
    Color color;          // GuiTexture: tint; Clear: colour
    const Mesh* mesh = nullptr;                  // MeshDraw
    const RenderTarget* target = nullptr;        // SwitchTarget
    const Shader* shader = nullptr;              // Immediate and MeshDraw
    int first = 0, count = 0;          // Immediate: vertices; Label: characters of text
    int paramFirst = 0, paramCount = 0;  // Immediate and MeshDraw: material snapshot
    int matrixFirst = 0;  // Immediate and MeshDraw: model-view, projection, model matrices
};

class DrawList {
public:
    void Clear();

    std::vector<DrawCommand> commands;
    std::vector<ImmediateVertex> immediateVertices;
    std::vector<ParamValue> params;
    std::vector<Mat4> matrices;
    std::string text;
    // Meshes and render targets drawn this frame stay alive until the list is cleared,
    // even when a scene ends before the frame is rendered.
    std::vector<std::shared_ptr<const void>> keepAlive;

    // Helpers for readers of the list.
    std::string_view TextOf(const DrawCommand& c) const { return {text.data() + c.first, (size_t)c.count}; }
    const ParamValue* ParamOf(const DrawCommand& c, std::string_view name) const;
    const Mat4& ModelViewOf(const DrawCommand& c) const { return matrices[c.matrixFirst]; }
    const Mat4& ProjectionOf(const DrawCommand& c) const { return matrices[c.matrixFirst + 1]; }
    const Mat4& ModelOf(const DrawCommand& c) const { return matrices[c.matrixFirst + 2]; }
};

}  // namespace engine
