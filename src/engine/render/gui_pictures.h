// The GUI pictures on the GPU: each a layer, or a region of a layer, of a 2-D texture
// array, with the levels of it that were loaded; a scene's pictures packed when it loads
// (gui_packing.h), a picture drawn before it was prepared put alone in an array of its
// own, and a picture loaded again at a finer level (the surface grew) moved to a new
// place once its pixels come. Included only by the renderer's files.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/gl_state.h"
#include "engine/resources/assets.h"

namespace engine::gl {

// Where a GUI picture lives on the GPU: a layer of a 2-D texture array (alone in it, or
// packed with others), the region of that layer it covers in texture coordinates, and
// how it is filtered. The GUI shader samples it with one fetch.
struct GuiImage {
    GLuint array = 0;
    int layer = 0;
    float u0 = 0, v0 = 0, du = 1, dv = 1;  // the region within the layer
    bool whole = true;                     // the region is the whole layer, so it may repeat
    int pictureX = 0, pictureY = 0;        // the region's first texel
    int border = 0;                        // texels around the region at the first level that repeat its edges
    int levels = 1;                        // levels of the array
    int firstLevel = 0;                    // the level of the picture as made that the array's first level holds
    bool linear = true, mipmapped = false;
    bool opaqueWhite = false;  // every texel opaque white (the plain white texture and its like)
    bool opaque = false;       // no texel is transparent (the texture says so)
    uint32_t version = 0;
    int width = 0, height = 0;  // the picture at the first level
    int lastUsed = 0;
    bool prepared = false;  // made when a scene loaded; lives as long as its texture
    bool kept = false;      // never evicted: its texture keeps no pixels to make it again (Keep)
    std::weak_ptr<const Texture> owner;
};

// The sampler of a GUI batch: filtering and wrap, chosen per draw.
enum class Wrap : uint8_t { Clamp, Repeat };

class GuiPictures {
public:
    explicit GuiPictures(FrameState& state) : state_(state) {}

    // The samplers and the plain white picture.
    void Init();
    // Every GL object; usable again after Init.
    void Release();

    // The picture of `t`, made (alone in a one-layer array) when it was not prepared;
    // the plain white picture for none.
    const GuiImage* For(const Texture* t);
    // Makes the picture of `t` as For does and keeps it until Release, however long no
    // frame draws it, so that `t` may let go of its pixels once this returns.
    void Keep(const Texture* t);
    // Uploads the pictures of a scene that is loading, before its first frame, and the
    // finer levels of pictures loaded again because the surface grew. The layout comes
    // from the pictures' sizes and chains alone (gui_packing.h); then `walk` hands each
    // picture over with its pixels (decoding it, for a pending one) and it goes up at
    // once, its CPU copy dropped with `dropPixels`. A picture that `walk` does not hand
    // over yet keeps its place for a later call, and until then draws as it did. Without
    // `walk` the pictures' own pixels are used.
    using Levels = std::vector<const uint8_t*>;
    using Use = std::function<void(Texture&, const Levels&)>;
    using Walk = std::function<void(const std::vector<TextureHandle>&, const Use&)>;
    void Prepare(const std::vector<TextureHandle>& textures, const Walk& walk, bool dropPixels);
    // Pictures planned whose pixels have not come yet.
    size_t Waiting() const { return planned_.size(); }
    // The sampler object for a GUI batch.
    GLuint Sampler(const GuiImage& image, Wrap wrap) const;

    // Frees the pictures drawn alone that no frame has drawn for a while, and those of
    // ReleaseOrphans.
    void Evict(int evictAfterFrames);
    // Frees the pictures made when their scene loaded whose textures are gone (the
    // resource store and every scene let them go), and the plans of such textures, with
    // the arrays they leave empty.
    void ReleaseOrphans();
    // Whether the texture of this uid has a picture on the GPU, and how many do.
    bool Has(uint64_t uid) const { return images_.count(uid) > 0; }
    size_t Count() const { return images_.size(); }

private:
    struct GpuArray {
        GLuint id = 0;
        int users = 0;    // GUI pictures in it
        int planned = 0;  // pictures still to come into it
        // Its storage, made when the first picture goes into it (Fill).
        int width = 0, height = 0, layers = 0, levels = 0;
        bool made = false;
    };
    // An array of this shape; with `later`, its storage waits for its first picture: the
    // driver takes (and clears) the memory of a whole array at once, so a scene's arrays
    // made together would all be held beside every picture decoded ahead of its upload.
    GLuint NewArray(int width, int height, int layers, int levels, bool later = false);
    // Binds the array, making its storage first if it has none yet.
    void Fill(GLuint array);
    void ReleaseImage(GuiImage& image);
    // The first level and the chain `given` into the image's place, each level with its
    // border; the levels of the array past `given` are made from the last one given.
    void UploadLevels(const GuiImage& image, const Levels& given);
    // Arrays left without a picture or a planned one.
    void DeleteEmptyArrays();

    FrameState& state_;
    std::unordered_map<uint64_t, GuiImage> images_;   // by texture uid
    std::unordered_map<uint64_t, GuiImage> planned_;  // by texture uid: placed, pixels to come
    std::unordered_map<GLuint, GpuArray> arrays_;
    GLuint samplers_[8] = {};  // by linear, mipmapped, repeat
    GuiImage white_;
};

}  // namespace engine::gl
