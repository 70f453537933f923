// Writes the fuzzers' seed files: small valid inputs of every kind that each fuzzer
// reads, made from known content (WAV files of each sample format, PNG files of each
// colour type, short Ogg Vorbis files, small TrueType fonts, scripts, command lines)
// plus the shader assets given on the command line. Usage: make_seeds OUTDIR [SHADER.glsl...]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "support/media_files.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

fs::path out;

void Put(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(out / folder);
    std::ofstream f(out / folder / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}
void Put(const std::string& folder, const std::string& name, const std::string& text) {
    Put(folder, name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<float> Tone(int frames, int channels, float hz, int rate) {
    std::vector<float> s;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(0.4f * std::sin(2 * std::numbers::pi_v<float> * hz * (float)(c + 1) * (float)i / (float)rate));
    return s;
}

void Wavs() {
    std::vector<uint8_t> b8, b16, b24, f32;
    for (int i = 0; i < 64; ++i) {
        const int v = (int)(20000 * std::sin(i * 0.3));
        b8.push_back((uint8_t)(128 + v / 256));
        PutLE(b16, (uint16_t)v, 2);
        PutLE(b24, (uint32_t)(v * 256), 3);
        float f = (float)v / 32768.0f;
        uint32_t u;
        std::memcpy(&u, &f, 4);
        PutLE(f32, u, 4);
    }
    Put("wav", "8-bit-mono.wav", WavFile(1, 8, 1, 8000, b8));
    Put("wav", "16-bit-stereo.wav", WavFile(1, 16, 2, 48000, b16));
    Put("wav", "24-bit-mono.wav", WavFile(1, 24, 1, 44100, b24));
    Put("wav", "float-stereo.wav", WavFile(3, 32, 2, 22050, f32));
    // An extensible header (its sub-format is PCM) and a chunk of another kind before it.
    std::vector<uint8_t> ext;
    PutText(ext, "RIFF");
    PutLE(ext, 4 + 14 + 48 + 8 + (uint32_t)b16.size(), 4);
    PutText(ext, "WAVELIST");
    PutLE(ext, 6, 4);
    PutText(ext, "INFOab");
    PutText(ext, "fmt ");
    PutLE(ext, 40, 4);
    for (uint32_t v : {0xFFFEu, 1u}) PutLE(ext, v, 2);
    PutLE(ext, 16000, 4);
    PutLE(ext, 32000, 4);
    for (uint32_t v : {2u, 16u, 22u, 16u}) PutLE(ext, v, 2);
    PutLE(ext, 4, 4);    // channel mask
    PutLE(ext, 1, 2);    // the sub-format's first two bytes: PCM
    for (int i = 0; i < 14; ++i) ext.push_back(0);
    PutText(ext, "data");
    PutLE(ext, (uint32_t)b16.size(), 4);
    ext.insert(ext.end(), b16.begin(), b16.end());
    Put("wav", "extensible.wav", ext);
}

void Oggs() {
    Put("ogg", "mono.ogg", OggVorbisFile(Tone(800, 1, 440, 8000), 1, 8000, 0.0f));
    Put("ogg", "stereo.ogg", OggVorbisFile(Tone(1600, 2, 330, 16000), 2, 16000, 0.2f));
}

void Pngs() {
    auto header = [](uint32_t w, uint32_t h, int depth, int type, int interlace = 0) {
        PngHeader p;
        p.width = w;
        p.height = h;
        p.bitDepth = depth;
        p.colourType = type;
        p.interlace = interlace;
        return p;
    };
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 4 * 4 * 4; ++i) rgba.push_back((uint8_t)(i * 17));
    Put("image", "rgba.png", RgbaPng(4, 4, rgba));
    Put("image", "rgb.png", PngFile(header(2, 1, 8, 2), {1, 10, 20, 30, 40, 50, 60}));
    Put("image", "grey-16.png", PngFile(header(2, 2, 16, 0), {0, 0, 0, 255, 255, 2, 128, 128, 18, 52}));
    Put("image", "grey-alpha.png", PngFile(header(1, 1, 8, 4), {0, 90, 30}));
    Put("image", "grey-2-bit.png", PngFile(header(4, 1, 2, 0), {0, 0x1B}));
    std::vector<uint8_t> palette;
    PutPngChunk(palette, "PLTE", {255, 0, 0, 0, 0, 255});
    PutPngChunk(palette, "tRNS", {128});
    Put("image", "palette.png", PngFile(header(2, 1, 8, 3), {0, 1, 0}, palette));
    Put("image", "interlaced.png",
        PngFile(header(2, 2, 8, 6, 1), {0, 1, 1, 1, 255, 0, 2, 2, 2, 255, 0, 3, 3, 3, 255, 4, 4, 4, 255}));
    std::vector<uint8_t> gamma;
    PutPngChunk(gamma, "gAMA", {0, 1, 0x86, 0xA0});
    Put("image", "gamma.png", PngFile(header(1, 1, 16, 6), {4, 1, 2, 3, 4, 5, 6, 7, 8}, gamma));
}

void Texts() {
    Put("script", "taps.txt", "# taps\n20 down 160 150\n23 move 162 150   # drag\n26 up 162 150\n");
    Put("script", "mixed.txt", "\n  7 up 1.5 2\t# late\r\n3 down 10 20\n3 move -4 5e1\n");
    // Command lines: the arguments separated by NUL bytes ("s" keeps them in the string).
    using namespace std::string_literals;
    Put("options", "run.args", "--headless\0--size\0" "320x200\0--frames=12\0--scene\0Game Scene"s);
    Put("options", "outputs.args", "--screenshot\0" "3:x.png\0--screenshot=4:y:z.png\0--audio-out\0o.wav\0--trace\0t.jsonl"s);
    Put("options", "other.args", "--assets\0a\0--script\0s.txt\0--demo\0d\0--help"s);
    Put("shader", "one-line.glsl", "// @vertex // @fragment\nvoid main() {}\n");
    Put("shader", "crlf.glsl", "  // @vertex\r\nV\r\n// @blend off\r\n\t// @fragment x\r\nF");
}

// A small TrueType font written table by table: a missing glyph, a square, a triangle
// with a point off the curve, a composite of the two and an empty space, mapped from
// ' ' and 'A' to 'C' by a format 4 (segments) or format 12 (groups) character map.
void BE16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}

std::vector<uint8_t> TrueTypeFont(bool longLoca, int cmapFormat) {
    auto simple = [](std::vector<std::pair<int, int>> points, std::vector<uint8_t> flags) {
        std::vector<uint8_t> g;
        int xMin = 10000, yMin = 10000, xMax = -10000, yMax = -10000;
        for (auto [x, y] : points) {
            xMin = std::min(xMin, x), yMin = std::min(yMin, y), xMax = std::max(xMax, x), yMax = std::max(yMax, y);
        }
        for (int v : {1, xMin, yMin, xMax, yMax, (int)points.size() - 1, 0}) BE16(g, (uint32_t)v);  // one contour
        g.insert(g.end(), flags.begin(), flags.end());
        for (int axis = 0; axis < 2; ++axis) {
            int last = 0;
            for (auto p : points) {
                const int v = axis ? p.second : p.first;
                BE16(g, (uint32_t)(v - last));
                last = v;
            }
        }
        return g;
    };
    std::vector<std::vector<uint8_t>> glyphs = {
        {},
        simple({{100, 0}, {100, 700}, {600, 700}, {600, 0}}, {1, 1, 1, 1}),
        simple({{50, 0}, {300, 700}, {550, 0}}, {1, 0, 1}),
        {},
        {},
    };
    // The composite: the square, then the triangle 700 units to the right.
    std::vector<uint8_t>& composite = glyphs[3];
    for (int v : {-1, 0, 0, 1300, 700}) BE16(composite, (uint32_t)v);
    for (int v : {1 | 2 | 32, 1, 0, 0, 1 | 2, 2, 700, 0}) BE16(composite, (uint32_t)v);
    const uint32_t count = (uint32_t)glyphs.size();

    std::vector<uint8_t> glyf, loca;
    for (auto& g : glyphs) {
        if (g.size() & 1) g.push_back(0);
        longLoca ? PutBE32(loca, (uint32_t)glyf.size()) : BE16(loca, (uint32_t)glyf.size() / 2);
        glyf.insert(glyf.end(), g.begin(), g.end());
    }
    longLoca ? PutBE32(loca, (uint32_t)glyf.size()) : BE16(loca, (uint32_t)glyf.size() / 2);

    std::vector<uint8_t> head;
    for (uint32_t v : {0x00010000u, 0x00010000u, 0u, 0x5F0F3CF5u}) PutBE32(head, v);
    BE16(head, 0);     // flags
    BE16(head, 1000);  // units per em
    for (int i = 0; i < 16; ++i) head.push_back(0);  // created, modified
    for (int v : {0, -200, 2000, 800, 0, 8, 2, longLoca ? 1 : 0, 0}) BE16(head, (uint32_t)v);

    std::vector<uint8_t> hhea;
    PutBE32(hhea, 0x00010000);
    for (int v : {800, -200, 0, 1300, 0, 0, 1300, 1, 0, 0, 0, 0, 0, 0, 0, (int)count}) BE16(hhea, (uint32_t)v);

    std::vector<uint8_t> maxp;
    PutBE32(maxp, 0x00005000);
    BE16(maxp, count);

    std::vector<uint8_t> hmtx;
    for (uint32_t i = 0; i < count; ++i) {
        BE16(hmtx, i == 4 ? 300 : 700);
        BE16(hmtx, 50);
    }

    std::vector<uint8_t> map;
    if (cmapFormat == 4) {
        const std::vector<uint32_t> ends = {32, 67, 0xFFFF}, starts = {32, 65, 0xFFFF};
        const std::vector<int> deltas = {4 - 32, 1 - 65, 1};
        for (int v : {4, 16 + 8 * 3, 0, 6, 4, 1, 2}) BE16(map, (uint32_t)v);
        for (uint32_t v : ends) BE16(map, v);
        BE16(map, 0);
        for (uint32_t v : starts) BE16(map, v);
        for (int v : deltas) BE16(map, (uint32_t)v);
        for (int i = 0; i < 3; ++i) BE16(map, 0);
    } else {
        BE16(map, 12);
        BE16(map, 0);
        PutBE32(map, 16 + 12 * 2);
        PutBE32(map, 0);
        PutBE32(map, 2);
        for (uint32_t v : {32u, 32u, 4u, 65u, 67u, 1u}) PutBE32(map, v);
    }
    std::vector<uint8_t> cmap;
    for (int v : {0, 1, 3, cmapFormat == 4 ? 1 : 10}) BE16(cmap, (uint32_t)v);
    PutBE32(cmap, 12);
    cmap.insert(cmap.end(), map.begin(), map.end());

    const std::vector<std::pair<const char*, std::vector<uint8_t>*>> tables = {
        {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
        {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
    std::vector<uint8_t> font;
    PutBE32(font, 0x00010000);
    for (int v : {(int)tables.size(), 64, 2, 48}) BE16(font, (uint32_t)v);
    uint32_t offset = 12 + 16 * (uint32_t)tables.size();
    for (auto& [tag, body] : tables) {
        PutText(font, tag);
        PutBE32(font, 0);  // checksum: not read
        PutBE32(font, offset);
        PutBE32(font, (uint32_t)body->size());
        offset += ((uint32_t)body->size() + 3) & ~3u;
    }
    for (auto& [tag, body] : tables) {
        font.insert(font.end(), body->begin(), body->end());
        while (font.size() & 3) font.push_back(0);
    }
    return font;
}

void Fonts() {
    Put("font", "segments.ttf", TrueTypeFont(false, 4));
    Put("font", "groups-long-index.ttf", TrueTypeFont(true, 12));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_seeds OUTDIR [SHADER.glsl...]\n");
        return 2;
    }
    out = argv[1];
    Wavs();
    Oggs();
    Pngs();
    Texts();
    Fonts();
    for (int i = 2; i < argc; ++i) {
        fs::create_directories(out / "shader");
        fs::copy_file(argv[i], out / "shader" / fs::path(argv[i]).filename(), fs::copy_options::overwrite_existing);
    }
    return 0;
}
