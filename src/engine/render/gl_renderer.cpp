// The GLES 3 renderer: GUI texture and label batches, immediate primitives and mesh
// draws with their material snapshots, viewports, render targets and clears.
#include "engine/render/gl_renderer.h"

#include <GLES3/gl3.h>
#include <stb_truetype.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "engine/resources/resources.h"

namespace engine {

namespace {

// The engine's GUI shader: pixel positions (origin top-left) of the active target,
// texture colour times the per-vertex tint.
// The engine's GUI shader: pixel positions (origin top-left) of the active target,
// texture colour times the per-vertex tint. One batch samples up to kBatchTextures
// textures; each vertex names its texture's slot (every vertex of a quad the same, so
// a 2 x 2 pixel block never mixes slots and the implicit derivatives stay sound).
const char* kGuiVertex = R"(
in vec3 a_Position;
in vec3 a_Normal;
in vec2 a_TexCoord;
in vec4 a_Color;
uniform vec2 u_TargetSize;
out vec2 v_TexCoord;
out vec4 v_Color;
flat out int v_Slot;
void main() {
    v_TexCoord = a_TexCoord;
    v_Color = a_Color;
    v_Slot = int(a_Normal.x + 0.5);
    gl_Position = vec4(a_Position.x / u_TargetSize.x * 2.0 - 1.0,
                       1.0 - a_Position.y / u_TargetSize.y * 2.0, 0.0, 1.0);
}
)";
const char* kGuiFragment = R"(
in vec2 v_TexCoord;
in vec4 v_Color;
flat in int v_Slot;
uniform sampler2D u_Textures[8];
out vec4 o_Color;
vec4 Sample() {
    // Sampler arrays take constant indices only in GLSL ES 3.00.
    if (v_Slot < 4) {
        if (v_Slot < 2) return v_Slot == 0 ? texture(u_Textures[0], v_TexCoord) : texture(u_Textures[1], v_TexCoord);
        return v_Slot == 2 ? texture(u_Textures[2], v_TexCoord) : texture(u_Textures[3], v_TexCoord);
    }
    if (v_Slot < 6) return v_Slot == 4 ? texture(u_Textures[4], v_TexCoord) : texture(u_Textures[5], v_TexCoord);
    return v_Slot == 6 ? texture(u_Textures[6], v_TexCoord) : texture(u_Textures[7], v_TexCoord);
}
void main() { o_Color = Sample() * v_Color; }
)";
constexpr int kBatchTextures = 8;  // within the 16 fragment texture units GLES 3 guarantees

// Immediate and mesh draws without a material: vertex colours through the transforms.
const char* kPlainVertex = R"(
in vec3 a_Position;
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
const char* kPlainFragment = R"(
in vec4 v_Color;
out vec4 o_Color;
void main() { o_Color = v_Color; }
)";

constexpr int kGuiFloatsPerVertex = 9;  // x, y, u, v, r, g, b, a, texture slot
constexpr int kEvictAfterFrames = 300;  // GPU copies unused this long are freed

struct Program {
    GLuint id = 0;
    bool ok = false;
    bool blend = true;
    GLint modelView = -1, projection = -1, model = -1;
    std::vector<GLint> params;  // by parameter id; -2 = not looked up yet
};

struct GpuTexture {
    GLuint id = 0;
    uint32_t version = 0;
    int width = 0, height = 0;
    int lastUsed = 0;
};

struct GpuMesh {
    GLuint vao = 0;
    GLuint buffers[4] = {};  // positions, normals, texture coordinates, colours
    GLuint indices = 0;
    bool has[4] = {};
    uint32_t version = 0;
    GLenum mode = GL_TRIANGLES;
    GLsizei indexCount = 0;
    int lastUsed = 0;
};

struct GpuTarget {
    GLuint fbo = 0, texture = 0;
    int width = 0, height = 0;
    int lastUsed = 0;
};

}  // namespace

struct GlRenderer::Impl {
    bool gles = true;
    Program gui, plain;
    GLint guiTargetSize = -1, guiTextures = -1;
    std::unordered_map<uint64_t, Program> programs;  // by shader uid
    std::unordered_map<uint64_t, GpuTexture> textures;
    std::unordered_map<uint64_t, GpuMesh> meshes;
    std::unordered_map<uint64_t, GpuTarget> targets;
    GLuint whiteTexture = 0;

