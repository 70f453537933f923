// Fuzzes the texture decoder: any bytes give either a picture within the size limits
// whose pixels fill it exactly, or nothing and a reason; only PNG files decode.
// libpng refuses a chunk whose checksum is wrong, which would stop nearly every mutation
// at the first chunk, so most inputs get their chunk checksums put right first.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "engine/resources/resources.h"
#include "fuzz/fuzz_check.h"

namespace {
void FixChunkChecksums(std::vector<uint8_t>& b) {
    for (size_t p = 8; p + 12 <= b.size();) {
        const size_t length = (size_t)b[p] << 24 | (size_t)b[p + 1] << 16 | (size_t)b[p + 2] << 8 | b[p + 3];
        if (length > b.size() - p - 12) return;
        const uLong crc = crc32(0L, &b[p + 4], (uInt)(length + 4));
        for (int i = 0; i < 4; ++i) b[p + 8 + length + i] = (uint8_t)(crc >> (24 - 8 * i));
        p += 12 + length;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    // Odd last bytes keep the checksums as they are, so that those checks get fuzzed too.
    if (size > 8 && (data[size - 1] & 1) == 0) FixChunkChecksums(bytes);
    std::string why;
    engine::TextureHandle t = engine::DecodeImage(bytes, &why);
    if (!t) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    FUZZ_CHECK(size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0);
    FUZZ_CHECK(t->width >= 1 && t->width <= engine::kMaxImageSide);
    FUZZ_CHECK(t->height >= 1 && t->height <= engine::kMaxImageSide);
    FUZZ_CHECK((int64_t)t->width * t->height <= engine::kMaxImagePixels);
    FUZZ_CHECK(t->rgba.size() == (size_t)t->width * t->height * 4);
    return 0;
}
