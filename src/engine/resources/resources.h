// The resource store: textures, audio clips and shaders by the system's paths (such as
// "Image/Keyboard/Key0"), mapped to files under one asset root. A missing or broken file
// gives an empty handle and one warning naming the path and what is wrong. Loaded
// resources are kept, so a second load of a path is a lookup; only a texture that an
// ended scene loaded, that the scene after it did not, and that nothing else holds is let
// go (and loaded again should that scene come back). Warnings go out through the
// program's log channel (engine/log.h).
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
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

// How much larger than its size as made, scaled to the surface, a picture may be drawn
// (the keyboard's last white key is drawn 0.35 % wider than its strip of the key pictures).
constexpr double kPicturesDrawnLarger = 1.01;

// Decoders, also used by the tools and tests. They return nullptr on any error and then
// put what is wrong into `why`, as a phrase such as "is not a PNG file".
TextureHandle DecodeImage(std::span<const uint8_t> bytes, std::string* why = nullptr);  // PNG
// The size in a PNG file's header, checked as DecodeImage checks it, without decoding:
// from its first kPngHeaderBytes (the signature and the header chunk).
constexpr size_t kPngHeaderBytes = 8 + 8 + 13 + 4;
bool ReadImageSize(std::span<const uint8_t> bytes, int& width, int& height, std::string* why = nullptr);
// Whether a PNG file says that none of its pixels is transparent: grey, colour or palette
// without a transparent colour (no tRNS chunk before the pixels). Read from the chunk
// headers alone; anything that is not a well-formed PNG says no.
bool ImageIsOpaque(std::span<const uint8_t> bytes);
AudioClipHandle DecodeAudio(std::span<const uint8_t> bytes, std::string* why = nullptr);  // WAV or Ogg Vorbis
// The "// @vertex" and "// @fragment" sections; see shader_source.cpp.
ShaderHandle ParseShader(std::string_view source, std::string* why = nullptr);

// Reads a whole regular file of at most `maxBytes` (only its first `readBytes`, if it is
// longer). Directories, devices and pipes are refused without reading (and without waiting
// on a pipe).
bool ReadFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes = kMaxTextureFileBytes,
              std::string* why = nullptr, size_t readBytes = SIZE_MAX);

class PictureDecodePool;

class Resources {
public:
    Resources();
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // Sets the asset root; false (and `error` filled) when it is not a directory.
    bool SetRoot(const std::string& root, std::string* error = nullptr);
    const std::string& Root() const { return root_; }

    // "<root>/<path>.png"
    TextureHandle LoadTexture(std::string_view path);
    // "<root>/<path>.wav", else "<root>/<path>.ogg"
    AudioClipHandle LoadAudioClip(std::string_view path);
    // LoadAudioClip of each path, in order, with its warnings; the files not loaded yet
    // are read and decoded on a few threads at once (a scene's bank of clips is tens of
    // megabytes, most of the time of its load). With clipsInBackground the call returns
    // as the threads start: their clips are in the store at once, empty (no voice starts
    // on them), and FinishClips fills them; a clip that does not load then stays empty
    // in the caller's hands and leaves the store.
    std::vector<AudioClipHandle> LoadAudioClips(const std::vector<std::string>& paths);
    bool clipsInBackground = false;
    // Waits for the bank that LoadAudioClips is reading, if any, and fills its clips in
    // order, each told to the clip listener, with a warning for each that did not load.
    void FinishClips();
    // "<root>/<path>.glsl"
    ShaderHandle LoadShader(std::string_view path);

    // Puts a resource into the store under a path, as if loaded from there (tests and
    // generated resources use it).
    void Provide(std::string_view path, TextureHandle t);
    void Provide(std::string_view path, AudioClipHandle c) {
        c->path = path;
        clips_[std::string(path)] = c;
        ClipFilled(c);
    }

    // Told of each clip once it has its samples: a load, a Provide, or ClipFilled for a
    // clip put into the store empty and filled in later. Setting it tells it at once of
    // every clip that has them already. An audio output that keeps copies of its own
    // listens (the browser's audio thread); null stops it.
    void SetClipListener(std::function<void(const AudioClipHandle&)> listener);
    // `clip` has its samples now (nothing happens for one that is still empty).
    void ClipFilled(const AudioClipHandle& clip) {
        if (clipListener_ && clip && clip->frames > 0) clipListener_(clip);
    }
    void Provide(std::string_view path, ShaderHandle s) { s->path = path; shaders_[std::string(path)] = s; }

    // Every texture loaded so far (the renderer uploads a scene's pictures before its
    // first frame).
    std::vector<TextureHandle> LoadedTextures() const;
    size_t TextureCount() const { return textures_.size(); }
    // Changes whenever a texture comes into the store or leaves it.
    uint64_t TextureGeneration() const { return textureGeneration_; }

