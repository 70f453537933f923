// The GUI pictures on the GPU: arrays with immutable storage, uploads with the borders
// that keep filtering inside a packed picture, the samplers, and the hand-over of a
// scene's pictures as they are decoded.
#include "engine/render/gui_pictures.h"

#include <algorithm>
#include <cstring>

#include "engine/render/gui_packing.h"

namespace engine::gl {

namespace {

// The build's mip chain is used only when every level has the size GL expects.
int ChainLevels(const Texture& t) {
    for (size_t k = 0; k < t.levels.size(); ++k) {
        const int level = t.firstLevel + 1 + (int)k;
        if (t.levels[k].size() < (size_t)t.LevelWidth(level) * t.LevelHeight(level) * 4) return 1;
    }
    return 1 + (int)t.levels.size();
}

// The texture's own pixels, its first level and then its chain.
GuiPictures::Levels OwnLevels(const Texture& t, int count) {
    GuiPictures::Levels levels{t.rgba.data()};
    for (int k = 1; k < count; ++k) levels.push_back(t.levels[k - 1].data());
    return levels;
}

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

}  // namespace

void GuiPictures::Init() {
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
    white_ = GuiImage{};
    white_.array = NewArray(1, 1, 1, 1);
    white_.linear = false;
    white_.opaque = true;
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, whiteTexel);
}

void GuiPictures::Release() {
    images_.clear();
    planned_.clear();
    for (auto& [id, a] : arrays_) glDeleteTextures(1, &a.id);
    arrays_.clear();
    glDeleteSamplers(8, samplers_);
    white_ = GuiImage{};
}

void GuiPictures::Evict(int evictAfterFrames) {
    // A picture made when its scene loaded lives as long as its texture; one made on
    // first use goes when it has not been drawn for a while.
    ReleaseOrphans();
    for (auto it = images_.begin(); it != images_.end();) {
        GuiImage& g = it->second;
        if (!g.prepared && !g.kept && state_.frame - g.lastUsed > evictAfterFrames) {
            ReleaseImage(g);
            it = images_.erase(it);
        } else {
            ++it;
        }
    }
}

void GuiPictures::ReleaseOrphans() {
    for (auto it = images_.begin(); it != images_.end();)
        if (it->second.prepared && it->second.owner.expired()) {
            ReleaseImage(it->second);
            it = images_.erase(it);
        } else {
            ++it;
        }
    for (auto it = planned_.begin(); it != planned_.end();)
        if (it->second.owner.expired()) {
            if (it->second.array) --arrays_[it->second.array].planned;
            it = planned_.erase(it);
        } else {
            ++it;
        }
    DeleteEmptyArrays();
}

GLuint GuiPictures::NewArray(int width, int height, int layers, int levels, bool later) {
    GLuint id = 0;
    glGenTextures(1, &id);
    GpuArray& a = arrays_[id];
    a.id = id;
    a.width = width, a.height = height, a.layers = layers, a.levels = levels;
    if (!later) Fill(id);
    return id;
}

void GuiPictures::Fill(GLuint array) {
    glBindTexture(GL_TEXTURE_2D_ARRAY, array);
    auto it = arrays_.find(array);
    if (it == arrays_.end() || it->second.made) return;
    GpuArray& a = it->second;
    // Immutable storage of exactly these levels: the driver allocates it once, where
    // level-by-level images would be kept apart until the first draw and then copied
    // into one allocation (for a moment, twice the memory).
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, a.levels, GL_RGBA8, a.width, a.height, a.layers);
    a.made = true;
}

void GuiPictures::ReleaseImage(GuiImage& g) {
    auto it = arrays_.find(g.array);
    g.array = 0;
    if (it == arrays_.end()) return;
    if (--it->second.users <= 0 && it->second.planned <= 0) {
        glDeleteTextures(1, &it->second.id);
        arrays_.erase(it);
    }
}

