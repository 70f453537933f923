// Fuzzes the WAV reader: any bytes after "RIFF" give either a clip whose samples fit
// its declared shape and the store's limits, or nothing and a reason.
#include <cstring>

#include "engine/resources/resources.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Ogg bytes belong to the Ogg fuzzer.
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return 0;
    std::string why;
    engine::AudioClipHandle clip = engine::DecodeAudio({data, size}, &why);
    CheckClipAnswer(clip.get(), why);
    // Never more samples than the file has bytes for (8-bit is the densest).
    if (clip) FUZZ_CHECK(clip->samples.size() <= size);
    return 0;
}
