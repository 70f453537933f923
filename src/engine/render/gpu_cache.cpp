// The GPU resource cache: uploads, rebuilds on a new version, eviction and release.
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
    gles_ = gles;
    // Samplers by (linear, mipmapped, repeat); they override the arrays' own parameters.
    glGenSamplers(8, samplers_);
    for (int i = 0; i < 8; ++i) {
        const bool linear = i & 1, mips = i & 2, repeat = i & 4;
        const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, wrap);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, wrap);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER,
                            linear ? (mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : GL_NEAREST);
    }
    const uint8_t whiteTexel[4] = {255, 255, 255, 255};
    white_image_ = GuiImage{};
    white_image_.array = NewArray(1, 1, 1, 1);
    white_image_.linear = false;
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, whiteTexel);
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
    for (auto& [uid, p] : programs_) DeleteProgram(p);
    programs_.clear();
    guiImages_.clear();
    for (auto& [id, a] : arrays_) glDeleteTextures(1, &a.id);
    arrays_.clear();
    glDeleteSamplers(8, samplers_);
    white_image_ = GuiImage{};
    if (white_) glDeleteTextures(1, &white_);
    white_ = 0;
}

void GpuCache::Evict() {
    // The resources themselves are gone or idle, and their uids are never reused.
    DeleteIdle(textures_, state_.frame, false);
    DeleteIdle(meshes_, state_.frame, false);
    DeleteIdle(targets_, state_.frame, false);
    // A GUI picture made when its scene loaded lives as long as its texture; one made on
    // first use goes like the rest.
    for (auto it = guiImages_.begin(); it != guiImages_.end();) {
        GuiImage& g = it->second;
        if (g.prepared ? g.owner.expired() : state_.frame - g.lastUsed > kEvictAfterFrames) {
            ReleaseImage(g);
            it = guiImages_.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

bool HasPixels(const Texture& t) {
    return t.width > 0 && t.height > 0 && t.rgba.size() >= (size_t)t.width * t.height * 4;
}

// The build's mip chain is used only when every level has the size GL expects.
int Levels(const Texture& t) {
    for (size_t k = 0; k < t.levels.size(); ++k) {
        const int w = std::max(1, t.width >> (k + 1)), h = std::max(1, t.height >> (k + 1));
        if (t.levels[k].size() < (size_t)w * h * 4) return 1;
    }
    return 1 + (int)t.levels.size();
}

const uint8_t* LevelPixels(const Texture& t, int level) { return level == 0 ? t.rgba.data() : t.levels[level - 1].data(); }

// Uploads a w x h picture into the bound array at (x, y) of a layer with a border of
// `border` texels that repeats the picture's edge texels.
void PutPicture(int level, int layer, int x, int y, int w, int h, const uint8_t* rgba, int border,
                std::vector<uint8_t>& scratch) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (border == 0) {
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, x, y, layer, w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return;
    }
    const int pw = w + 2 * border, ph = h + 2 * border;
    scratch.resize((size_t)pw * ph * 4);
    for (int py = 0; py < ph; ++py) {
        const int sy = std::clamp(py - border, 0, h - 1);
        uint8_t* row = &scratch[(size_t)py * pw * 4];
        const uint8_t* src = rgba + (size_t)sy * w * 4;
        for (int b = 0; b < border; ++b) {
            std::memcpy(row + (size_t)b * 4, src, 4);
            std::memcpy(row + (size_t)(border + w + b) * 4, src + (size_t)(w - 1) * 4, 4);
        }
        std::memcpy(row + (size_t)border * 4, src, (size_t)w * 4);
    }
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, x - border, y - border, layer, pw, ph, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                    scratch.data());
}

void DropPixels(Texture& t) {
    std::vector<uint8_t>().swap(t.rgba);
    std::vector<std::vector<uint8_t>>().swap(t.levels);
}

}  // namespace

GLuint GpuCache::NewArray(int width, int height, int layers, int levels) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D_ARRAY, id);
    for (int k = 0; k < levels; ++k)
        glTexImage3D(GL_TEXTURE_2D_ARRAY, k, GL_RGBA8, std::max(1, width >> k), std::max(1, height >> k), layers, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, levels - 1);
    arrays_[id].id = id;
    return id;
}

