// Textures from PNG files. The header is read here, before any decoder sees the file:
// only a PNG signature followed by a valid header chunk gets further, and the picture's
// size is checked against the limits before any pixel memory is taken, so a small file
// cannot claim a huge picture and no other format is ever decoded. The pixels then come
// from the target's PNG library (decoders.h).
#include <cstring>

#include "engine/resources/decoders.h"
#include "engine/resources/resources.h"

namespace engine {

namespace {

bool Refused(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

uint32_t BE32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Whether a PNG colour type comes in this bit depth.
bool DepthAllowed(int colourType, int depth) {
    switch (colourType) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;  // grey
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;                 // palette
        case 2: case 4: case 6: return depth == 8 || depth == 16;  // colour, grey + alpha, colour + alpha
        default: return false;
    }
}

}  // namespace

bool ReadImageSize(std::span<const uint8_t> bytes, int& width, int& height, std::string* why) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        return Refused(why, "is not a PNG file");
    // The header chunk comes first: length 13, "IHDR", then its fields and its checksum.
    const uint8_t* h = bytes.data() + 8;
    if (bytes.size() < kPngHeaderBytes || BE32(h) != 13 || std::memcmp(h + 4, "IHDR", 4) != 0)
        return Refused(why, "is a broken PNG file (it does not start with its header)");
    const uint32_t w = BE32(h + 8), tall = BE32(h + 12);
    const int depth = h[16], colourType = h[17];
    if (w == 0 || tall == 0)
        return Refused(why, "is a PNG file of " + std::to_string(w) + " x " + std::to_string(tall) + " pixels");
    if (w > (uint32_t)kMaxImageSide || tall > (uint32_t)kMaxImageSide || (int64_t)w * tall > kMaxImagePixels)
        return Refused(why, "is " + std::to_string(w) + " x " + std::to_string(tall) + " pixels, more than " +
                               std::to_string(kMaxImageSide) + " on a side or " +
                               std::to_string(kMaxImagePixels >> 20) + " Mpixels");
    if (!DepthAllowed(colourType, depth) || h[18] != 0 || h[19] != 0 || h[20] > 1)
        return Refused(why, "is a broken PNG file (colour type " + std::to_string(colourType) + ", " +
                               std::to_string(depth) + "-bit, methods " + std::to_string(h[18]) + " " +
                               std::to_string(h[19]) + " " + std::to_string(h[20]) + ")");

    width = (int)w;
    height = (int)tall;
    return true;
}

bool ImageIsOpaque(std::span<const uint8_t> bytes) {
    int w = 0, h = 0;
    if (!ReadImageSize(bytes, w, h)) return false;
    const int colourType = bytes[8 + 8 + 9];
    if (colourType != 0 && colourType != 2 && colourType != 3) return false;  // alpha channel
    // A transparent colour (tRNS) must come before the first pixel data (IDAT).
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const uint32_t length = BE32(bytes.data() + at);
        const uint8_t* type = bytes.data() + at + 4;
        if (std::memcmp(type, "tRNS", 4) == 0) return false;
        if (std::memcmp(type, "IDAT", 4) == 0) return true;
        if (length > bytes.size() - at - 8 || bytes.size() - at - 8 - length < 4) return false;
        at += 12 + (size_t)length;
    }
    return false;  // no pixel data: a broken file
}

TextureHandle DecodeImage(std::span<const uint8_t> bytes, std::string* why) {
    int w = 0, height = 0;
    if (!ReadImageSize(bytes, w, height, why)) return nullptr;
    auto t = std::make_shared<Texture>();
    t->width = w;
    t->height = height;
    t->rgba.resize((size_t)w * height * 4);
    if (!decoders::PngPixels(bytes, (uint32_t)w, (uint32_t)height, t->rgba.data(), why)) return nullptr;
    t->opaque = ImageIsOpaque(bytes);
    return t;
}

}  // namespace engine
