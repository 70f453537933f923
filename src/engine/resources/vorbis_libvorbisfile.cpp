// Ogg Vorbis through libvorbisfile (the native build). It reads the file's bytes in
// memory front to back and is given no way to seek: decoding once needs none, and the
// open then does not search the whole file for chained streams (whose error paths leak
// inside the library). libogg checks every page's checksum.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "engine/resources/decoders.h"

namespace engine::decoders {

namespace {
struct MemoryStream {
    std::span<const uint8_t> bytes;
    size_t at = 0;

    static size_t Read(void* out, size_t size, size_t count, void* self) {
        auto* m = static_cast<MemoryStream*>(self);
        if (size == 0) return 0;
        const size_t items = std::min(count, (m->bytes.size() - m->at) / size);
        std::memcpy(out, m->bytes.data() + m->at, items * size);
        m->at += items * size;
        return items;
    }
};
}  // namespace

bool DecodeVorbis(std::span<const uint8_t> file, const std::function<bool(int channels, long rate)>& start,
                  const VorbisBlock& block, std::string* why) {
    MemoryStream stream{file};
    const ov_callbacks callbacks = {MemoryStream::Read, nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    // On failure libvorbisfile has already cleaned up; after success ov_clear must run.
    if (ov_open_callbacks(&stream, &vf, nullptr, 0, callbacks) != 0) {
        if (why) *why = "is not an Ogg Vorbis file";
        return false;
    }
    struct Clear {
        OggVorbis_File* vf;
        ~Clear() { ov_clear(vf); }
    } clear{&vf};
    const vorbis_info* info = ov_info(&vf, -1);
    if (!info) {
        if (why) *why = "is a broken Ogg Vorbis file";
        return false;
    }
    if (!start(info->channels, info->rate)) return false;
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        const long n = ov_read_float(&vf, &pcm, 4096, &link);
        if (n == 0) return true;
        if (n < 0) {
            if (why) *why = "is a broken Ogg Vorbis file (its data is damaged)";
            return false;
        }
        info = ov_info(&vf, link);  // a chained stream may change both
        if (!info || !block(pcm, n, info->channels, info->rate)) return false;
    }
}

}  // namespace engine::decoders
