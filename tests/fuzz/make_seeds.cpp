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
#include "support/small_font.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Set by main before the first Put, since each seed's path is built beneath it.
fs::path out;

// Opening truncates, so a second run replaces a seed of the same name. Binary mode keeps line
// endings as given.
void Put(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(out / folder);
    std::ofstream f(out / folder / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}
// Copies by the string's length, not up to a NUL, so the command lines' separators reach the file.
void Put(const std::string& folder, const std::string& name, const std::string& text) {
    Put(folder, name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Samples are interleaved, and channel c sounds at (c + 1) times hz: 330 in stereo gives 330 Hz
// left and 660 Hz right.
std::vector<float> Tone(int frames, int channels, float hz, int rate) {
    std::vector<float> s;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(0.4f * std::sin(2 * std::numbers::pi_v<float> * hz * (float)(c + 1) * (float)i / (float)rate));
    return s;
}

// One sine of 64 values is stored in four sample formats, so a mono file holds 64 frames and a
// stereo one 32.
void Wavs() {
    std::vector<uint8_t> b8, b16, b24, f32;
    for (int i = 0; i < 64; ++i) {
        const int v = (int)(20000 * std::sin(i * 0.3));
        // 8-bit WAV samples are unsigned around 128; here they run from 50 to 206.
        b8.push_back((uint8_t)(128 + v / 256));
        PutLE(b16, (uint16_t)v, 2);
        // Times 256 moves the 16-bit value into the upper two of the three bytes: 1 is stored as
        // 00 01 00.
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
    // After the size field come WAVE (4), the LIST chunk (8 + 6), the format chunk (8 + 40), the
    // data head (8) and 128 bytes of samples: 202. Change a chunk and this sum must follow.
    PutLE(ext, 4 + 14 + 48 + 8 + (uint32_t)b16.size(), 4);
    PutText(ext, "WAVELIST");
    PutLE(ext, 6, 4);
    PutText(ext, "INFOab");
    PutText(ext, "fmt ");
    // 16 bytes of plain format, 2 for the extension's length and 22 of extension: valid bits (2),
    // channel mask (4), sub-format (16).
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
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 4 * 4 * 4; ++i) rgba.push_back((uint8_t)(i * 17));
    Put("image", "rgba.png", RgbaPng(4, 4, rgba));
    // Each row starts with its filter byte. Filter 1 adds the pixel to the left, so the second
    // pixel decodes to 50, 70, 90.
    Put("image", "rgb.png", PngFile(PngHeader{2, 1, 8, 2}, {1, 10, 20, 30, 40, 50, 60}));
    // The second row's filter 2 adds the bytes above modulo 256: 18, 52 under 255, 255 becomes 17,
    // 51.
    Put("image", "grey-16.png", PngFile(PngHeader{2, 2, 16, 0}, {0, 0, 0, 255, 255, 2, 128, 128, 18, 52}));
    Put("image", "grey-alpha.png", PngFile(PngHeader{1, 1, 8, 4}, {0, 90, 30}));
    // 0x1B is 00 01 10 11 in binary, one pixel of each grey level.
    Put("image", "grey-2-bit.png", PngFile(PngHeader{4, 1, 2, 0}, {0, 0x1B}));
    std::vector<uint8_t> palette;
    PutPngChunk(palette, "PLTE", {255, 0, 0, 0, 0, 255});
    // One alpha for two colours: red gets 128, and blue, left out, stays opaque.
    PutPngChunk(palette, "tRNS", {128});
    Put("image", "palette.png", PngFile(PngHeader{2, 1, 8, 3}, {0, 1, 0}, palette));
    // At 2 x 2 only Adam7 passes 1, 6 and 7 hold pixels: one, one, then the whole second row, each
    // led by a filter byte.
    Put("image", "interlaced.png",
        PngFile(PngHeader{2, 2, 8, 6, 1}, {0, 1, 1, 1, 255, 0, 2, 2, 2, 255, 0, 3, 3, 3, 255, 4, 4, 4, 255}));
    std::vector<uint8_t> gamma;
    PutPngChunk(gamma, "gAMA", {0, 1, 0x86, 0xA0});
    Put("image", "gamma.png", PngFile(PngHeader{1, 1, 16, 6}, {4, 1, 2, 3, 4, 5, 6, 7, 8}, gamma));
}

void Texts() {
    Put("script", "taps.txt", "# taps\n20 down 160 150\n23 move 162 150   # drag\n26 up 162 150\n");
    // Frame 7 stands before frame 3 because the parser has to return events in frame order.
    Put("script", "mixed.txt", "\n  7 up 1.5 2\t# late\r\n3 down 10 20\n3 move -4 5e1\n");
    // Command lines: the arguments separated by NUL bytes ("s" keeps them in the string).
    using namespace std::string_literals;
    // The literal is split before 320x200 because \0 followed by 32 would be read as the single
    // octal escape \032.
    Put("options", "run.args", "--headless\0--size\0" "320x200\0--frames=12\0--scene\0Game Scene"s);
    Put("options", "outputs.args", "--screenshot\0" "3:x.png\0--screenshot=4:y:z.png\0--audio-out\0o.wav\0--trace\0t.jsonl"s);
    Put("options", "other.args", "--assets\0a\0--script\0s.txt\0--demo\0d\0--help"s);
    Put("shader", "one-line.glsl", "// @vertex // @fragment\nvoid main() {}\n");
    Put("shader", "crlf.glsl", "  // @vertex\r\nV\r\n// @blend off\r\n\t// @fragment x\r\nF");
}

void Fonts() {
    Put("font", "segments.ttf", SmallTrueTypeFont(false, 4));
    Put("font", "groups-long-index.ttf", SmallTrueTypeFont(true, 12));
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
        // Only the file name is kept, so of two shaders with the same name the later one stays.
        fs::copy_file(argv[i], out / "shader" / fs::path(argv[i]).filename(), fs::copy_options::overwrite_existing);
    }
    return 0;
}
