// Small media files made in memory from known content, for the decoder tests and the
// fuzzers' seed files: WAV files of any sample format, PNG files with any header
// (including ones no PNG writer would produce) and Ogg Vorbis files encoded with
// libvorbis from a known signal.
#pragma once

#include <vorbis/vorbisenc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

inline void PutLE(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
inline void PutBE32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back((uint8_t)(v >> (8 * i)));
}
inline void PutText(std::vector<uint8_t>& b, const char* s) {
    for (; *s; ++s) b.push_back((uint8_t)*s);
}

// A RIFF WAVE file: `format` 1 (integer PCM) or 3 (float), `sampleBytes` the interleaved
// samples as they are stored.
inline std::vector<uint8_t> WavFile(int format, int bits, int channels, int rate,
                                    const std::vector<uint8_t>& sampleBytes) {
    std::vector<uint8_t> b;
    PutText(b, "RIFF");
    PutLE(b, (uint32_t)(4 + 24 + 8 + sampleBytes.size() + (sampleBytes.size() & 1)), 4);
    PutText(b, "WAVEfmt ");
    PutLE(b, 16, 4);
    PutLE(b, (uint32_t)format, 2);
    PutLE(b, (uint32_t)channels, 2);
    PutLE(b, (uint32_t)rate, 4);
    PutLE(b, (uint32_t)(rate * channels * bits / 8), 4);
    PutLE(b, (uint32_t)(channels * bits / 8), 2);
    PutLE(b, (uint32_t)bits, 2);
    PutText(b, "data");
    PutLE(b, (uint32_t)sampleBytes.size(), 4);
    b.insert(b.end(), sampleBytes.begin(), sampleBytes.end());
    if (sampleBytes.size() & 1) b.push_back(0);  // chunks are padded to even sizes
    return b;
}

// A PNG file from its header fields and its raw scanlines (each row led by its filter
// byte), compressed with zlib; `extra` chunks (already framed) go before the image data.
// The header's fields in the file's order: PngHeader{width, height, depth, colour type}.
struct PngHeader {
    uint32_t width = 1, height = 1;
    int bitDepth = 8, colourType = 6, interlace = 0;
};

inline void PutPngChunk(std::vector<uint8_t>& b, const char* type, const std::vector<uint8_t>& body) {
    PutBE32(b, (uint32_t)body.size());
    size_t start = b.size();
    PutText(b, type);
    b.insert(b.end(), body.begin(), body.end());
    uLong crc = crc32(0L, b.data() + start, (uInt)(b.size() - start));
    PutBE32(b, (uint32_t)crc);
}

inline std::vector<uint8_t> PngFile(const PngHeader& h, const std::vector<uint8_t>& rawRows,
                                    const std::vector<uint8_t>& extra = {}) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, h.width);
    PutBE32(ihdr, h.height);
    ihdr.push_back((uint8_t)h.bitDepth);
    ihdr.push_back((uint8_t)h.colourType);
    ihdr.push_back(0);  // deflate
    ihdr.push_back(0);  // adaptive filtering
    ihdr.push_back((uint8_t)h.interlace);
    PutPngChunk(b, "IHDR", ihdr);
    b.insert(b.end(), extra.begin(), extra.end());
    uLongf size = compressBound((uLong)rawRows.size());
    std::vector<uint8_t> z(size);
    compress2(z.data(), &size, rawRows.data(), (uLong)rawRows.size(), 9);
    z.resize(size);
    PutPngChunk(b, "IDAT", z);
    PutPngChunk(b, "IEND", {});
    return b;
}

// An 8-bit RGBA PNG, rows top first, no filtering.
inline std::vector<uint8_t> RgbaPng(int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> raw;
    raw.reserve((size_t)height * (1 + (size_t)width * 4));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + (size_t)y * width * 4, rgba.begin() + (size_t)(y + 1) * width * 4);
    }
    return PngFile(PngHeader{(uint32_t)width, (uint32_t)height}, raw);
}

// Ogg Vorbis from interleaved samples in -1..1, encoded at VBR `quality` (-0.1..1).
// The encoder is deterministic, so the same signal always gives the same file.
inline std::vector<uint8_t> OggVorbisFile(const std::vector<float>& interleaved, int channels, int rate,
                                          float quality = 0.8f) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    ogg_page page;
    auto write = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };

    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    while (ogg_stream_flush(&os, &page)) write(page);  // the audio starts on a page of its own

    // Every block the encoder has ready becomes packets, and full pages go out.
    auto drain = [&]() {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) write(page);
            }
        }
    };
    const long frames = (long)(interleaved.size() / (size_t)channels);
    for (long at = 0; at < frames;) {
        const long n = std::min(1024L, frames - at);
        float** buffer = vorbis_analysis_buffer(&vd, (int)n);
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[(size_t)(at + i) * channels + c];
        vorbis_analysis_wrote(&vd, (int)n);
        at += n;
        drain();
    }
    vorbis_analysis_wrote(&vd, 0);  // the end of the stream
    drain();
    while (ogg_stream_flush(&os, &page)) write(page);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace testing_support
