// Ogg Vorbis through stb_vorbis's pull decoder (the web build, which compiles it). The
// web build's files are the game's own bundle; the clip's length is bounded by the same
// limits as natively, block by block.
// Debian's stb_vorbis.h holds the implementation too; the web build compiles it once elsewhere.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "engine/resources/decoders.h"

namespace engine::decoders {

bool DecodeVorbis(std::span<const uint8_t> file, const std::function<bool(int channels, long rate)>& start,
                  const VorbisBlock& block, std::string* why) {
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(file.data(), (int)file.size(), &error, nullptr);
    if (!v) {
        if (why) *why = "is not an Ogg Vorbis file";
        return false;
    }
    struct Close {
        stb_vorbis* v;
        ~Close() { stb_vorbis_close(v); }
    } close{v};
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    if (!start(info.channels, (long)info.sample_rate)) return false;
    for (;;) {
        int channels = 0;
        float** pcm = nullptr;
        const int n = stb_vorbis_get_frame_float(v, &channels, &pcm);
        if (n <= 0) return true;
        if (!block(pcm, n, channels, (long)info.sample_rate)) return false;
    }
}

}  // namespace engine::decoders
