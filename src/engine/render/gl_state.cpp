// The renderer's shared GL state, quad index buffer and shader programs.
#include "engine/render/gl_state.h"

namespace engine::gl {

// blendOn mirrors GL_BLEND, so a repeated request costs no GL call. Code that toggled GL_BLEND
// directly would leave the mirror stale, and the early return would then skip a change that is
// needed.
void FrameState::SetBlend(bool on) {
    if (on == blendOn) return;
    blendOn = on;
    if (on)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

// The rectangle is remembered as well as set, because GuiBatcher::Flush compares it with the whole
// target and puts it back after drawing.
void FrameState::SetViewport(GLint x, GLint y, GLint w, GLint h) {
    viewport[0] = x, viewport[1] = y, viewport[2] = w, viewport[3] = h;
    glViewport(x, y, w, h);
}

void QuadIndices::Ensure(size_t quads) {
    if (quads <= quads_) return;
    // Capacity doubles from 1024, so a request for 3000 quads makes room for 4096 and later small
    // increases return early.
    size_t n = quads_ ? quads_ : 1024;
    while (n < quads) n *= 2;
    scratch_.resize(n * 6);
    for (size_t q = 0; q < n; ++q) {
        // Quad q owns vertices 4q to 4q + 3: quad 2 becomes 8, 9, 10 and 8, 10, 11.
        uint32_t b = (uint32_t)(q * 4);
        uint32_t* o = &scratch_[q * 6];
        o[0] = b, o[1] = b + 1, o[2] = b + 2, o[3] = b, o[4] = b + 2, o[5] = b + 3;
    }
    if (!buffer_) glGenBuffers(1, &buffer_);
    // The element binding belongs to the bound vertex array, so unbinding first keeps this upload
    // from changing some unrelated one.
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, scratch_.size() * 4, scratch_.data(), GL_STATIC_DRAW);
    quads_ = n;
    for (GLuint vao : vaos_) {
        glBindVertexArray(vao);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer_);
    }
    glBindVertexArray(0);
    scratch_.clear();
    scratch_.shrink_to_fit();
}

void QuadIndices::Release() {
    if (buffer_) glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
    quads_ = 0;
    vaos_.clear();
}

namespace {

GLuint Compile(bool gles, GLenum kind, const std::string& body, std::string& log) {
    // GLSL wants the version line before anything else, so bodies must come without one.
    const std::string src = (gles ? "#version 300 es\n" : "#version 330 core\n") +
                            std::string("precision highp float;\nprecision highp int;\n") + body;
    const char* p = src.c_str();
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
        log += (kind == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + std::string(buf);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

Program BuildProgram(bool gles, const std::string& vs, const std::string& fs, bool blend, std::string& log) {
    Program p;
    p.blend = blend;
    GLuint v = Compile(gles, GL_VERTEX_SHADER, vs, log);
    GLuint f = Compile(gles, GL_FRAGMENT_SHADER, fs, log);
    // Both stages are compiled before this test, so the log can hold the errors of both; whichever
    // shader succeeded is deleted here.
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return p;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, v);
    glAttachShader(p.id, f);
    // Bound locations take effect only at the link, so these calls must precede it.
    // GpuCache::MeshFor fills the same four slots.
    glBindAttribLocation(p.id, 0, "a_Position");
    glBindAttribLocation(p.id, 1, "a_Normal");
    glBindAttribLocation(p.id, 2, "a_TexCoord");
    glBindAttribLocation(p.id, 3, "a_Color");
    glLinkProgram(p.id);
    // GL only marks an attached shader for deletion, so the program keeps both until it is deleted
    // itself.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetProgramInfoLog(p.id, sizeof buf - 1, nullptr, buf);
        log += "link: " + std::string(buf);
        glDeleteProgram(p.id);
        p.id = 0;
        return p;
    }
    p.ok = true;
    p.modelView = glGetUniformLocation(p.id, "u_ModelView");
    p.projection = glGetUniformLocation(p.id, "u_Projection");
    p.model = glGetUniformLocation(p.id, "u_Model");
    return p;
}

void DeleteProgram(Program& p) {
    if (p.id) glDeleteProgram(p.id);
    p = Program{};
}

}  // namespace engine::gl
