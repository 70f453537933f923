// The renderer's GPU resource cache: the GL copies of textures, meshes, shader programs
// and render targets, keyed by each resource's uid, made on first use, made again when a
// resource's version (or a target's size) changes, and freed when no frame has used them
// for a while or when the renderer goes. Included only by the renderer's files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <unordered_map>

#include "engine/render/gl_state.h"
#include "engine/render/mesh.h"
#include "engine/resources/assets.h"

namespace engine::gl {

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

// Where a GUI picture lives on the GPU: a layer of a 2-D texture array (alone in it, or
// packed with others), the region of that layer it covers in texture coordinates, and
// how it is filtered. The GUI shader samples it with one fetch.
struct GuiImage {
    GLuint array = 0;
    int layer = 0;
    float u0 = 0, v0 = 0, du = 1, dv = 1;  // the region within the layer
    bool whole = true;                     // the region is the whole layer, so it may repeat
    int pictureX = 0, pictureY = 0;        // the region's first texel
    int border = 0;                        // texels around the region at level 0 that repeat its edges
    int levels = 1;                        // levels of the array
    bool linear = true, mipmapped = false;
    bool opaqueWhite = false;  // every texel opaque white (the plain white texture and its like)
    bool opaque = false;       // no texel is transparent (the texture says so)
    uint32_t version = 0;
    int width = 0, height = 0;
    int lastUsed = 0;
    bool prepared = false;  // made when a scene loaded; lives as long as its texture
    std::weak_ptr<const Texture> owner;
};

// The sampler of a GUI batch: filtering and wrap, chosen per draw.
enum class Wrap : uint8_t { Clamp, Repeat };

class GpuCache {
public:
    explicit GpuCache(FrameState& state) : state_(state) {}

    // Makes the plain white texture that stands in for a missing or empty texture.
    void Init(bool gles);
    // Every GL object of the cache; the cache can be used again after Init.
    void Release();

    // The GL texture of `t`, uploaded when new or changed; the plain white texture for none.
    GLuint TextureFor(const Texture* t);
    // The mesh's vertex array, uploaded when new or changed; nullptr when it has nothing to draw.
    GpuMesh* MeshFor(const Mesh* m);
    // The render target's framebuffer, sized as the target asks or else as the screen.
    GpuTarget& TargetFor(const RenderTarget* t, int fallbackW, int fallbackH);
    // The program of a shader asset, built on first use (a failed build warns once).
    Program& ProgramFor(const Shader* shader);

    // The GUI picture of `t`, made (alone in a one-layer array) when it was not prepared;
    // nullptr for none, which draws as the plain white texture.
    const GuiImage* GuiImageFor(const Texture* t);
    // Uploads the pictures of a scene that is loading, before its first frame. The layout
    // comes from the pictures' sizes and chains alone; then `walk` hands each picture over
    // with its pixels (decoding it, for a pending one) and it goes up at once, its CPU copy
    // dropped with `dropPixels`. Pictures of a size that several share (the key stages)
    // get an array of their own, a layer each, with their whole chains; pictures with a
    // chain and a size in whole cells share one array on aligned cells, their levels down
    // to 1/16, each with a border that repeats its edges at every level so that filtering
    // stays inside it; pictures without a chain share one more with a one-texel border;
    // what fits none of these (nearest filtering, or too large) gets an array alone.
    // Without `walk` the pictures' own pixels are used.
    using PictureWalk = std::function<void(const std::vector<TextureHandle>&,
                                           const std::function<void(Texture&, const std::vector<const uint8_t*>&)>&)>;
    void PrepareGuiImages(const std::vector<TextureHandle>& textures, const PictureWalk& walk, bool dropPixels);
    // The sampler object for a GUI batch.
    GLuint Sampler(const GuiImage& image, Wrap wrap) const;
    GLuint White() const { return white_; }

    // Frees the GPU copies of resources that no frame has drawn for a while, and those
    // of ReleaseOrphans.
    void Evict();
    // Frees the pictures made when their scene loaded whose textures are gone (the
    // resource store and every scene let them go), with the arrays they leave empty.
    void ReleaseOrphans();
    // Whether the texture of this uid has a GUI picture on the GPU, and how many do.
    bool HasPicture(uint64_t uid) const { return guiImages_.count(uid) > 0; }
    size_t PictureCount() const { return guiImages_.size(); }

private:
    FrameState& state_;
    bool gles_ = true;
    GLuint white_ = 0;
    std::unordered_map<uint64_t, Program> programs_;  // by shader uid
    std::unordered_map<uint64_t, GpuTexture> textures_;
    std::unordered_map<uint64_t, GpuMesh> meshes_;
    std::unordered_map<uint64_t, GpuTarget> targets_;
    std::unordered_map<uint64_t, GuiImage> guiImages_;  // by texture uid
    struct GpuArray {
        GLuint id = 0;
        int users = 0;  // GUI pictures in it
    };
    std::unordered_map<GLuint, GpuArray> arrays_;
    GLuint samplers_[8] = {};  // by linear, mipmapped, repeat
    GuiImage white_image_;
    void ReleaseImage(GuiImage& image);
    // Level 0 and the chain `given` into the image's place, each level with its border; the
    // levels of the array past `given` are made from the last one given.
    void UploadLevels(const GuiImage& image, const std::vector<const uint8_t*>& given);
    GLuint NewArray(int width, int height, int layers, int levels);
    std::vector<uint32_t> scratchIndices_;
};

}  // namespace engine::gl