    GLuint guiVao = 0, guiVbo = 0;
    GLuint immVao = 0, immVbo = 0;
    GLuint quadIbo = 0;
    size_t quadIboQuads = 0;
    std::vector<float> guiVertices;
    std::vector<uint32_t> scratchIndices;

    GLuint offscreenFbo = 0, offscreenColor = 0;
    int offscreenW = 0, offscreenH = 0;

    // Font.
    GLuint fontTexture = 0;
    stbtt_bakedchar glyphs[96] = {};
    float bakedSize = 48;
    float ascent = 0;
    int atlasW = 1024, atlasH = 512;

    // State of the frame being executed.
    int frame = 0;
    GLuint batchTextures[kBatchTextures] = {};
    int batchTextureCount = 0;
    int batchQuads = 0;
    int targetW = 0, targetH = 0;
    GLint viewport[4] = {};
    bool blendOn = false;
    int colorParam = ParamId("Color");
    RenderStats* stats = nullptr;

    std::string Header() const {
        return gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                    : "#version 330 core\nprecision highp float;\nprecision highp int;\n";
    }

    GLuint Compile(GLenum kind, const std::string& body, std::string& log) {
        std::string src = Header() + body;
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

    Program Build(const std::string& vs, const std::string& fs, bool blend, std::string& log) {
        Program p;
        p.blend = blend;
        GLuint v = Compile(GL_VERTEX_SHADER, vs, log);
        GLuint f = Compile(GL_FRAGMENT_SHADER, fs, log);
        if (!v || !f) {
            if (v) glDeleteShader(v);
            if (f) glDeleteShader(f);
            return p;
        }
        p.id = glCreateProgram();
        glAttachShader(p.id, v);
        glAttachShader(p.id, f);
        glBindAttribLocation(p.id, 0, "a_Position");
        glBindAttribLocation(p.id, 1, "a_Normal");
        glBindAttribLocation(p.id, 2, "a_TexCoord");
        glBindAttribLocation(p.id, 3, "a_Color");
        glLinkProgram(p.id);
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

    Program& ProgramFor(const Shader* shader) {
        if (!shader) return plain;
        auto it = programs.find(shader->uid);
        if (it != programs.end()) return it->second;
        std::string log;
        Program p = Build(shader->vertexSource, shader->fragmentSource, shader->blend, log);
        if (!p.ok)
            std::fprintf(stderr, "tonvale: warning: shader '%s' does not build: %s\n", shader->path.c_str(),
                         log.c_str());
        return programs.emplace(shader->uid, std::move(p)).first->second;
    }

    GLint ParamLocation(Program& p, int id) {
        if (id < 0) return -1;
        if ((size_t)id >= p.params.size()) p.params.resize(id + 1, -2);
        if (p.params[id] == -2) p.params[id] = glGetUniformLocation(p.id, std::string(ParamName(id)).c_str());
        return p.params[id];
    }

    void SetBlend(bool on) {
        if (on == blendOn) return;
        blendOn = on;
        if (on)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
    }

    GLuint TextureFor(const Texture* t) {
        if (!t || t->width <= 0 || t->height <= 0 || t->rgba.size() < (size_t)t->width * t->height * 4)
            return whiteTexture;
        GpuTexture& g = textures[t->uid];
        g.lastUsed = frame;
        if (g.id && g.version == t->version && g.width == t->width && g.height == t->height) return g.id;
        if (!g.id) glGenTextures(1, &g.id);
        glBindTexture(GL_TEXTURE_2D, g.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Rows go up bottom first, as the texture keeps them: texture coordinate (0, 0)
        // is the picture's bottom-left corner.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        if (t->linearFilter) {
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        } else {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        g.version = t->version;
        g.width = t->width;
        g.height = t->height;
        ++stats->uploads;
        return g.id;
    }

    // An index buffer of quads as triangle pairs (0, 1, 2) (0, 2, 3), grown on demand.
    void EnsureQuadIndices(size_t quads) {
        if (quads <= quadIboQuads) return;
        size_t n = quadIboQuads ? quadIboQuads : 1024;
        while (n < quads) n *= 2;
        scratchIndices.resize(n * 6);
        for (size_t q = 0; q < n; ++q) {
            uint32_t b = (uint32_t)(q * 4);
            uint32_t* o = &scratchIndices[q * 6];
            o[0] = b, o[1] = b + 1, o[2] = b + 2, o[3] = b, o[4] = b + 2, o[5] = b + 3;
        }
        if (!quadIbo) glGenBuffers(1, &quadIbo);
        glBindVertexArray(0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, scratchIndices.size() * 4, scratchIndices.data(), GL_STATIC_DRAW);
        quadIboQuads = n;
        // The two stream VAOs keep the element binding: give them the new buffer.
        for (GLuint vao : {guiVao, immVao}) {
            glBindVertexArray(vao);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
        }
        glBindVertexArray(0);
    }

    void SetViewport(GLint x, GLint y, GLint w, GLint h) {
        viewport[0] = x, viewport[1] = y, viewport[2] = w, viewport[3] = h;
        glViewport(x, y, w, h);
    }

    // GUI quads in the batch under construction. Without batching every quad is its own
    // draw call; with it, a batch ends at a draw of another kind or when it would need
    // more textures than the shader samples.
    void AddGuiQuad(GLuint texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                    const Color& c, bool batching) {
        int slot = 0;
        while (slot < batchTextureCount && batchTextures[slot] != texture) ++slot;
        if (slot == batchTextureCount) {
            if (batchTextureCount == kBatchTextures) {
                FlushGui();
                slot = 0;
            }
            batchTextures[slot] = texture;
            batchTextureCount = slot + 1;
        }
        const float s = (float)slot;
        // Corners in the order bottom-left, bottom-right, top-right, top-left (y down).
        const float corners[4][4] = {{x0, y1, u0, v0}, {x1, y1, u1, v0}, {x1, y0, u1, v1}, {x0, y0, u0, v1}};
        for (auto& k : corners) {
            float v[kGuiFloatsPerVertex] = {k[0], k[1], k[2], k[3], c.r, c.g, c.b, c.a, s};
            guiVertices.insert(guiVertices.end(), v, v + kGuiFloatsPerVertex);
        }
        ++batchQuads;
        if (!batching) FlushGui();
    }

    void FlushGui() {
        if (batchQuads == 0) return;
        EnsureQuadIndices((size_t)batchQuads);
        SetBlend(true);
        glUseProgram(gui.id);
        glUniform2f(guiTargetSize, (float)targetW, (float)targetH);
        for (int i = 0; i < batchTextureCount; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, batchTextures[i]);
        }
        glActiveTexture(GL_TEXTURE0);
        // GUI draws cover the whole active target, whatever the low-level viewport is.
        bool full = viewport[0] == 0 && viewport[1] == 0 && viewport[2] == targetW && viewport[3] == targetH;
        if (!full) glViewport(0, 0, targetW, targetH);
        glBindVertexArray(guiVao);
        glBindBuffer(GL_ARRAY_BUFFER, guiVbo);
        // Orphan the previous batch's storage, then stream this one.
        glBufferData(GL_ARRAY_BUFFER, guiVertices.size() * sizeof(float), guiVertices.data(), GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, batchQuads * 6, GL_UNSIGNED_INT, nullptr);
        ++stats->drawCalls;
        glBindVertexArray(0);
        if (!full) glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        guiVertices.clear();
        batchQuads = 0;
        batchTextureCount = 0;
    }

    void SetUniforms(Program& p, const DrawList& list, const DrawCommand& c) {
        if (p.modelView >= 0) glUniformMatrix4fv(p.modelView, 1, GL_FALSE, list.ModelViewOf(c).m);
        if (p.projection >= 0) glUniformMatrix4fv(p.projection, 1, GL_FALSE, list.ProjectionOf(c).m);
        if (p.model >= 0) glUniformMatrix4fv(p.model, 1, GL_FALSE, list.ModelOf(c).m);
        int unit = 0;
        for (int i = 0; i < c.paramCount; ++i) {
            const ParamValue& v = list.params[c.paramFirst + i];
            GLint loc = ParamLocation(p, v.id);
            if (loc < 0) continue;
            switch (v.type) {
                case ParamType::Float: glUniform1f(loc, v.v[0]); break;
                case ParamType::Vector:
                case ParamType::Color: glUniform4fv(loc, 1, v.v); break;
                case ParamType::Matrix: glUniformMatrix4fv(loc, 1, GL_FALSE, v.v); break;
                case ParamType::Texture:
                    glActiveTexture(GL_TEXTURE0 + unit);
                    glBindTexture(GL_TEXTURE_2D, TextureFor(v.texture));
                    glUniform1i(loc, unit);
                    ++unit;
                    break;
            }
        }
        glActiveTexture(GL_TEXTURE0);
    }

    // A draw under alpha blending whose colour parameter "Color" has alpha 0 changes no
    // pixel (the intro's faded rings); neither does a plain draw of transparent vertices.
    bool Invisible(const Program& p, const DrawList& list, const DrawCommand& c) {
        if (!p.blend) return false;
        for (int i = 0; i < c.paramCount; ++i) {
            const ParamValue& v = list.params[c.paramFirst + i];
            if (v.id == colorParam && v.type == ParamType::Color) return v.v[3] == 0.0f;
        }
        if (&p == &plain && c.type == CommandType::Immediate) {
            for (int i = 0; i < c.count; ++i)
                if (list.immediateVertices[c.first + i].color.a != 0.0f) return false;
            return true;
        }
        return false;
    }

    void DrawImmediate(const DrawList& list, const DrawCommand& c) {
        Program& p = ProgramFor(c.shader);
        if (!p.ok || c.count <= 0) return;
        if (Invisible(p, list, c)) {
            ++stats->skipped;
            return;
        }
        GLsizei count = c.count;
        if (c.assembly == Assembly::Quads) count -= count % 4;
        if (c.assembly == Assembly::Lines) count -= count % 2;
        if (c.assembly == Assembly::Triangles) count -= count % 3;
        if (count == 0) return;
        SetBlend(p.blend);
        glUseProgram(p.id);
        SetUniforms(p, list, c);
        glBindVertexArray(immVao);
        glBindBuffer(GL_ARRAY_BUFFER, immVbo);
        // Point the attributes at this draw's first vertex, so that the shared quad index
        // buffer serves every quad draw.
        const size_t stride = sizeof(ImmediateVertex);
        const char* base = (const char*)(c.first * stride);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(ImmediateVertex, position));
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(ImmediateVertex, normal));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, base + offsetof(ImmediateVertex, texCoords));
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(ImmediateVertex, color));
        if (c.assembly == Assembly::Quads) {
            EnsureQuadIndices((size_t)count / 4);
            glBindVertexArray(immVao);
            glDrawElements(GL_TRIANGLES, count / 4 * 6, GL_UNSIGNED_INT, nullptr);
        } else {
            glDrawArrays(c.assembly == Assembly::Lines ? GL_LINES : GL_TRIANGLES, 0, count);
        }
        ++stats->drawCalls;
        glBindVertexArray(0);
    }

    GpuMesh* MeshFor(const Mesh* m) {
        GpuMesh& g = meshes[m->uid];
        g.lastUsed = frame;
        if (g.vao && g.version == m->version) return g.indexCount ? &g : nullptr;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(4, g.buffers);
            glGenBuffers(1, &g.indices);
        }
        ++stats->uploads;
        g.version = m->version;
        const size_t n = m->positions.size();
        glBindVertexArray(g.vao);
        auto attribute = [&](int loc, const void* data, size_t count, int comps) {
            g.has[loc] = n > 0 && count == n;
            if (!g.has[loc]) {
                glDisableVertexAttribArray(loc);
                return;
            }
            glBindBuffer(GL_ARRAY_BUFFER, g.buffers[loc]);
            glBufferData(GL_ARRAY_BUFFER, n * comps * sizeof(float), data, GL_STATIC_DRAW);
            glVertexAttribPointer(loc, comps, GL_FLOAT, GL_FALSE, 0, nullptr);
            glEnableVertexAttribArray(loc);
        };
        attribute(0, m->positions.data(), m->positions.size(), 3);
        attribute(1, m->normalVectors.data(), m->normalVectors.size(), 3);
        attribute(2, m->texCoords.data(), m->texCoords.size(), 2);
        attribute(3, m->vertexColors.data(), m->vertexColors.size(), 4);
        // Indices: quads become triangle pairs; primitives that name a vertex the mesh
        // does not have are dropped rather than handed to the GPU.
        scratchIndices.clear();
        auto valid = [&](size_t at, int k) {
            for (int i = 0; i < k; ++i)
                if (m->indices[at + i] < 0 || (size_t)m->indices[at + i] >= n) return false;
            return true;
        };
        const std::vector<int>& ix = m->indices;
        if (m->assembly == Assembly::Quads) {
            g.mode = GL_TRIANGLES;
            for (size_t q = 0; q + 4 <= ix.size(); q += 4)
                if (valid(q, 4))
                    for (int k : {0, 1, 2, 0, 2, 3}) scratchIndices.push_back((uint32_t)ix[q + k]);
        } else {
            int k = m->assembly == Assembly::Lines ? 2 : 3;
            g.mode = m->assembly == Assembly::Lines ? GL_LINES : GL_TRIANGLES;
            for (size_t q = 0; q + k <= ix.size(); q += k)
                if (valid(q, k))
                    for (int i = 0; i < k; ++i) scratchIndices.push_back((uint32_t)ix[q + i]);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, scratchIndices.size() * 4, scratchIndices.data(), GL_STATIC_DRAW);
        g.indexCount = (GLsizei)scratchIndices.size();
        glBindVertexArray(0);
        return g.indexCount ? &g : nullptr;
    }

    void DrawMesh(const DrawList& list, const DrawCommand& c) {
        if (!c.mesh) return;
        Program& p = ProgramFor(c.shader);
        if (!p.ok) return;
        if (Invisible(p, list, c)) {
            ++stats->skipped;
            return;
        }
        GpuMesh* g = MeshFor(c.mesh);
        if (!g) return;
        SetBlend(p.blend);
        glUseProgram(p.id);
        SetUniforms(p, list, c);
        glBindVertexArray(g->vao);
        // Missing arrays read constants: no normal, no texture coordinate, opaque white.
        if (!g->has[1]) glVertexAttrib4f(1, 0, 0, 0, 1);
        if (!g->has[2]) glVertexAttrib4f(2, 0, 0, 0, 1);
        if (!g->has[3]) glVertexAttrib4f(3, 1, 1, 1, 1);
        glDrawElements(g->mode, g->indexCount, GL_UNSIGNED_INT, nullptr);
        ++stats->drawCalls;
        glBindVertexArray(0);
    }

    void Label(const DrawList& list, const DrawCommand& c, bool batching) {
        if (!fontTexture || c.style.color.a == 0.0f) {
            if (fontTexture) ++stats->skipped;
            return;
        }
        std::string_view text = list.TextOf(c);
        const float scale = c.style.fontSize / bakedSize;
        float width = 0;
        for (unsigned char ch : text)
            if (ch >= 32 && ch < 128) width += glyphs[ch - 32].xadvance * scale;
        float x = c.rect.x;
        if (c.style.align == TextAlign::Center) x += (c.rect.width - width) * 0.5f;
        if (c.style.align == TextAlign::Right) x += c.rect.width - width;
        const float baseline = c.rect.y + ascent * scale;
        for (unsigned char ch : text) {
            if (ch < 32 || ch >= 128) continue;
            const stbtt_bakedchar& b = glyphs[ch - 32];
            if (b.x1 > b.x0 && b.y1 > b.y0) {
                float x0 = x + b.xoff * scale, y0 = baseline + b.yoff * scale;
                float x1 = x0 + (b.x1 - b.x0) * scale, y1 = y0 + (b.y1 - b.y0) * scale;
                // The atlas went up top row first, so v grows downwards here.
                AddGuiQuad(fontTexture, x0, y0, x1, y1, b.x0 / (float)atlasW, b.y1 / (float)atlasH,
                           b.x1 / (float)atlasW, b.y0 / (float)atlasH, c.style.color, true);
            }
            x += b.xadvance * scale;
        }
        if (!batching) FlushGui();
    }

    GpuTarget& TargetFor(const RenderTarget* t, int fallbackW, int fallbackH) {
        GpuTarget& g = targets[t->uid];
        g.lastUsed = frame;
        int w = t->width > 0 ? t->width : fallbackW, h = t->height > 0 ? t->height : fallbackH;
        if (g.fbo && g.width == w && g.height == h) return g;
        if (!g.fbo) {
            glGenFramebuffers(1, &g.fbo);
            glGenTextures(1, &g.texture);
        }
        glBindTexture(GL_TEXTURE_2D, g.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.texture, 0);
        g.width = w;
        g.height = h;
        return g;
    }

    // Frees the GPU copies of resources that no frame has drawn for a while: the
    // resources themselves are gone or idle, and their uids are never reused.
    void Evict() {
        for (auto it = textures.begin(); it != textures.end();)
            if (frame - it->second.lastUsed > kEvictAfterFrames) {
                glDeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else {
                ++it;
            }
        for (auto it = meshes.begin(); it != meshes.end();)
            if (frame - it->second.lastUsed > kEvictAfterFrames) {
                glDeleteVertexArrays(1, &it->second.vao);
                glDeleteBuffers(4, it->second.buffers);
                glDeleteBuffers(1, &it->second.indices);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        for (auto it = targets.begin(); it != targets.end();)
            if (frame - it->second.lastUsed > kEvictAfterFrames) {
                glDeleteFramebuffers(1, &it->second.fbo);
                glDeleteTextures(1, &it->second.texture);
                it = targets.erase(it);
            } else {
                ++it;
            }
    }

    void Release() {
        for (auto& [uid, t] : textures) glDeleteTextures(1, &t.id);
        for (auto& [uid, m] : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(4, m.buffers);
            glDeleteBuffers(1, &m.indices);
        }
        for (auto& [uid, t] : targets) {
            glDeleteFramebuffers(1, &t.fbo);
            glDeleteTextures(1, &t.texture);
        }
        for (auto& [uid, p] : programs)
            if (p.id) glDeleteProgram(p.id);
        if (gui.id) glDeleteProgram(gui.id);
        if (plain.id) glDeleteProgram(plain.id);
        GLuint vaos[2] = {guiVao, immVao}, bufs[3] = {guiVbo, immVbo, quadIbo}, texs[2] = {whiteTexture, fontTexture};
        glDeleteVertexArrays(2, vaos);
        glDeleteBuffers(3, bufs);
        glDeleteTextures(2, texs);
        if (offscreenFbo) glDeleteFramebuffers(1, &offscreenFbo);
        if (offscreenColor) glDeleteRenderbuffers(1, &offscreenColor);
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) { impl_->stats = &stats_; }

GlRenderer::~GlRenderer() {
    // Only a renderer that made GL objects has a context to free them on.
    if (impl_->gui.id || impl_->guiVao) impl_->Release();
}

bool GlRenderer::Init(bool gles, std::string* error) {
    Impl& d = *impl_;
    d.gles = gles;
    std::string log;
    d.gui = d.Build(kGuiVertex, kGuiFragment, true, log);
    d.plain = d.Build(kPlainVertex, kPlainFragment, true, log);
    if (!d.gui.ok || !d.plain.ok) {
        if (error) *error = "the engine's shaders do not build: " + log;
        return false;
    }
    d.guiTargetSize = glGetUniformLocation(d.gui.id, "u_TargetSize");
    d.guiTextures = glGetUniformLocation(d.gui.id, "u_Textures");
    {
        // Slot i samples texture unit i, for good.
        GLint units[kBatchTextures];
        for (int i = 0; i < kBatchTextures; ++i) units[i] = i;
        glUseProgram(d.gui.id);
        glUniform1iv(d.guiTextures, kBatchTextures, units);
        glUseProgram(0);
    }

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &d.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, d.whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenVertexArrays(1, &d.guiVao);
    glGenBuffers(1, &d.guiVbo);
    glBindVertexArray(d.guiVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.guiVbo);
    const GLsizei stride = kGuiFloatsPerVertex * sizeof(float);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (const void*)(2 * sizeof(float)));
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, (const void*)(4 * sizeof(float)));
    glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, stride, (const void*)(8 * sizeof(float)));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glEnableVertexAttribArray(3);

    glGenVertexArrays(1, &d.immVao);
    glGenBuffers(1, &d.immVbo);
    glBindVertexArray(d.immVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.immVbo);
    for (int i = 0; i < 4; ++i) glEnableVertexAttribArray(i);
    glBindVertexArray(0);
    d.EnsureQuadIndices(1024);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    d.blendOn = true;
    return true;
}

