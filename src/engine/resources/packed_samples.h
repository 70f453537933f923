// A clip's 16-bit samples packed without loss, in blocks the mixer unpacks as it plays.
// Piano notes are mostly a slow decay whose neighbouring samples lie close together: a
// fixed linear predictor (of order 0 to 3, chosen per block and channel) leaves small
// residuals, which a Rice code stores in a few bits each. The clips of the instrument
// keep about a fifth of their size. Each block stands alone, so a voice can start or go
// on anywhere, and a block's first frame is stored as it is, in its header, so that the
// frame after a block's last is at hand for interpolation without unpacking the next.
//
// A block: the first frame (one little-endian int16 per channel), then per channel a
// byte of the predictor's order (0 to 3, or 4: the rest of the block as it is), a byte
// of the Rice parameter, the order's remaining warm-up samples as they are, and the
// residuals of the rest, most significant bit first, to the next byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

struct PackedSamples {
    static constexpr int kBlockFrames = 1024;

    int channels = 0;     // 1 or 2
    int64_t frames = 0;   // per channel
    std::vector<uint32_t> blocks;  // where each block begins in `bytes`, and one past the last
    std::vector<uint8_t> bytes;    // the blocks, then a few bytes of padding for the reader

    bool Empty() const { return frames == 0; }
    int64_t BlockCount() const { return (frames + kBlockFrames - 1) / kBlockFrames; }
    size_t Bytes() const { return bytes.size() + blocks.size() * sizeof(uint32_t); }
};

// `frames` interleaved frames of `channels` (1 or 2) packed; empty for another count of
// channels or no frames.
PackedSamples PackSamples(const int16_t* interleaved, int channels, int64_t frames);

// Block `block` unpacked into `out`, interleaved: its frames, then the frame after its
// last (the next block's first; the block's last again at the clip's end), so `out` holds
// (kBlockFrames + 1) * channels samples. Returns the block's frames, 0 past the end. Never
// allocates: the audio thread calls it.
int UnpackBlock(const PackedSamples& packed, int64_t block, int16_t* out);

// All of the samples again, interleaved.
std::vector<int16_t> UnpackSamples(const PackedSamples& packed);

}  // namespace engine