void GuiPictures::DeleteEmptyArrays() {
    for (auto it = arrays_.begin(); it != arrays_.end();)
        if (it->second.users <= 0 && it->second.planned <= 0 && it->first != white_.array) {
            glDeleteTextures(1, &it->second.id);
            it = arrays_.erase(it);
        } else {
            ++it;
        }
}

GLuint GuiPictures::Sampler(const GuiImage& g, Wrap wrap) const {
    return samplers_[(g.linear ? 1 : 0) | (g.linear && g.mipmapped ? 2 : 0) | (wrap == Wrap::Repeat ? 4 : 0)];
}

void GuiPictures::UploadLevels(const GuiImage& g, const Levels& given) {
    Fill(g.array);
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

const GuiImage* GuiPictures::For(const Texture* t) {
    if (!t) return &white_;
    auto it = images_.find(t->uid);
    if (it != images_.end()) {
        GuiImage& g = it->second;
        g.lastUsed = state_.frame;
        if (g.version == t->version || !t->HasPixels()) return &g;
        if (g.prepared && g.firstLevel == t->firstLevel && g.width == t->LevelWidth(t->firstLevel) &&
            g.height == t->LevelHeight(t->firstLevel)) {
            // New texels for a prepared picture go into its place, with its levels.
            UploadLevels(g, OwnLevels(*t, ChainLevels(*t)));
            g.opaqueWhite = OpaqueWhite(t->rgba.data(), g.width, g.height);
            g.opaque = t->opaque || g.opaqueWhite;
            g.version = t->version;
            ++state_.stats->uploads;
            return &g;
        }
        ReleaseImage(g);
        images_.erase(it);
    }
    if (!t->HasPixels()) return &white_;
    // A picture alone in a one-layer array, with the build's mip chain if it has one.
    GuiImage g;
    g.width = t->LevelWidth(t->firstLevel);
    g.height = t->LevelHeight(t->firstLevel);
    g.firstLevel = t->firstLevel;
    g.levels = t->linearFilter ? std::min(ChainLevels(*t), FullChain(g.width, g.height)) : 1;
    g.array = NewArray(g.width, g.height, 1, g.levels);
    ++arrays_[g.array].users;
    UploadLevels(g, OwnLevels(*t, g.levels));
    g.linear = t->linearFilter;
    g.opaqueWhite = OpaqueWhite(t->rgba.data(), g.width, g.height);
    g.opaque = t->opaque || g.opaqueWhite;
    g.mipmapped = g.levels > 1;
    g.version = t->version;
    g.lastUsed = state_.frame;
    ++state_.stats->uploads;
    return &(images_[t->uid] = g);
}

void GuiPictures::Keep(const Texture* t) {
    For(t);
    if (auto it = images_.find(t->uid); it != images_.end()) it->second.kept = true;
}

void GuiPictures::Prepare(const std::vector<TextureHandle>& textures, const Walk& walk, bool dropPixels) {
    GLint maxSize = 2048, maxLayers = 256;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);

    auto dropPlan = [&](std::unordered_map<uint64_t, GuiImage>::iterator it) {
        if (it->second.array) --arrays_[it->second.array].planned;
        return planned_.erase(it);
    };
    // What to plan: pictures not on the GPU yet, pictures drawn alone so far (packed with
    // the scene's from now on), and pictures loaded again from a finer level than the GPU
    // has, whose present copy draws until the new one is up. Pictures planned before and
    // still to come are handed over again.
    std::vector<TextureHandle> fresh, handed;
    for (const TextureHandle& t : textures) {
        if (!t || t->width <= 0 || t->height <= 0) continue;
        if (t->pendingFiles.empty() && !t->HasPixels()) continue;
        if (auto p = planned_.find(t->uid); p != planned_.end()) {
            if (p->second.firstLevel == t->firstLevel) {
                handed.push_back(t);
                continue;
            }
            dropPlan(p);  // loaded again since, from another level
        }
        if (auto it = images_.find(t->uid); it != images_.end()) {
            if (it->second.prepared && it->second.firstLevel <= t->firstLevel) continue;
            if (!it->second.prepared) {
                ReleaseImage(it->second);
                images_.erase(it);
            }
        }
        fresh.push_back(t);
    }

    std::vector<PictureShape> shapes;
    for (const TextureHandle& t : fresh) shapes.push_back({t->width, t->height, t->firstLevel, t->MipLevels(), t->linearFilter});
    const PicturePlan plan = PlanPictures(shapes, maxSize, maxLayers);
    std::vector<GLuint> arrays;
    for (const ArrayShape& a : plan.arrays) arrays.push_back(NewArray(a.width, a.height, a.layers, a.levels, true));
    for (size_t i = 0; i < fresh.size(); ++i) {
        const Texture& t = *fresh[i];
        const PicturePlace& p = plan.places[i];
        GuiImage g;
        g.owner = fresh[i];
        g.width = p.width;
        g.height = p.height;
        g.firstLevel = t.firstLevel;
        g.linear = t.linearFilter;
        g.levels = p.levels;
        if (p.array >= 0) {
            const ArrayShape& a = plan.arrays[p.array];
            g.array = arrays[p.array];
            g.layer = p.layer;
            g.whole = p.whole;
            g.pictureX = p.x;
            g.pictureY = p.y;
            g.border = p.border;
            if (!p.whole) {
                g.u0 = (float)p.x / (float)a.width;
                g.v0 = (float)p.y / (float)a.height;
                g.du = (float)p.width / (float)a.width;
                g.dv = (float)p.height / (float)a.height;
            }
            ++arrays_[g.array].planned;
        }
        planned_[t.uid] = g;
        handed.push_back(fresh[i]);
    }

    // Each picture goes up as it is handed over (decoded, for a pending one) and its CPU
    // copy goes at once, so that at most a few pictures are ever held twice.
    auto upload = [&](Texture& t, const Levels& levels) {
        auto it = planned_.find(t.uid);
        if (it == planned_.end() || levels.empty() || it->second.firstLevel != t.firstLevel) return;
        GuiImage g = it->second;
        dropPlan(it);
        if (!g.array) {
            g.levels = t.linearFilter ? std::clamp((int)levels.size(), 1, FullChain(g.width, g.height)) : 1;
            g.array = NewArray(g.width, g.height, 1, g.levels);
        }
        UploadLevels(g, levels);
        g.opaqueWhite = OpaqueWhite(levels[0], g.width, g.height);
        g.opaque = t.opaque || g.opaqueWhite;
        g.mipmapped = g.levels > 1;
        g.version = t.version;
        g.lastUsed = state_.frame;
        g.prepared = true;
        ++arrays_[g.array].users;
        ++state_.stats->uploads;
        if (auto old = images_.find(t.uid); old != images_.end()) ReleaseImage(old->second);
        images_[t.uid] = g;
        if (dropPixels) {
            std::vector<uint8_t>().swap(t.rgba);
            std::vector<std::vector<uint8_t>>().swap(t.levels);
        } else if (t.rgba.empty()) {
            // Decoded for this upload alone: the platform keeps CPU copies, so keep them.
            auto bytes = [&](size_t k) {
                return (size_t)t.LevelWidth(t.firstLevel + (int)k) * t.LevelHeight(t.firstLevel + (int)k) * 4;
            };
            t.rgba.assign(levels[0], levels[0] + bytes(0));
            t.levels.clear();
            for (size_t k = 1; k < levels.size(); ++k) t.levels.emplace_back(levels[k], levels[k] + bytes(k));
        }
    };
    if (walk) {
        walk(handed, upload);
    } else {
        for (const TextureHandle& t : handed)
            if (t->HasPixels()) upload(*t, OwnLevels(*t, ChainLevels(*t)));
    }
    // A planned picture with nothing pending is not coming (its pixels did not decode).
    for (auto it = planned_.begin(); it != planned_.end();) {
        const std::shared_ptr<const Texture> t = it->second.owner.lock();
        it = !t || t->pendingFiles.empty() ? dropPlan(it) : std::next(it);
    }
    DeleteEmptyArrays();
}

}  // namespace engine::gl
