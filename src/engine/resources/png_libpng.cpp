// The PNG pixels through libpng's simplified reader (the native build): every colour
// type, bit depth and interlacing comes out as 8-bit RGBA. libpng checks every chunk's
// checksum and the compressed data; its messages go into `why`, never to the terminal.
#include <png.h>

#include <cstring>

#include "engine/resources/decoders.h"

namespace engine::decoders {

bool PngPixels(std::span<const uint8_t> file, uint32_t width, uint32_t height, uint8_t* rgba, std::string* why) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // png_image_free may be called at any point and more than once: it releases what
    // libpng holds whichever way we leave.
    struct Release {
        png_image* image;
        ~Release() { png_image_free(image); }
    } release{&image};
    auto broken = [&] {
        if (why) *why = std::string("is a broken PNG file (") + image.message + ")";
        return false;
    };
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return broken();
    if (image.width != width || image.height != height) {
        if (why) *why = "is a broken PNG file (its size changed)";
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    // 16-bit samples are taken as the same encoding as 8-bit ones (the top byte, rounded),
    // not as linear light to be re-encoded: what a painting program shows is what we draw.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // A negative row stride writes the bottom row first, as texture coordinates count.
    if (!png_image_finish_read(&image, nullptr, rgba, -(png_int_32)(width * 4), nullptr)) return broken();
    return true;
}

}  // namespace engine::decoders
