// Fuzzes the Ogg Vorbis path: any bytes after "OggS" give either a clip whose samples
// fit its declared shape and the store's limits, or nothing and a reason, in bounded
// time and memory. libogg drops a page whose checksum is wrong, which would stop nearly
// every mutation at the first page, so most inputs get their page checksums put right.
#include <cstring>
#include <vector>

#include "engine/resources/resources.h"
#include "fuzz/fuzz_check.h"

namespace {
// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, not reflected, from 0.
uint32_t OggCrc(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= (uint32_t)p[i] << 24;
        for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

void FixPageChecksums(std::vector<uint8_t>& b) {
    for (size_t p = 0; p + 27 <= b.size() && std::memcmp(&b[p], "OggS", 4) == 0;) {
        const size_t segments = b[p + 26];
        if (p + 27 + segments > b.size()) return;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += b[p + 27 + i];
        const size_t page = 27 + segments + body;
        if (page > b.size() - p) return;
        std::memset(&b[p + 22], 0, 4);
        const uint32_t crc = OggCrc(&b[p], page);
        for (int i = 0; i < 4; ++i) b[p + 22 + i] = (uint8_t)(crc >> (8 * i));
        p += page;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || std::memcmp(data, "OggS", 4) != 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    // Odd last bytes keep the checksums as they are, so that those checks get fuzzed too.
    if ((data[size - 1] & 1) == 0) FixPageChecksums(bytes);
    std::string why;
    CheckClipAnswer(engine::DecodeAudio(bytes, &why).get(), why);
    return 0;
}