void GpuCache::ReleaseImage(GuiImage& g) {
    auto it = arrays_.find(g.array);
    if (it == arrays_.end()) return;
    if (--it->second.users <= 0) {
        glDeleteTextures(1, &it->second.id);
        arrays_.erase(it);
    }
    g.array = 0;
}

GLuint GpuCache::Sampler(const GuiImage& g, Wrap wrap) const {
    return samplers_[(g.linear ? 1 : 0) | (g.linear && g.mipmapped ? 2 : 0) | (wrap == Wrap::Repeat ? 4 : 0)];
}

const GuiImage* GpuCache::GuiImageFor(const Texture* t) {
    if (!t) return &white_image_;
    auto it = guiImages_.find(t->uid);
    if (it != guiImages_.end()) {
        GuiImage& g = it->second;
        g.lastUsed = state_.frame;
        if (g.version == t->version || !HasPixels(*t)) return &g;
        if (g.prepared && g.width == t->width && g.height == t->height) {
            // New texels for a packed picture go into its place.
            glBindTexture(GL_TEXTURE_2D_ARRAY, g.array);
            std::vector<uint8_t> scratch;
            PutPicture(0, g.layer, g.pictureX, g.pictureY, t->width, t->height, t->rgba.data(), g.whole ? 0 : 1, scratch);
            g.version = t->version;
            ++state_.stats->uploads;
            return &g;
        }
        ReleaseImage(g);
        guiImages_.erase(it);
    }
    if (!HasPixels(*t)) return &white_image_;
    // A picture alone in a one-layer array, with the build's mip chain if it has one.
    GuiImage g;
    const int levels = t->linearFilter ? Levels(*t) : 1;
    g.array = NewArray(t->width, t->height, 1, levels);
    ++arrays_[g.array].users;
    std::vector<uint8_t> scratch;
    for (int k = 0; k < levels; ++k)
        PutPicture(k, 0, 0, 0, std::max(1, t->width >> k), std::max(1, t->height >> k), LevelPixels(*t, k), 0, scratch);
    g.linear = t->linearFilter;
    g.mipmapped = levels > 1;
    g.version = t->version;
    g.width = t->width;
    g.height = t->height;
    g.lastUsed = state_.frame;
    ++state_.stats->uploads;
    return &(guiImages_[t->uid] = g);
}

Program& GpuCache::ProgramFor(const Shader* shader) {
    auto it = programs_.find(shader->uid);
    if (it != programs_.end()) return it->second;
    std::string log;
    Program p = BuildProgram(gles_, shader->vertexSource, shader->fragmentSource, shader->blend, log);
    if (!p.ok)
        std::fprintf(stderr, "tonvale: warning: shader '%s' does not build: %s\n", shader->path.c_str(), log.c_str());
    return programs_.emplace(shader->uid, std::move(p)).first->second;
}

GLuint GpuCache::TextureFor(const Texture* t) {
    if (!t || t->width <= 0 || t->height <= 0 || t->rgba.size() < (size_t)t->width * t->height * 4) return white_;
    GpuTexture& g = textures_[t->uid];
    g.lastUsed = state_.frame;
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
    ++state_.stats->uploads;
    return g.id;
}

GpuMesh* GpuCache::MeshFor(const Mesh* m) {
    GpuMesh& g = meshes_[m->uid];
    g.lastUsed = state_.frame;
    if (g.vao && g.version == m->version) return g.indexCount ? &g : nullptr;
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(4, g.buffers);
        glGenBuffers(1, &g.indices);
    }
    ++state_.stats->uploads;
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
    scratchIndices_.clear();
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
                for (int k : {0, 1, 2, 0, 2, 3}) scratchIndices_.push_back((uint32_t)ix[q + k]);
    } else {
        int k = m->assembly == Assembly::Lines ? 2 : 3;
        g.mode = m->assembly == Assembly::Lines ? GL_LINES : GL_TRIANGLES;
        for (size_t q = 0; q + k <= ix.size(); q += k)
            if (valid(q, k))
                for (int i = 0; i < k; ++i) scratchIndices_.push_back((uint32_t)ix[q + i]);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, scratchIndices_.size() * 4, scratchIndices_.data(), GL_STATIC_DRAW);
    g.indexCount = (GLsizei)scratchIndices_.size();
    glBindVertexArray(0);
    return g.indexCount ? &g : nullptr;
}

