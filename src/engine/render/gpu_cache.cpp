// The GPU resource cache: uploads, rebuilds on a new version, eviction and release.
#include "engine/render/gpu_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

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
    white_image_.opaque = true;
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
    ReleaseOrphans();
    for (auto it = guiImages_.begin(); it != guiImages_.end();) {
        GuiImage& g = it->second;
        if (!g.prepared && state_.frame - g.lastUsed > kEvictAfterFrames) {
            ReleaseImage(g);
            it = guiImages_.erase(it);
        } else {
            ++it;
        }
    }
}

void GpuCache::ReleaseOrphans() {
    for (auto it = guiImages_.begin(); it != guiImages_.end();) {
        if (it->second.prepared && it->second.owner.expired()) {
            ReleaseImage(it->second);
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

// Uploads a w x h picture into the bound array at (x, y) of a layer, straight from its
// pixels, then a border of `border` texels around it that repeats its edge texels (in
// strips, so that no second copy of a large picture is made).
void PutPicture(int level, int layer, int x, int y, int w, int h, const uint8_t* rgba, int border,
                std::vector<uint8_t>& scratch) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, x, y, layer, w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (border == 0) return;
    const int b = border, pw = w + 2 * b;
    // Below and above: the first and last rows, widened by their end texels.
    for (int side = 0; side < 2; ++side) {
        const uint8_t* src = rgba + (size_t)(side ? h - 1 : 0) * w * 4;
        scratch.resize((size_t)pw * b * 4);
        for (int r = 0; r < b; ++r) {
            uint8_t* row = &scratch[(size_t)r * pw * 4];
            for (int i = 0; i < b; ++i) {
                std::memcpy(row + (size_t)i * 4, src, 4);
                std::memcpy(row + (size_t)(b + w + i) * 4, src + (size_t)(w - 1) * 4, 4);
            }
            std::memcpy(row + (size_t)b * 4, src, (size_t)w * 4);
        }
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, x - b, side ? y + h : y - b, layer, pw, b, 1, GL_RGBA,
                        GL_UNSIGNED_BYTE, scratch.data());
    }
    // Left and right: each row's end texel.
    for (int side = 0; side < 2; ++side) {
        scratch.resize((size_t)b * h * 4);
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < b; ++i)
                std::memcpy(&scratch[((size_t)r * b + i) * 4], rgba + ((size_t)r * w + (side ? w - 1 : 0)) * 4, 4);
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, side ? x + w : x - b, y, layer, b, h, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        scratch.data());
    }
}

// Whether a small picture is opaque white throughout, so that a draw of it that covers
// the target with an opaque tint can be a clear (large pictures are not looked at).
bool OpaqueWhite(const uint8_t* rgba, int w, int h) {
    if ((long)w * h > 64 * 64) return false;
    for (long i = 0; i < (long)w * h * 4; ++i)
        if (rgba[i] != 255) return false;
    return true;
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
    // Immutable storage of exactly these levels: the driver allocates it once, where
    // level-by-level images would be kept apart until the first draw and then copied
    // into one allocation (for a moment, twice the memory).
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, levels, GL_RGBA8, width, height, layers);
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
            // New texels for a prepared picture go into its place, with its levels.
            std::vector<const uint8_t*> levels{t->rgba.data()};
            if (Levels(*t) > 1)
                for (const std::vector<uint8_t>& l : t->levels) levels.push_back(l.data());
            UploadLevels(g, levels);
            g.opaqueWhite = OpaqueWhite(t->rgba.data(), t->width, t->height);
            g.opaque = t->opaque || g.opaqueWhite;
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
    g.opaqueWhite = OpaqueWhite(t->rgba.data(), t->width, t->height);
    g.opaque = t->opaque || g.opaqueWhite;
    g.levels = levels;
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

namespace {

// Pictures on a shared array sit on cells of this many texels, with a border as wide that
// repeats their edges, so that each of their levels down to 1 / kCell lies on whole texels
// of its own and bilinear filtering at every level stays inside the picture.
constexpr int kCell = 16;
constexpr int kCellLevels = 5;  // 1, 1/2, 1/4, 1/8, 1/16
// A size that this many pictures share gets an array of its own, a layer each (the key
// stages), with their whole chains.
constexpr int kSharedSizeArray = 4;

// The next level of a picture: each texel the mean of up to 2 x 2 of the last (only where
// a chain from the build is missing or shorter than its array's).
std::vector<uint8_t> Halved(const uint8_t* src, int w, int h) {
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<uint8_t> out((size_t)nw * nh * 4);
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            for (int c = 0; c < 4; ++c) {
                const int sum = src[((size_t)y0 * w + x0) * 4 + c] + src[((size_t)y0 * w + x1) * 4 + c] +
                                src[((size_t)y1 * w + x0) * 4 + c] + src[((size_t)y1 * w + x1) * 4 + c];
                out[((size_t)y * nw + x) * 4 + c] = (uint8_t)((sum + 2) / 4);
            }
        }
    return out;
}

