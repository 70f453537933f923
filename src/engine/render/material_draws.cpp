// Immediate and mesh draws with their material snapshots.
#include "engine/render/material_draws.h"

#include <cstddef>

#include "engine/render/vertex_colour_stage.h"

namespace engine::gl {

namespace {

// Immediate and mesh draws without a material: vertex colours through the transforms.
const char* kPlainFragment = R"(
in vec4 v_Color;
out vec4 o_Color;
void main() { o_Color = v_Color; }
)";

}  // namespace

// Needs a current GL context. When the plain program fails to build, it returns before any vertex
// array or buffer is created.
bool MaterialDraws::Init(bool gles, std::string& log) {
    plain_ = BuildProgram(gles, kVertexColourStage, kPlainFragment, true, log);
    if (!plain_.ok) return false;
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // The enabled state of attributes 0 to 3 is stored in the vertex array, so once is enough.
    // Their pointers depend on a draw's first vertex and are set in DrawImmediate.
    for (int i = 0; i < 4; ++i) glEnableVertexAttribArray(i);
    glBindVertexArray(0);
    quads_.Attach(vao_);
    return true;
}

void MaterialDraws::Release() {
    DeleteProgram(plain_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    // Zeroed names make a second call skip both deletions above.
    vao_ = vbo_ = 0;
}

// Uploads the vertices of the whole list in one go. It must run before the list's DrawImmediate
// calls, which address this buffer by their first vertex.
void MaterialDraws::UploadImmediateVertices(const DrawList& list) {
    if (list.immediateVertices.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, list.immediateVertices.size() * sizeof(ImmediateVertex),
                 list.immediateVertices.data(), GL_STREAM_DRAW);
}

// Looks a uniform up once per program and parameter id. In the cache -2 means not asked yet, -1
// means the program has no such uniform, and 0 or more is the location.
GLint MaterialDraws::ParamLocation(Program& p, int id) {
    if (id < 0) return -1;
    // With 2 entries and id 5 the cache grows to 6, the new ones marked as not asked.
    if ((size_t)id >= p.params.size()) p.params.resize(id + 1, -2);
    if (p.params[id] == -2) p.params[id] = glGetUniformLocation(p.id, std::string(ParamName(id)).c_str());
    return p.params[id];
}

// The program must already be in use, because glUniform calls write to the current one.
void MaterialDraws::SetUniforms(Program& p, const DrawList& list, const DrawCommand& c) {
    if (p.modelView >= 0) glUniformMatrix4fv(p.modelView, 1, GL_FALSE, list.ModelViewOf(c).m);
    if (p.projection >= 0) glUniformMatrix4fv(p.projection, 1, GL_FALSE, list.ProjectionOf(c).m);
    if (p.model >= 0) glUniformMatrix4fv(p.model, 1, GL_FALSE, list.ModelOf(c).m);
    int unit = 0;
    for (int i = 0; i < c.paramCount; ++i) {
        const ParamValue& v = list.params[c.paramFirst + i];
        GLint loc = ParamLocation(p, v.id);
        // A parameter the program does not use is skipped before it can take a texture unit: if
        // the first of two textures is unused, the second gets unit 0.
        if (loc < 0) continue;
        switch (v.type) {
            case ParamType::Float: glUniform1f(loc, v.v[0]); break;
            case ParamType::Vector:
            case ParamType::Color: glUniform4fv(loc, 1, v.v); break;
            case ParamType::Matrix: glUniformMatrix4fv(loc, 1, GL_FALSE, v.v); break;
            case ParamType::Texture:
                glActiveTexture(GL_TEXTURE0 + unit);
                glBindTexture(GL_TEXTURE_2D, cache_.TextureFor(v.texture));
                glUniform1i(loc, unit);
                ++unit;
                break;
        }
    }
    // Leaves unit 0 active, so that a later glBindTexture does not land on the last unit used
    // here.
    glActiveTexture(GL_TEXTURE0);
}

// A draw under alpha blending whose colour parameter "Color" has alpha 0 changes no
// pixel (the intro's faded rings); neither does a plain draw of transparent vertices.
bool MaterialDraws::Invisible(const Program& p, const DrawList& list, const DrawCommand& c) const {
    // Without blending, a fragment of alpha 0 still overwrites the pixel, so such a draw must go
    // ahead.
    if (!p.blend) return false;
    for (int i = 0; i < c.paramCount; ++i) {
        const ParamValue& v = list.params[c.paramFirst + i];
        // The colour parameter settles the answer alone; vertex colours are not looked at after
        // it.
        if (v.id == colorParam_ && v.type == ParamType::Color) return v.v[3] == 0.0f;
    }
    // The plain program is recognised by its address. Vertex alphas are read from the list, not
    // the GL buffer, and the first non-zero one ends the scan.
    if (&p == &plain_ && c.type == CommandType::Immediate) {
        for (int i = 0; i < c.count; ++i)
            if (list.immediateVertices[c.first + i].color.a != 0.0f) return false;
        return true;
    }
    return false;
}

void MaterialDraws::DrawImmediate(const DrawList& list, const DrawCommand& c) {
    Program& p = ProgramFor(c.shader);
    if (!p.ok || c.count <= 0) return;
    if (Invisible(p, list, c)) {
        ++state_.stats->skipped;
        return;
    }
    // Leftover vertices that complete no primitive are dropped: 10 vertices give 8 as quads or 9
    // as triangles, and 5 give 4 as lines.
    GLsizei count = c.count;
    if (c.assembly == Assembly::Quads) count -= count % 4;
    if (c.assembly == Assembly::Lines) count -= count % 2;
    if (c.assembly == Assembly::Triangles) count -= count % 3;
    if (count == 0) return;
    state_.SetBlend(p.blend);
    glUseProgram(p.id);
    SetUniforms(p, list, c);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Point the attributes at this draw's first vertex, so that the shared quad index
    // buffer serves every quad draw.
    const size_t stride = sizeof(ImmediateVertex);
    // With a buffer bound, attribute pointers are byte offsets into it. For first = 8 the base is
    // 8 strides in, and that vertex becomes index 0.
    const char* base = (const char*)(c.first * stride);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(ImmediateVertex, position));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(ImmediateVertex, normal));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, base + offsetof(ImmediateVertex, texCoords));
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(ImmediateVertex, color));
    if (c.assembly == Assembly::Quads) {
        quads_.Ensure((size_t)count / 4);
        // Binds the vertex array again so that the draw uses it whatever Ensure left bound.
        glBindVertexArray(vao_);
        // Each quad takes 4 vertices and 6 indices, as two triangles: 8 vertices give 12 indices.
        glDrawElements(GL_TRIANGLES, count / 4 * 6, GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(c.assembly == Assembly::Lines ? GL_LINES : GL_TRIANGLES, 0, count);
    }
    ++state_.stats->drawCalls;
    glBindVertexArray(0);
}