    // The scene that is loading and running now (the context numbers its scenes as they
    // start): every texture it loads, or finds in the store, is marked as its own.
    void SetScene(uint64_t scene) { scene_ = scene; }
    // Once the next scene has started: lets go of every texture that only ended scenes
    // loaded and that nothing holds any more (their scenes' objects and frames are gone),
    // so that its pixels and its GPU copy go. What no scene has loaded yet (put into the
    // store ahead of need) stays.
    void DropTexturesOfEndedScenes();
    // Off: LoadTexture decodes a picture at once. On (the run loop), it reads the files,
    // checks their sizes and queues the picture for a few worker threads, which decode up
    // to 24 MiB of pixels ahead of their upload (while the scene goes on loading its
    // clips); DecodeTextures hands them to the renderer as they come, so that no picture
    // waits for the one before it and none is held decoded longer than its upload takes.
    bool deferTextureDecoding = false;
    // Worker threads for deferred decoding (0: decode on the calling thread); set before
    // the first load.
    int decodeThreads = DecodeThreads();
    // A picture's pixels as DecodeTextures hands them over: its first level, then its
    // chain, level k LevelWidth(k) x LevelHeight(k), RGBA8 bottom row first.
    using PictureUse = std::function<void(Texture&, const std::vector<const uint8_t*>& levels)>;
    // Hands every picture of `textures` that has pixels, decoded or pending, to `use` on the
    // calling thread: the decoded ones first, in list order, then the pending ones as their
    // decoding ends. A pending picture's pixels are freed when `use` returns (the texture
    // keeps none unless `use` copies them). One whose first level does not decode is left
    // empty (0 x 0, drawn as the plain white texture) and warned about; one whose chain
    // does not is handed over with its first level alone. A picture read again from a
    // finer level (SetSurface) is handed over only once its decoding has ended (without
    // worker threads, one of them is decoded here per call): nothing waits for it.
    void DecodeTextures(const std::vector<TextureHandle>& textures, const PictureUse& use);
    // Worker threads for decoding: a few, fewer on a small machine, none without threads.
    static int DecodeThreads();

    // Keep the clips it reads packed (AudioClip::Pack): a fifth of their size, for a mixer
    // that reads them so. The clips of the file readers only; clips handed in as samples
    // (Provide, a browser's decoder) stay as they are.
    bool packClips = false;

    // Keep each texture's compressed file in Texture::file, for a platform that may lose
    // its GL context after the renderer dropped the pixels.
    bool keepTextureFiles = false;

    // Pictures at the size the surface draws them. The scenes' pictures are made at the
    // largest size that a surface of `width` x `height` ever draws them, along each axis
    // (0 x 0, as at first: not known, and every level is loaded). On a smaller surface a
    // picture is loaded from the level nearest the largest size it is drawn at there
    // (FirstLevel), with the smaller levels after it.
    void SetPicturesMadeFor(int width, int height);
    // The surface drawn on (the context sets it before each frame). When it grows so that
    // loaded pictures need finer levels, those pictures are read again from the finer
    // level on and decoded off the frame; DecodeTextures hands them over as they come.
    void SetSurface(int width, int height);
    // The finest level a picture needs on the current surface (before its chain's length
    // is taken into account): the level nearest in size to the largest the surface draws
    // it at, so that it is drawn at most 1.41 times larger, never smaller by a level.
    int FirstLevel() const { return firstLevel_; }
    static int FirstLevelFor(int madeW, int madeH, int surfaceW, int surfaceH);
    // Pictures read again from a finer level whose pixels have not been handed over.
    bool PicturesGrowing() const { return !growing_.empty(); }

    // Texture made from data: width x height, RGBA8 rows bottom first, all opaque white.
    static TextureHandle CreateTexture(int width, int height);

    // The root that the program uses when none is given: the environment variable
    // TONVALE_ASSETS, else "assets" next to the executable.
    static std::string DefaultRoot();

private:
    TextureHandle LoadTextureFile(std::string_view path);
    template <class H, class F>
    H Load(std::unordered_map<std::string, H>& cache, std::string_view path, const char* kind, F&& load);

    // Reads the files of picture `path` (`base` under the root) from level `from` on, as far
    // as its chain goes: the made size from level 0's header, then each level's file, each
    // checked for half the size of the one before. `from` is lowered to the chain's last
    // level when the chain is shorter. False (with `why`) when level 0 does not read.
    bool ReadLevels(std::string_view path, const std::string& base, int& from, int& width, int& height,
                    std::vector<std::vector<uint8_t>>& files, std::string& why);
    void QueueDecoding(const TextureHandle& t);
    // The clip at `base` (its WAV file, else its Ogg file), read through `buffer`; packed with `pack`.
    static AudioClipHandle ReadClip(const std::string& base, std::vector<uint8_t>& buffer, bool pack, std::string& why);
    // Reads again, from the level the surface needs, the pictures loaded from a coarser one.
    void Grow();

    std::string root_;
    int madeForW_ = 0, madeForH_ = 0;
    int surfaceW_ = 0, surfaceH_ = 0;
    int firstLevel_ = 0;
    std::unordered_set<Texture*> handedOver_;  // by DecodeTextures, at least once
    std::unordered_set<Texture*> growing_;     // handed over, and read again from a finer level
    std::unordered_map<std::string, TextureHandle> textures_;
    std::unordered_map<std::string, uint64_t> textureScenes_;  // the last scene that loaded each
    uint64_t scene_ = 0;
    uint64_t textureGeneration_ = 0;
    std::unordered_map<std::string, AudioClipHandle> clips_;
    std::function<void(const AudioClipHandle&)> clipListener_;
    std::unordered_map<std::string, ShaderHandle> shaders_;
    std::unique_ptr<PictureDecodePool> decoder_;  // made by the first deferred load
    std::vector<uint8_t> clipFile_;               // the clip file being decoded (its room kept)
    struct ClipBank;
    std::unique_ptr<ClipBank> bankBusy_;          // the clips LoadAudioClips is reading, if any
};

}  // namespace engine