// Levels of a full chain down to 1 x 1.
int FullChain(int w, int h) {
    int levels = 1;
    while ((w >> levels) > 0 || (h >> levels) > 0) ++levels;
    return levels;
}

}  // namespace

void GpuCache::UploadLevels(const GuiImage& g, const std::vector<const uint8_t*>& given) {
    glBindTexture(GL_TEXTURE_2D_ARRAY, g.array);
    std::vector<uint8_t> scratch, made;
    const uint8_t* px = nullptr;
    for (int l = 0; l < g.levels; ++l) {
        const int w = std::max(1, g.width >> l), h = std::max(1, g.height >> l);
        if (l < (int)given.size()) {
            px = given[l];
        } else {
            made = Halved(px, std::max(1, g.width >> (l - 1)), std::max(1, g.height >> (l - 1)));
            px = made.data();
        }
        PutPicture(l, g.layer, g.pictureX >> l, g.pictureY >> l, w, h, px, g.border >> l, scratch);
    }
}

void GpuCache::PrepareGuiImages(const std::vector<TextureHandle>& textures, const PictureWalk& walk, bool dropPixels) {
    GLint maxSize = 2048, maxLayers = 256;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);

    // Where each picture goes, from its size and chain alone: a pending picture is
    // decoded only when its turn to be uploaded comes.
    enum class Kind { Alone, SizeArray, Cells, Plain };
    struct Plan {
        Kind kind;
        GuiImage image;
    };
    std::unordered_map<const Texture*, Plan> plans;
    std::vector<const Texture*> bySize, cells, plain;
    std::map<std::pair<int, int>, int> sizes;
    for (const TextureHandle& t : textures) {
        if (!t || t->width <= 0 || t->height <= 0) continue;
        if (t->pendingFiles.empty() && !HasPixels(*t)) continue;
        if (auto it = guiImages_.find(t->uid); it != guiImages_.end()) {
            if (it->second.prepared) continue;
            // Drawn alone before; packed with the scene's pictures from now on.
            ReleaseImage(it->second);
            guiImages_.erase(it);
        }
        if (t->MipLevels() > 1) ++sizes[{t->width, t->height}];
    }
    for (const TextureHandle& t : textures) {
        if (!t || t->width <= 0 || t->height <= 0 || guiImages_.count(t->uid)) continue;
        if (t->pendingFiles.empty() && !HasPixels(*t)) continue;
        Plan p{Kind::Alone, {}};
        p.image.owner = t;
        p.image.width = t->width;
        p.image.height = t->height;
        p.image.linear = t->linearFilter;
        const int levels = t->MipLevels();
        if (!t->linearFilter || t->width + 2 * kCell > maxSize || t->height + 2 * kCell > maxSize) {
            p.kind = Kind::Alone;
        } else if (levels > 1 && sizes[{t->width, t->height}] >= kSharedSizeArray) {
            p.kind = Kind::SizeArray;
            bySize.push_back(t.get());
        } else if (levels > 1 && t->width % kCell == 0 && t->height % kCell == 0) {
            p.kind = Kind::Cells;
            cells.push_back(t.get());
        } else if (levels == 1) {
            p.kind = Kind::Plain;
            plain.push_back(t.get());
        }
        plans.emplace(t.get(), std::move(p));
    }

    // Pictures of a shared size: one array per size, a layer each, their whole chains.
    std::stable_sort(bySize.begin(), bySize.end(), [](const Texture* a, const Texture* b) {
        return std::pair(a->width, a->height) < std::pair(b->width, b->height);
    });
    for (size_t i = 0; i < bySize.size();) {
        const Texture& first = *bySize[i];
        size_t end = i;
        while (end < bySize.size() && (int)(end - i) < maxLayers && bySize[end]->width == first.width &&
               bySize[end]->height == first.height)
            ++end;
        const int levels = FullChain(first.width, first.height);
        const GLuint array = NewArray(first.width, first.height, (int)(end - i), levels);
        for (size_t k = i; k < end; ++k) {
            GuiImage& g = plans[bySize[k]].image;
            g.array = array;
            g.layer = (int)(k - i);
            g.levels = levels;
        }
        i = end;
    }

    // The rest packed, largest first, in layers as wide as the widest picture: on aligned
    // cells with their chains down to 1 / kCell, or, without a chain, with a one-texel
    // border at level 0 alone.
    auto pack = [&](std::vector<const Texture*>& list, int border, int levels) {
        if (list.empty()) return;
        // Largest first (of the orders tried, the one that leaves the least unused here).
        std::stable_sort(list.begin(), list.end(), [](const Texture* a, const Texture* b) {
            return (long)a->width * a->height > (long)b->width * b->height;
        });
        // Bottom-left on a skyline, on a grid of `unit` texels (cells are whole multiples of
        // it), in layers as wide as the widest picture: every GPU byte of a software
        // rasteriser is the process's own memory, and shelves waste a quarter of it here.
        const int unit = border == 1 ? 4 : kCell;
        auto units = [&](int texels) { return (texels + unit - 1) / unit; };
        int cols = 0;
        for (const Texture* t : list) cols = std::max(cols, units(t->width + 2 * border));
        cols = std::min(cols, maxSize / unit);
        const int rowsMax = maxSize / unit;
        std::vector<int> sky(cols, 0);
        int layer = 0, rows = 0;
        for (const Texture* t : list) {
            const int w = std::min(cols, units(t->width + 2 * border)), h = units(t->height + 2 * border);
            int bestX = 0, bestY = -1;
            for (int x = 0; x + w <= cols; ++x) {
                const int y = *std::max_element(sky.begin() + x, sky.begin() + x + w);
                if (bestY < 0 || y < bestY) bestX = x, bestY = y;
            }
            if (bestY + h > rowsMax) {
                ++layer;
                std::fill(sky.begin(), sky.end(), 0);
                bestX = bestY = 0;
            }
            std::fill(sky.begin() + bestX, sky.begin() + bestX + w, bestY + h);
            rows = std::max(rows, bestY + h);
            GuiImage& g = plans[t].image;
            g.layer = layer;
            g.pictureX = bestX * unit + border;
            g.pictureY = bestY * unit + border;
            g.whole = false;
            g.border = border;
            g.levels = levels;
        }
        const int layerW = cols * unit, layerH = (layer > 0 ? rowsMax : rows) * unit;
        const GLuint array = NewArray(layerW, layerH, layer + 1, levels);
        for (const Texture* t : list) {
            GuiImage& g = plans[t].image;
            g.array = array;
            g.u0 = (float)g.pictureX / (float)layerW;
            g.v0 = (float)g.pictureY / (float)layerH;
            g.du = (float)t->width / (float)layerW;
            g.dv = (float)t->height / (float)layerH;
        }
    };
    pack(cells, kCell, kCellLevels);
    pack(plain, 1, 1);

    // Each picture goes up as it is handed over (decoded, for a pending one) and its CPU
    // copy goes at once, so that at most a few pictures are ever held twice.
    auto upload = [&](Texture& t, const std::vector<const uint8_t*>& levels) {
        auto it = plans.find(&t);
        if (it == plans.end() || levels.empty()) return;
        Plan& p = it->second;
        if (p.kind == Kind::Alone) {
            p.image.levels = t.linearFilter ? std::max(1, std::min<int>((int)levels.size(), FullChain(t.width, t.height))) : 1;
            p.image.array = NewArray(t.width, t.height, 1, p.image.levels);
        }
        UploadLevels(p.image, levels);
        GuiImage g = p.image;
        g.opaqueWhite = OpaqueWhite(levels[0], t.width, t.height);
        g.opaque = t.opaque || g.opaqueWhite;
        g.mipmapped = g.levels > 1;
        g.version = t.version;
        g.lastUsed = state_.frame;
        g.prepared = true;
        ++arrays_[g.array].users;
        ++state_.stats->uploads;
        guiImages_[t.uid] = g;
        if (dropPixels) {
            DropPixels(t);
        } else if (t.rgba.empty()) {
            // Decoded for this upload alone: the platform keeps CPU copies, so keep them.
            t.rgba.assign(levels[0], levels[0] + (size_t)t.width * t.height * 4);
            t.levels.clear();
            for (size_t k = 1; k < levels.size(); ++k)
                t.levels.emplace_back(levels[k], levels[k] + (size_t)std::max(1, t.width >> k) * std::max(1, t.height >> k) * 4);
        }
    };
    std::vector<TextureHandle> planned;
    for (const TextureHandle& t : textures)
        if (t && plans.count(t.get())) planned.push_back(t);
    if (walk) {
        walk(planned, upload);
    } else {
        std::vector<const uint8_t*> levels;
        for (const TextureHandle& t : planned) {
            levels.assign(1, t->rgba.data());
            for (const std::vector<uint8_t>& l : t->levels) levels.push_back(l.data());
            upload(*t, levels);
        }
    }
    // Arrays that kept no picture (every picture of theirs failed to decode) go.
    for (auto it = arrays_.begin(); it != arrays_.end();)
        if (it->second.users <= 0 && it->first != white_image_.array) {
            glDeleteTextures(1, &it->second.id);
            it = arrays_.erase(it);
        } else {
            ++it;
        }
}

}  // namespace engine::gl
