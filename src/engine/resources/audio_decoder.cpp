// Audio clips from WAV files (our own reader: 8-, 16- and 24-bit integer and 32-bit
// float PCM) and from Ogg Vorbis files (the target's Vorbis library, decoders.h), decoded
// once into interleaved 16-bit samples. Channel counts, rates and lengths are bounded before memory is taken,
// so a small file cannot make the decoder run for minutes or fill the memory.
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/resources/decoders.h"
#include "engine/resources/resources.h"

namespace engine {

namespace {

AudioClipHandle Refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return nullptr;
}

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// -1..1 to a 16-bit sample, rounded; a NaN is silence.
int16_t FloatSample(float f) {
    if (!(f == f)) return 0;
    f = f < -1 ? -1 : f > 1 ? 1 : f;
    return (int16_t)std::lrint(f * 32767.0f);
}

// The checks that every clip passes, whatever its file format.
bool Plausible(int channels, long rate, int64_t frames, std::string* why) {
    auto refuse = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (channels < 1 || channels > kMaxClipChannels)
        return refuse("has " + std::to_string(channels) + " channels (1 to " + std::to_string(kMaxClipChannels) +
                      " are played)");
    if (rate < 1 || rate > kMaxClipRate) return refuse("has a sample rate of " + std::to_string(rate) + " Hz");
    if (frames > kMaxClipSamples / channels)
        return refuse("is longer than " + std::to_string(kMaxClipSamples >> 20) + " Msamples");
    return true;
}

AudioClipHandle DecodeWav(std::span<const uint8_t> b, std::string* why) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return Refuse(why, "is not a WAV file");
    int format = 0, channels = 0, bits = 0;
    long rate = 0;
    bool haveFormat = false;
    std::span<const uint8_t> data;
    bool haveData = false;
    for (size_t p = 12; p + 8 <= b.size();) {
        const uint32_t size = U32(&b[p + 4]);
        const size_t body = p + 8;
        if (size > b.size() - body) return Refuse(why, "is a truncated WAV file");
        if (!std::memcmp(&b[p], "fmt ", 4) && size >= 16 && !haveFormat) {
            haveFormat = true;
            format = U16(&b[body]);
            channels = U16(&b[body + 2]);
            rate = (long)U32(&b[body + 4]);
            bits = U16(&b[body + 14]);
            if (format == 0xFFFE && size >= 26) format = U16(&b[body + 24]);  // the extensible header's sub-format
        } else if (!std::memcmp(&b[p], "data", 4) && !haveData) {
            haveData = true;
            data = b.subspan(body, size);
        }
        p = body + size + (size & 1);
    }
    if (!haveFormat) return Refuse(why, "is a WAV file without a format chunk");
    if (!haveData) return Refuse(why, "is a WAV file without a data chunk");
    if (!((format == 1 && (bits == 8 || bits == 16 || bits == 24)) || (format == 3 && bits == 32)))
        return Refuse(why, "is a WAV file of format " + std::to_string(format) + " with " + std::to_string(bits) +
                               "-bit samples (8-, 16- or 24-bit integer or 32-bit float are read)");
    if (!Plausible(channels, rate, 0, why)) return nullptr;
    const int bytesPer = bits / 8;
    const int64_t frames = (int64_t)(data.size() / ((size_t)bytesPer * channels));
    if (!Plausible(channels, rate, frames, why)) return nullptr;
    if (frames == 0) return Refuse(why, "is a WAV file with no samples");

    auto clip = std::make_shared<AudioClip>();
    clip->channels = channels;
    clip->sampleRate = (int)rate;
    clip->frames = frames;
    clip->samples.resize((size_t)frames * channels);
    const uint8_t* s = data.data();
    if (bits == 16 && std::endian::native == std::endian::little) {
        // As the clips are stored: little-endian 16-bit, copied whole.
        std::memcpy(clip->samples.data(), s, clip->samples.size() * 2);
        return clip;
    }
    for (int16_t& v : clip->samples) {
        if (bits == 16) {
            v = (int16_t)U16(s);
        } else if (bits == 24) {
            v = (int16_t)(s[1] | s[2] << 8);  // the top 16 of 24 bits
        } else if (bits == 8) {
            v = (int16_t)((s[0] - 128) * 256);  // unsigned, 128 is silence
        } else {
            float f;
            std::memcpy(&f, s, 4);
            v = FloatSample(f);
        }
        s += bytesPer;
    }
    return clip;
}

// The clip from an Ogg Vorbis file, whatever library decodes it (decoders.h): the same
// limits as a WAV file's, checked before the first sample and after every block.
AudioClipHandle DecodeOgg(std::span<const uint8_t> b, std::string* why) {
    auto clip = std::make_shared<AudioClip>();
    auto start = [&](int channels, long rate) {
        if (!Plausible(channels, rate, 0, why)) return false;
        clip->channels = channels;
        clip->sampleRate = (int)rate;
        return true;
    };
    auto block = [&](const float* const* pcm, long frames, int channels, long rate) {
        if (channels != clip->channels || rate != clip->sampleRate) {
            if (why) *why = "is an Ogg Vorbis file whose channels or rate change";
            return false;
        }
        if (!Plausible(channels, rate, clip->frames + frames, why)) return false;
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) clip->samples.push_back(FloatSample(pcm[c][i]));
        clip->frames += frames;
        return true;
    };
    if (!decoders::DecodeVorbis(b, start, block, why)) return nullptr;
    if (clip->frames == 0) return Refuse(why, "is an Ogg Vorbis file with no samples");
    // Grown block by block, its room can be up to twice the samples: kept for the whole
    // run, it is cut to size.
    clip->samples.shrink_to_fit();
    return clip;
}

}  // namespace

AudioClipHandle DecodeAudio(std::span<const uint8_t> bytes, std::string* why) {
    if (bytes.size() >= 4 && !std::memcmp(bytes.data(), "RIFF", 4)) return DecodeWav(bytes, why);
    if (bytes.size() >= 4 && !std::memcmp(bytes.data(), "OggS", 4)) return DecodeOgg(bytes, why);
    return Refuse(why, "is neither a WAV nor an Ogg Vorbis file");
}

}  // namespace engine