void MaterialDraws::DrawMesh(const DrawList& list, const DrawCommand& c) {
    if (!c.mesh) return;
    Program& p = ProgramFor(c.shader);
    if (!p.ok) return;
    if (Invisible(p, list, c)) {
        ++state_.stats->skipped;
        return;
    }
    // Fetched only after the visibility test, so a skipped mesh is not requested from the cache. A
    // null result draws nothing and counts in neither statistic.
    GpuMesh* g = cache_.MeshFor(c.mesh);
    if (!g) return;
    state_.SetBlend(p.blend);
    glUseProgram(p.id);
    SetUniforms(p, list, c);
    glBindVertexArray(g->vao);
    // Missing arrays read constants: no normal, no texture coordinate, opaque white.
    if (!g->has[1]) glVertexAttrib4f(1, 0, 0, 0, 1);
    // These constants belong to the context, not to the mesh's vertex array, so they are set again
    // for each draw that lacks the array.
    if (!g->has[2]) glVertexAttrib4f(2, 0, 0, 0, 1);
    if (!g->has[3]) glVertexAttrib4f(3, 1, 1, 1, 1);
    glDrawElements(g->mode, g->indexCount, GL_UNSIGNED_INT, nullptr);
    ++state_.stats->drawCalls;
    // Unbinding keeps a later index buffer binding from being recorded in this mesh's vertex
    // array.
    glBindVertexArray(0);
}

}  // namespace engine::gl
