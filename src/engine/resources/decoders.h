// The parts of the decoders that a library does, so that each target links the one it
// has: libpng and libvorbisfile natively, stb_image (PNG only) and stb_vorbis in the web
// build, whose compiler cannot link Debian's libraries. The build's source lists pick the
// files (cmake/sources.cmake). Everything around them (the PNG
// header check, the limits, the Ogg clip's assembly and the WAV reader) is the same
// code on both, in image_decoder.cpp and audio_decoder.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace engine::decoders {

// The pixels of a PNG file whose header has been checked (`width` x `height` within the
// limits), as 8-bit RGBA into `rgba` (width * height * 4 bytes), bottom row first.
bool PngPixels(std::span<const uint8_t> file, uint32_t width, uint32_t height, uint8_t* rgba, std::string* why);

// One block of decoded Vorbis audio: `frames` samples of each of `channels` channels,
// one array per channel, at `rate`. Returns false to stop the decoding.
using VorbisBlock = std::function<bool(const float* const* pcm, long frames, int channels, long rate)>;

// Decodes an Ogg Vorbis file front to back, block by block, after `start(channels, rate)`
// has accepted what its headers say. False when the file is broken (with `why`) or when
// `start` or `block` said stop (they fill `why` themselves).
bool DecodeVorbis(std::span<const uint8_t> file, const std::function<bool(int channels, long rate)>& start,
                  const VorbisBlock& block, std::string* why);

}  // namespace engine::decoders
