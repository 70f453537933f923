// The vertex stage of a draw in its own vertex colours: each position through the
// engine's projection, model-view and model transforms, in the attribute and uniform
// names the renderer binds. The renderer's program for draws without a material is made
// from it, and so is a shader made from data that only tints its vertices.
#pragma once

namespace engine {

inline constexpr const char* kVertexColourStage = R"(in vec3 a_Position;
in vec4 a_Color;
uniform mat4 u_ModelView;
uniform mat4 u_Projection;
uniform mat4 u_Model;
out vec4 v_Color;
void main() {
    v_Color = a_Color;
    gl_Position = u_Projection * u_ModelView * u_Model * vec4(a_Position, 1.0);
}
)";

}  // namespace engine