GpuTarget& GpuCache::TargetFor(const RenderTarget* t, int fallbackW, int fallbackH) {
    GpuTarget& g = targets_[t->uid];
    g.lastUsed = state_.frame;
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

}  // namespace engine::gl

namespace engine::gl {

void GpuCache::PrepareGuiImages(const std::vector<TextureHandle>& textures, bool dropPixels) {
    GLint maxSize = 2048, maxLayers = 256;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);
    std::vector<Texture*> chains, packed;
    std::unordered_map<const Texture*, std::weak_ptr<const Texture>> owners;
    for (const TextureHandle& t : textures) {
        if (!t || !HasPixels(*t)) continue;
        if (auto it = guiImages_.find(t->uid); it != guiImages_.end()) {
            if (it->second.prepared) continue;
            // Drawn alone before; packed with the scene's pictures from now on.
            ReleaseImage(it->second);
            guiImages_.erase(it);
        }
        owners[t.get()] = t;
        if (!t->linearFilter || t->width + 2 > maxSize || t->height + 2 > maxSize)
            GuiImageFor(t.get());  // alone in its array
        else if (Levels(*t) > 1)
            chains.push_back(t.get());
        else
            packed.push_back(t.get());
    }
    std::vector<uint8_t> scratch;
    auto place = [&](Texture& t, GuiImage g) {
        g.version = t.version;
        g.width = t.width;
        g.height = t.height;
        g.lastUsed = state_.frame;
        g.prepared = true;
        g.owner = owners[&t];
        ++arrays_[g.array].users;
        ++state_.stats->uploads;
        if (dropPixels) DropPixels(t);
        guiImages_[t.uid] = g;
    };
    // Pictures with mip chains: one array per size and chain length, a layer each.
    for (size_t i = 0; i < chains.size();) {
        Texture& first = *chains[i];
        size_t end = i;
        while (end < chains.size() && (int)(end - i) < maxLayers && chains[end]->width == first.width &&
               chains[end]->height == first.height && Levels(*chains[end]) == Levels(first))
            ++end;
        const int levels = Levels(first);
        const GLuint array = NewArray(first.width, first.height, (int)(end - i), levels);
        for (size_t k = i; k < end; ++k) {
            Texture& t = *chains[k];
            for (int l = 0; l < levels; ++l)
                PutPicture(l, (int)(k - i), 0, 0, std::max(1, t.width >> l), std::max(1, t.height >> l),
                           LevelPixels(t, l), 0, scratch);
            GuiImage g;
            g.array = array;
            g.layer = (int)(k - i);
            g.mipmapped = true;
            place(t, g);
        }
        i = end;
    }
    if (packed.empty()) return;
    // The rest on shelves, tallest first, in layers as wide as the widest picture.
    std::stable_sort(packed.begin(), packed.end(), [](const Texture* a, const Texture* b) { return a->height > b->height; });
    int layerW = 0;
    for (const Texture* t : packed) layerW = std::max(layerW, t->width + 2);
    const int layerH = std::min<int>(maxSize, std::max(packed.front()->height + 2, 1024));
    struct Spot {
        int layer, x, y;
    };
    std::vector<Spot> spots;
    int layer = 0, x = 0, y = 0, shelf = 0;
    for (const Texture* t : packed) {
        const int w = t->width + 2, h = t->height + 2;
        if (x + w > layerW) x = 0, y += shelf, shelf = 0;
        if (y + h > layerH) ++layer, x = 0, y = 0, shelf = 0;
        spots.push_back({layer, x, y});
        x += w;
        shelf = std::max(shelf, h);
    }
    const int layers = layer + 1;
    const GLuint array = NewArray(layerW, layerH, layers, 1);
    for (size_t i = 0; i < packed.size(); ++i) {
        Texture& t = *packed[i];
        const Spot& s = spots[i];
        PutPicture(0, s.layer, s.x + 1, s.y + 1, t.width, t.height, t.rgba.data(), 1, scratch);
        GuiImage g;
        g.array = array;
        g.layer = s.layer;
        g.pictureX = s.x + 1;
        g.pictureY = s.y + 1;
        g.u0 = (float)(s.x + 1) / (float)layerW;
        g.v0 = (float)(s.y + 1) / (float)layerH;
        g.du = (float)t.width / (float)layerW;
        g.dv = (float)t.height / (float)layerH;
        g.whole = false;
        place(t, g);
    }
}

}  // namespace engine::gl
