// The engine's resource types: textures, audio clips, shaders and render targets.
// They hold plain CPU data; the renderer uploads what it draws and keys its GPU
// objects by each resource's unique id, so nothing here includes GL.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/packed_samples.h"

namespace engine {

// A process-wide counter, so that a GPU cache never mistakes a new resource for a freed one.
uint64_t NextResourceId();

struct Texture {
    uint64_t uid = NextResourceId();
    std::string path;  // resource path, or empty for textures made from data
    // The picture as made (level 0), whichever levels of it are loaded.
    int width = 0;
    int height = 0;
    // The finest level loaded: a surface that never draws the picture near its full size
    // gets only the levels it can show (Resources::SetSurface). `rgba`, `levels` and
    // `pendingFiles` start at this level.
    int firstLevel = 0;
    // Level `firstLevel`, RGBA8, bottom row first: texture coordinate (0, 0) is the
    // picture's bottom-left corner.
    std::vector<uint8_t> rgba;
    // Bumped whenever the texels change, so the renderer uploads again.
    uint32_t version = 0;
    bool linearFilter = true;
    // No texel is transparent, as the file says (a PNG without an alpha channel or a
    // transparent colour), so the renderer draws it without blending under an opaque tint.
    // Whoever changes the texels keeps it true only if they stay opaque.
    bool opaque = false;
    // The picture's smaller copies for minification, made by the build: the levels after
    // `firstLevel`, level k being LevelWidth(k) x LevelHeight(k), RGBA8 bottom row first.
    // Empty: none, and the picture is never minified through a mip chain.
    std::vector<std::vector<uint8_t>> levels;
    // The renderer may drop `rgba` and `levels` once the GPU has them (see the renderer's
    // options); `file` then keeps the compressed file where the GL context can be lost.
    std::vector<uint8_t> file;
    // Not decoded yet (Resources::deferTextureDecoding): the compressed files of level
    // `firstLevel` and of the chain after it, read and checked up to their sizes.
    // Resources::DecodeTextures decodes them when the renderer uploads the picture.
    std::vector<std::vector<uint8_t>> pendingFiles;
    // Levels loaded from `firstLevel` on, decoded or pending.
    int MipLevels() const { return pendingFiles.empty() ? 1 + (int)levels.size() : (int)pendingFiles.size(); }
    int LevelWidth(int k) const { return std::max(1, width >> k); }
    int LevelHeight(int k) const { return std::max(1, height >> k); }
    // Whether the pixels of level `firstLevel` are here.
    bool HasPixels() const {
        return width > 0 && height > 0 && rgba.size() >= (size_t)LevelWidth(firstLevel) * LevelHeight(firstLevel) * 4;
    }
};
using TextureHandle = std::shared_ptr<Texture>;

struct AudioClip {
    std::string path;
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;            // samples per channel
    std::vector<int16_t> samples;  // interleaved; empty when they are packed
    PackedSamples packed;          // the samples packed (Resources::packClips), or empty

    // Whether the samples of every frame are here, as they are or packed.
    bool HasSamples() const {
        if (frames <= 0 || channels <= 0) return false;
        return samples.size() >= (size_t)frames * (size_t)channels ||
               (packed.frames == frames && packed.channels == channels);
    }
    // Packs the samples, where their channels allow (1 or 2), and lets the unpacked ones go.
    void Pack() {
        if (!packed.Empty() || samples.size() < (size_t)frames * (size_t)std::max(0, channels)) return;
        packed = PackSamples(samples.data(), channels, frames);
        if (!packed.Empty()) std::vector<int16_t>().swap(samples);
    }
};
using AudioClipHandle = std::shared_ptr<AudioClip>;

struct Shader {
    uint64_t uid = NextResourceId();
    std::string path;
    std::string vertexSource;    // GLSL ES 3.00 body, without the #version line
    std::string fragmentSource;  // likewise
    bool blend = true;           // standard alpha blending unless the file says "// @blend off"
};
using ShaderHandle = std::shared_ptr<Shader>;

struct RenderTarget {
    uint64_t uid = NextResourceId();
    int width = 0;
    int height = 0;
};
using RenderTargetHandle = std::shared_ptr<RenderTarget>;

}  // namespace engine
