// The GPU resource cache: uploads, rebuilds on a new version, eviction and release (the
// GUI pictures are gui_pictures.cpp's).
#include "engine/render/gpu_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine::gl {

namespace {

constexpr int kEvictAfterFrames = 300;  // GPU copies unused this long are freed

// One delete per kind of GPU object, for eviction and release alike.
void Delete(GpuTexture& t) { glDeleteTextures(1, &t.id); }
// The vertex array only refers to its buffers, so they need deletes of their own.
void Delete(GpuMesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(4, m.buffers);
    glDeleteBuffers(1, &m.indices);
}
void Delete(GpuTarget& t) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.texture);
}

// Deletes and forgets the entries unused for longer than the eviction age (every entry
// when `all`).
template <class Map>
void DeleteIdle(Map& map, int frame, bool all) {
    // An entry last used in frame 100 survives frame 400 and goes in frame 401. The iterator moves
    // on by erase's result or by the increment, never both, so no entry is skipped.
    for (auto it = map.begin(); it != map.end();)
        if (all || frame - it->second.lastUsed > kEvictAfterFrames) {
            Delete(it->second);
            it = map.erase(it);
        } else {
            ++it;
        }
}

}  // namespace

void GpuCache::Init(bool gles) {
    // Kept for ProgramFor, which builds shaders long after Init and needs to know which version
    // line to use.
    gles_ = gles;
    pictures_.Init();
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void GpuCache::Release() {
    DeleteIdle(textures_, state_.frame, true);
    DeleteIdle(meshes_, state_.frame, true);
    DeleteIdle(targets_, state_.frame, true);
    // Programs carry no last-used frame and Evict passes them by, so this is where the cache
    // deletes them.
    for (auto& [uid, p] : programs_) DeleteProgram(p);
    programs_.clear();
    pictures_.Release();
    if (white_) glDeleteTextures(1, &white_);
    white_ = 0;
}

void GpuCache::Evict() {
    // The resources themselves are gone or idle, and their uids are never reused.
    DeleteIdle(textures_, state_.frame, false);
    DeleteIdle(meshes_, state_.frame, false);
    DeleteIdle(targets_, state_.frame, false);
    pictures_.Evict(kEvictAfterFrames);
}

Program& GpuCache::ProgramFor(const Shader* shader) {
    auto it = programs_.find(shader->uid);
    if (it != programs_.end()) return it->second;
    std::string log;
    Program p = BuildProgram(gles_, shader->vertexSource, shader->fragmentSource, shader->blend, log);
    if (!p.ok)
        std::fprintf(stderr, "tonvale: warning: shader '%s' does not build: %s\n", shader->path.c_str(), log.c_str());
    // A failed build is stored too, with ok false and id 0. Later calls find it and neither
    // compile nor warn again, so callers must look at ok.
    return programs_.emplace(shader->uid, std::move(p)).first->second;
}

GLuint GpuCache::TextureFor(const Texture* t) {
    if (!t || !t->HasPixels()) return white_;
    // The first level loaded; the rest the GPU makes.
    const int w = t->LevelWidth(t->firstLevel), h = t->LevelHeight(t->firstLevel);
    // A uid seen for the first time gets an empty entry with id 0, which fails the test below and
    // leads to an upload. The frame is stamped before that test, so a cache hit also keeps the
    // texture from eviction.
    GpuTexture& g = textures_[t->uid];
    g.lastUsed = state_.frame;
    // The size is compared along with the version, so a different first level with other
    // dimensions uploads again even under the same version.
    if (g.id && g.version == t->version && g.width == w && g.height == h) return g.id;
    if (!g.id) glGenTextures(1, &g.id);
    glBindTexture(GL_TEXTURE_2D, g.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows go up bottom first, as the texture keeps them: texture coordinate (0, 0)
    // is the picture's bottom-left corner.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Mipmaps are generated from the level just uploaded, so this must follow glTexImage2D on each
    // upload. The nearest filter reads level 0 alone and needs no chain.
    if (t->linearFilter) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    g.version = t->version;
    g.width = w;
    g.height = h;
    ++state_.stats->uploads;
    return g.id;
}

GpuMesh* GpuCache::MeshFor(const Mesh* m) {
    GpuMesh& g = meshes_[m->uid];
    g.lastUsed = state_.frame;
    // An unchanged mesh that had nothing to draw returns nullptr from here, without another
    // upload.
    if (g.vao && g.version == m->version) return g.indexCount ? &g : nullptr;
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(4, g.buffers);
        glGenBuffers(1, &g.indices);
    }
    ++state_.stats->uploads;
    g.version = m->version;
    const size_t n = m->positions.size();
    // The vertex array stays bound until the end of the upload, because it records both the
    // attribute pointers and the index buffer binding.
    glBindVertexArray(g.vao);
    auto attribute = [&](int loc, const void* data, size_t count, int comps) {
        // An attribute counts only with one value per vertex: 8 positions with 6 normals leave
        // has[1] false. Its array is then disabled, since an enabled one would be read past its
        // data or from an earlier version.
        g.has[loc] = n > 0 && count == n;
        if (!g.has[loc]) {
            glDisableVertexAttribArray(loc);
            return;
        }
        // glVertexAttribPointer captures the buffer bound at the call, so this attribute's own
        // buffer must be bound first.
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
    scratchIndices_.clear();
    auto valid = [&](size_t at, int k) {
        // The negative test comes before the cast, which would turn -1 into a huge unsigned value.
        for (int i = 0; i < k; ++i)
            if (m->indices[at + i] < 0 || (size_t)m->indices[at + i] >= n) return false;
        return true;
    };
    const std::vector<int>& ix = m->indices;
    if (m->assembly == Assembly::Quads) {
        g.mode = GL_TRIANGLES;
        // Quad 4, 5, 6, 7 becomes 4, 5, 6 and 4, 6, 7. The bound ignores an incomplete tail, so 10
        // indices give at most two quads.
        for (size_t q = 0; q + 4 <= ix.size(); q += 4)
            if (valid(q, 4))
                for (int k : {0, 1, 2, 0, 2, 3}) scratchIndices_.push_back((uint32_t)ix[q + k]);
    } else {
        int k = m->assembly == Assembly::Lines ? 2 : 3;
        g.mode = m->assembly == Assembly::Lines ? GL_LINES : GL_TRIANGLES;
        // The step is one whole primitive, so a bad index drops its own line or triangle and
        // leaves the grouping of the rest intact.
        for (size_t q = 0; q + k <= ix.size(); q += k)
            if (valid(q, k))
                for (int i = 0; i < k; ++i) scratchIndices_.push_back((uint32_t)ix[q + i]);
    }
    // This binding is stored in the mesh's vertex array, so it has to happen before that is
    // unbound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, scratchIndices_.size() * 4, scratchIndices_.data(), GL_STATIC_DRAW);
    g.indexCount = (GLsizei)scratchIndices_.size();
    glBindVertexArray(0);
    return g.indexCount ? &g : nullptr;
}

GpuTarget& GpuCache::TargetFor(const RenderTarget* t, int fallbackW, int fallbackH) {
    GpuTarget& g = targets_[t->uid];
    g.lastUsed = state_.frame;
    // Each side falls back on its own: a target of 512 x 0 on a fallback of 1280 x 720 becomes 512
    // x 720. A target without its own size is thus made again when the fallback size changes.
    int w = t->width > 0 ? t->width : fallbackW, h = t->height > 0 ? t->height : fallbackH;
    if (g.fbo && g.width == w && g.height == h) return g;
    if (!g.fbo) {
        glGenFramebuffers(1, &g.fbo);
        glGenTextures(1, &g.texture);
    }
    glBindTexture(GL_TEXTURE_2D, g.texture);
    // Null data allocates storage without filling it, so after a resize the old picture is gone
    // and the new contents are undefined until drawn or cleared.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter wants mipmaps, which a target does not have; without this the
    // texture would be incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The framebuffer stays bound after this path, while the early return above binds nothing, so
    // the binding after the call depends on which path ran.
    glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.texture, 0);
    g.width = w;
    g.height = h;
    return g;
}

}  // namespace engine::gl
