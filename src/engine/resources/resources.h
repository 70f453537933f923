// The resource store: textures, audio clips and shaders by the system's paths (such as
// "Image/Keyboard/Key0"), mapped to files under one asset root. A missing or broken file
// gives an empty handle and one warning naming the path and what is wrong. Loaded
// resources are kept for the whole run, so a second load of a path is a lookup.
//
// Everything here reads files that may be damaged or hostile, so it opens only regular
// files, caps every size before allocating, and decodes only the formats that the game
// ships: PNG textures, WAV and Ogg Vorbis clips and the two-section GLSL text. Natively
// libpng and libvorbisfile decode; the web build, whose compiler cannot link them,
// compiles stb_image (PNG only) and stb_vorbis instead (decoders.h). The checks and
// limits around them are the same code on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/resources/assets.h"

namespace engine {

// What the store is willing to read. Far above anything the game ships (the largest
// texture is 2560 x 1024, the longest clip under a minute), far below what would
// exhaust a phone.
constexpr size_t kMaxTextureFileBytes = 64u << 20;
constexpr int kMaxImageSide = 8192;
constexpr int64_t kMaxImagePixels = 16 << 20;  // 64 MiB of RGBA
constexpr size_t kMaxClipFileBytes = 128u << 20;
constexpr int64_t kMaxClipSamples = 64 << 20;  // 128 MiB of 16-bit samples: 11 minutes of 48 kHz stereo
constexpr int kMaxClipChannels = 8;
constexpr int kMaxClipRate = 384000;
constexpr size_t kMaxShaderFileBytes = 1u << 20;

// Decoders, also used by the tools and tests. They return nullptr on any error and then
// put what is wrong into `why`, as a phrase such as "is not a PNG file".
TextureHandle DecodeImage(std::span<const uint8_t> bytes, std::string* why = nullptr);  // PNG
AudioClipHandle DecodeAudio(std::span<const uint8_t> bytes, std::string* why = nullptr);  // WAV or Ogg Vorbis
// The "// @vertex" and "// @fragment" sections; see shader_source.cpp.
ShaderHandle ParseShader(std::string_view source, std::string* why = nullptr);

// Reads a whole regular file of at most `maxBytes`. Directories, devices and pipes are
// refused without reading (and without waiting on a pipe).
bool ReadFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes = kMaxTextureFileBytes,
              std::string* why = nullptr);

class Resources {
public:
    // Sets the asset root; false (and `error` filled) when it is not a directory.
    bool SetRoot(const std::string& root, std::string* error = nullptr);
    const std::string& Root() const { return root_; }

    // "<root>/<path>.png"
    TextureHandle LoadTexture(std::string_view path);
    // "<root>/<path>.wav", else "<root>/<path>.ogg"
    AudioClipHandle LoadAudioClip(std::string_view path);
    // "<root>/<path>.glsl"
    ShaderHandle LoadShader(std::string_view path);

    // Puts a resource into the store under a path, as if loaded from there (tests and
    // generated resources use it).
    void Provide(std::string_view path, TextureHandle t) { t->path = path; textures_[std::string(path)] = t; }
    void Provide(std::string_view path, AudioClipHandle c) { c->path = path; clips_[std::string(path)] = c; }
    void Provide(std::string_view path, ShaderHandle s) { s->path = path; shaders_[std::string(path)] = s; }

    // Every texture loaded so far (the renderer uploads a scene's pictures before its
    // first frame).
    std::vector<TextureHandle> LoadedTextures() const;
    size_t TextureCount() const { return textures_.size(); }
    // Keep each texture's compressed file in Texture::file, for a platform that may lose
    // its GL context after the renderer dropped the pixels.
    bool keepTextureFiles = false;

    // Texture made from data: width x height, RGBA8 rows bottom first, all opaque white.
    static TextureHandle CreateTexture(int width, int height);

    // Warnings go to stderr and to this list (tests read it).
    std::vector<std::string> warnings;
    void Warn(std::string message);

    // The root that the program uses when none is given: the environment variable
    // TONVALE_ASSETS, else "assets" next to the executable.
    static std::string DefaultRoot();

private:
    template <class H, class F>
    H Load(std::unordered_map<std::string, H>& cache, std::string_view path, const char* kind, F&& load);

    std::string root_;
    std::unordered_map<std::string, TextureHandle> textures_;
    std::unordered_map<std::string, AudioClipHandle> clips_;
    std::unordered_map<std::string, ShaderHandle> shaders_;
};

}  // namespace engine