bool GlRenderer::LoadFont(const std::string& ttfPath, std::string* error) {
    Impl& d = *impl_;
    std::vector<uint8_t> ttf;
    if (!ReadFile(ttfPath, ttf)) {
        if (error) *error = "no font at '" + ttfPath + "'";
        return false;
    }
    std::vector<uint8_t> coverage((size_t)d.atlasW * d.atlasH);
    int used = stbtt_BakeFontBitmap(ttf.data(), 0, d.bakedSize, coverage.data(), d.atlasW, d.atlasH, 32, 96,
                                    d.glyphs);
    if (used == 0) {
        if (error) *error = "the font '" + ttfPath + "' does not load";
        return false;
    }
    stbtt_fontinfo info;
    if (stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        int asc = 0, desc = 0, gap = 0;
        stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
        d.ascent = asc * stbtt_ScaleForPixelHeight(&info, d.bakedSize);
    }
    // White glyphs with the coverage as alpha, so the GUI shader tints them.
    std::vector<uint8_t> rgba(coverage.size() * 4, 255);
    for (size_t i = 0; i < coverage.size(); ++i) rgba[i * 4 + 3] = coverage[i];
    if (!d.fontTexture) glGenTextures(1, &d.fontTexture);
    glBindTexture(GL_TEXTURE_2D, d.fontTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, d.atlasW, d.atlasH, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

void GlRenderer::SetScreenTarget(unsigned framebuffer, int width, int height) {
    screenFbo_ = framebuffer;
    screenW_ = width;
    screenH_ = height;
}

void GlRenderer::UseOffscreenScreen(int width, int height) {
    Impl& d = *impl_;
    if (!d.offscreenFbo || d.offscreenW != width || d.offscreenH != height) {
        if (!d.offscreenFbo) {
            glGenFramebuffers(1, &d.offscreenFbo);
            glGenRenderbuffers(1, &d.offscreenColor);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, d.offscreenColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, d.offscreenFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.offscreenColor);
        d.offscreenW = width;
        d.offscreenH = height;
    }
    SetScreenTarget(d.offscreenFbo, width, height);
}

void GlRenderer::Render(const DrawList& list) {
    Impl& d = *impl_;
    stats_ = {};
    ++d.frame;
    if (d.frame % 120 == 0) d.Evict();

    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
    d.targetW = screenW_;
    d.targetH = screenH_;
    d.SetViewport(0, 0, screenW_, screenH_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // Every immediate vertex of the frame goes up in one buffer.
    if (!list.immediateVertices.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, d.immVbo);
        glBufferData(GL_ARRAY_BUFFER, list.immediateVertices.size() * sizeof(ImmediateVertex), list.immediateVertices.data(),
                     GL_STREAM_DRAW);
    }

    for (const DrawCommand& c : list.commands) {
        if (c.type != CommandType::GuiTexture && c.type != CommandType::Label) d.FlushGui();
        switch (c.type) {
            case CommandType::GuiTexture: {
                ++stats_.guiDraws;
                if (c.color.a == 0.0f) {
                    ++stats_.skipped;
                    break;
                }
                GLuint tex = d.TextureFor(c.texture);
                // (u, v) at the rectangle's bottom-left corner, (u + w, v + h) at its top-right.
                d.AddGuiQuad(tex, c.rect.x, c.rect.y, c.rect.x + c.rect.width, c.rect.y + c.rect.height, c.texCoords.x,
                             c.texCoords.y, c.texCoords.x + c.texCoords.width, c.texCoords.y + c.texCoords.height, c.color, batching_);
                break;
            }
            case CommandType::Label: d.Label(list, c, batching_); break;
            case CommandType::Immediate: d.DrawImmediate(list, c); break;
            case CommandType::MeshDraw: d.DrawMesh(list, c); break;
            case CommandType::Viewport:
                d.SetViewport((GLint)std::lround(c.rect.x), (GLint)std::lround(c.rect.y),
                              (GLint)std::lround(c.rect.width), (GLint)std::lround(c.rect.height));
                break;
            case CommandType::SwitchTarget:
                if (c.target) {
                    GpuTarget& t = d.TargetFor(c.target, screenW_, screenH_);
                    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
                    d.targetW = t.width;
                    d.targetH = t.height;
                } else {
                    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
                    d.targetW = screenW_;
                    d.targetH = screenH_;
                }
                d.SetViewport(0, 0, d.targetW, d.targetH);
                break;
            case CommandType::Clear:
                glClearColor(c.color.r, c.color.g, c.color.b, c.color.a);
                glClear(GL_COLOR_BUFFER_BIT);
                break;
        }
    }
    d.FlushGui();
    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
}

void GlRenderer::ReadScreen(std::vector<uint8_t>& out) {
    const size_t row = (size_t)screenW_ * 4;
    out.resize(row * screenH_);
    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, screenW_, screenH_, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    // GL gives the bottom row first; image files want the top row first.
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < screenH_ / 2; ++y) {
        uint8_t* a = &out[y * row];
        uint8_t* b = &out[(screenH_ - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

void GlRenderer::Finish() { glFinish(); }

}  // namespace engine
