// What the parts of the GLES 3 renderer share while a frame executes: the GL state that
// they change (blending, viewport, the active target's size), the frame counter that the
// GPU cache ages its objects by, the frame's statistics, and the quad index buffer that
// GUI batches and immediate quads draw through. Included only by the renderer's files.
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/gl_renderer.h"

namespace engine::gl {

struct FrameState {
    int frame = 0;
    int targetW = 0, targetH = 0;  // the active target
    GLint viewport[4] = {};
    bool blendOn = false;
    RenderStats* stats = nullptr;

    void SetBlend(bool on);
    void SetViewport(GLint x, GLint y, GLint w, GLint h);
};

// An index buffer of quads as triangle pairs (0, 1, 2) (0, 2, 3), grown on demand. The
// vertex arrays that draw through it keep the element binding, so each is given the new
// buffer whenever it grows.
class QuadIndices {
public:
    void Attach(GLuint vao) { vaos_.push_back(vao); }
    void Ensure(size_t quads);
    void Release();

private:
    GLuint buffer_ = 0;
    size_t quads_ = 0;
    std::vector<GLuint> vaos_;
    std::vector<uint32_t> scratch_;
};

// A linked shader program with the locations the renderer sets.
struct Program {
    GLuint id = 0;
    bool ok = false;
    bool blend = true;
    GLint modelView = -1, projection = -1, model = -1;
    std::vector<GLint> params;  // by parameter id; -2 = not looked up yet
};

// Compiles and links a vertex and a fragment body under the version line of GLSL ES 3.00
// (`gles`) or desktop GL 3.3; attributes 0 to 3 are position, normal, texture
// coordinates and colour. A failure leaves ok false and appends to `log`.
Program BuildProgram(bool gles, const std::string& vertex, const std::string& fragment, bool blend,
                     std::string& log);
void DeleteProgram(Program& p);

}  // namespace engine::gl
