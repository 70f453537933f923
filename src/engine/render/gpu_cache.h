// The renderer's GPU resource cache: the GL copies of textures, meshes, shader programs
// and render targets, keyed by each resource's uid, made on first use, made again when a
// resource's version (or a target's size) changes, and freed when no frame has used them
// for a while or when the renderer goes; and the GUI pictures (gui_pictures.h). Included
// only by the renderer's files.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/gl_state.h"
#include "engine/render/gui_pictures.h"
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

class GpuCache {
public:
    explicit GpuCache(FrameState& state) : state_(state), pictures_(state) {}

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

    // The GUI picture of `t` (GuiPictures::For).
    const GuiImage* GuiImageFor(const Texture* t) { return pictures_.For(t); }
    // The picture of `t`, never evicted (GuiPictures::Keep).
    void KeepGuiImage(const Texture* t) { pictures_.Keep(t); }
    // Uploads the pictures of a scene that is loading (GuiPictures::Prepare).
    using PictureWalk = GuiPictures::Walk;
    void PrepareGuiImages(const std::vector<TextureHandle>& textures, const PictureWalk& walk, bool dropPixels) {
        pictures_.Prepare(textures, walk, dropPixels);
    }
    // GUI pictures whose pixels are still to come.
    size_t GuiImagesWaiting() const { return pictures_.Waiting(); }
    // The sampler object for a GUI batch.
    GLuint Sampler(const GuiImage& image, Wrap wrap) const { return pictures_.Sampler(image, wrap); }
    GLuint White() const { return white_; }

    // Frees the GPU copies of resources that no frame has drawn for a while, and those
    // of ReleaseOrphans.
    void Evict();
    // Frees the pictures made when their scene loaded whose textures are gone (the
    // resource store and every scene let them go), with the arrays they leave empty.
    void ReleaseOrphans() { pictures_.ReleaseOrphans(); }
    // Whether the texture of this uid has a GUI picture on the GPU, and how many do.
    bool HasPicture(uint64_t uid) const { return pictures_.Has(uid); }
    size_t PictureCount() const { return pictures_.Count(); }

private:
    FrameState& state_;
    bool gles_ = true;
    GLuint white_ = 0;
    std::unordered_map<uint64_t, Program> programs_;  // by shader uid
    std::unordered_map<uint64_t, GpuTexture> textures_;
    std::unordered_map<uint64_t, GpuMesh> meshes_;
    std::unordered_map<uint64_t, GpuTarget> targets_;
    GuiPictures pictures_;
    std::vector<uint32_t> scratchIndices_;
};

}  // namespace engine::gl
