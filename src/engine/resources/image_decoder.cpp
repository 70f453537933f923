// Textures from PNG files, through libpng's simplified reader: every PNG colour type,
// bit depth and interlacing comes out as 8-bit RGBA, bottom row first. Nothing but a PNG
// signature reaches the decoder, and the size is checked from the header before any
// pixel memory is allocated, so a small file cannot claim a huge picture.
#include <png.h>

#include <cstring>

#include "engine/resources/resources.h"

namespace engine {

namespace {
TextureHandle Refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return nullptr;
}
}  // namespace

TextureHandle DecodeImage(std::span<const uint8_t> bytes, std::string* why) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        return Refuse(why, "is not a PNG file");

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // png_image_free may be called at any point and more than once: it releases what
    // libpng holds whichever way we leave.
    struct Release {
        png_image* image;
        ~Release() { png_image_free(image); }
    } release{&image};

    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return Refuse(why, std::string("is a broken PNG file (") + image.message + ")");
    const uint32_t w = image.width, h = image.height;
    if (w == 0 || h == 0) return Refuse(why, "is an empty picture");
    if (w > (uint32_t)kMaxImageSide || h > (uint32_t)kMaxImageSide || (int64_t)w * h > kMaxImagePixels)
        return Refuse(why, "is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than " +
                               std::to_string(kMaxImageSide) + " on a side or " +
                               std::to_string(kMaxImagePixels >> 20) + " Mpixels");

    image.format = PNG_FORMAT_RGBA;
    // 16-bit samples are taken as the same encoding as 8-bit ones (the top byte, rounded),
    // not as linear light to be re-encoded: what a painting program shows is what we draw.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    auto t = std::make_shared<Texture>();
    t->width = (int)w;
    t->height = (int)h;
    t->rgba.resize((size_t)w * h * 4);
    // A negative row stride writes the bottom row first, as texture coordinates count.
    if (!png_image_finish_read(&image, nullptr, t->rgba.data(), -(png_int_32)(w * 4), nullptr))
        return Refuse(why, std::string("is a broken PNG file (") + image.message + ")");
    return t;
}

}  // namespace engine
