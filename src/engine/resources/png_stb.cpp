// The PNG pixels through stb_image (the web build, which compiles it PNG-only): it sees
// only files whose header image_decoder.cpp has checked, so no other format and no size
// beyond the limits reaches it. The web build's files are the game's own bundle.
#include <stb_image.h>

#include <cstring>

#include "engine/resources/decoders.h"

namespace engine::decoders {

bool PngPixels(std::span<const uint8_t> file, uint32_t width, uint32_t height, uint8_t* rgba, std::string* why) {
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, 4);
    if (!px || (uint32_t)w != width || (uint32_t)h != height) {
        if (why) *why = std::string("is a broken PNG file (") + (px ? "its size changed" : stbi_failure_reason()) + ")";
        stbi_image_free(px);
        return false;
    }
    // stb_image gives the top row first; the texture keeps the bottom row first.
    const size_t row = (size_t)width * 4;
    for (uint32_t y = 0; y < height; ++y) std::memcpy(rgba + (height - 1 - y) * row, px + y * row, row);
    stbi_image_free(px);
    return true;
}

}  // namespace engine::decoders
