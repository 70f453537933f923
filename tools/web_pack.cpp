// Makes the web build's asset root from a native one: every WAV clip compressed to Ogg
// Vorbis (the engine loads "<path>.ogg" where no "<path>.wav" exists), every picture that
// 256 colours show faithfully stored with a palette (still a PNG, which is all the engine
// reads; pngquant picks the colours), every other picture recompressed without loss
// (optipng), the pictures that the program never draws (unshown_pictures.h) as a single
// texel, every other file copied as it is. A phone downloads the whole root before it
// plays; the clips and the photo-like pictures (the leather, the keys at every travel
// stage) were most of it.
//
// A palette is taken where it saves kMinPaletteSaving of the file and keeps the picture
// faithful: a grainy picture (its PNG takes kMinGrainBits a pixel or more) within
// kMinPictureDb of the original (peak signal to noise); a smooth one (gradients and fine
// grooves, where a coarse palette shows as bands) only where its colours are so few that
// 256 of them keep it within kMinSmoothPictureDb (the keys, ivory and black). Else, or
// without the tools, the pixels are kept as they are. Each encoded clip is decoded again and compared with its source, and the run
// fails when the compression moved what a listener hears first: the attack (its frame,
// and its level over the first 30 ms) and, for the key clips named by their note number,
// the pitch of the first partial. Only files whose source is newer than their output are redone.
//
//   tonvale_web_pack NATIVE_ASSET_ROOT WEB_ASSET_ROOT [QUALITY]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "piano_source.h"
#include "unshown_pictures.h"

namespace fs = std::filesystem;

namespace {

// How far the decoded clip may stray from its source.
constexpr double kMaxAttackShiftMs = 2.0;
constexpr double kMaxAttackLevelDb = 1.0;
constexpr double kMaxPitchCents = 1.0;
constexpr double kAttackWindowSeconds = 0.030;
// Pictures with a palette.
constexpr double kMinGrainBits = 8.0;
constexpr size_t kMinPaletteBytes = 64 * 1024;  // smaller files say little of their grain
constexpr double kMinPaletteSaving = 0.3;
constexpr double kMinPictureDb = 40.0;
constexpr double kMinSmoothPictureDb = 55.0;
// The characters of the renderer's label atlas (' ' to '~'; see render/label_font.h).
constexpr const char* kLabelCharacters = "--unicodes=U+0020-007E";

struct Wav {
    int channels = 0, rate = 0;
    std::vector<int16_t> samples;  // interleaved
};

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

bool ReadBytes(const fs::path& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

// The generators write 16-bit PCM; that is all this reads.
bool ReadWav(const std::vector<uint8_t>& b, Wav& wav) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) return false;
    int bits = 0, format = 0;
    for (size_t p = 12; p + 8 <= b.size();) {
        const uint32_t size = U32(&b[p + 4]);
        const size_t body = p + 8;
        if (size > b.size() - body) return false;
        if (!std::memcmp(&b[p], "fmt ", 4) && size >= 16) {
            format = U16(&b[body]);
            wav.channels = U16(&b[body + 2]);
            wav.rate = (int)U32(&b[body + 4]);
            bits = U16(&b[body + 14]);
        } else if (!std::memcmp(&b[p], "data", 4)) {
            if (format != 1 || bits != 16 || wav.channels < 1 || wav.channels > 2) return false;
            wav.samples.resize(size / 2);
            for (size_t i = 0; i < wav.samples.size(); ++i) wav.samples[i] = (int16_t)U16(&b[body + 2 * i]);
            return !wav.samples.empty();
        }
        p = body + size + (size & 1);
    }
    return false;
}

// Vorbis at a VBR quality, one Ogg stream.
bool EncodeOgg(const Wav& wav, float quality, std::vector<uint8_t>& out) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, wav.channels, wav.rate, quality) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    ogg_page page;
    auto put = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    while (ogg_stream_flush(&stream, &page)) put(page);

    const size_t frames = wav.samples.size() / wav.channels;
    constexpr size_t kChunk = 4096;
    bool end = false;
    for (size_t at = 0; !end;) {
        const size_t n = std::min(kChunk, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);  // end of stream
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, (int)n);
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < wav.channels; ++c)
                    buffer[c][i] = wav.samples[(at + i) * wav.channels + c] / 32768.0f;
            vorbis_analysis_wrote(&dsp, (int)n);
            at += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    put(page);
                    if (ogg_page_eos(&page)) end = true;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

tools::Stereo ToStereo(const int16_t* samples, size_t frames, int channels) {
    tools::Stereo s;
    s.samples.resize(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        s.samples[2 * i] = samples[i * channels] / 32768.0f;
        s.samples[2 * i + 1] = samples[i * channels + (channels > 1)] / 32768.0f;
    }
    return s;
}

// The note number at the end of a key clip's name ("... RodAduza 060"), or 0.
int NoteOf(const fs::path& wav) {
    const std::string stem = wav.stem().string();
    size_t digits = 0;
    while (digits < stem.size() && std::isdigit((unsigned char)stem[stem.size() - 1 - digits])) ++digits;
    if (digits == 0 || wav.parent_path().filename() != "Key Seasoned") return 0;
    const int note = std::atoi(stem.c_str() + stem.size() - digits);
    return note >= 21 && note <= 108 ? note : 0;
}

struct Check {
    double attackShiftMs = 0, attackLevelDb = 0, pitchCents = 0;
    std::string error;
};

// Decodes the Ogg and compares it with its source.
Check Compare(const Wav& wav, const std::vector<uint8_t>& ogg, int note) {
    Check c;
    int channels = 0, rate = 0;
    short* decoded = nullptr;
    const int frames = stb_vorbis_decode_memory(ogg.data(), (int)ogg.size(), &channels, &rate, &decoded);
    const size_t sourceFrames = wav.samples.size() / wav.channels;
    if (frames <= 0 || channels != wav.channels || rate != wav.rate) {
        free(decoded);
        c.error = "does not decode to the source's rate and channels";
        return c;
    }
    if ((size_t)frames != sourceFrames) {
        free(decoded);
        c.error = "decodes to " + std::to_string(frames) + " frames, not " + std::to_string(sourceFrames);
        return c;
    }
    const tools::Stereo a = ToStereo(wav.samples.data(), sourceFrames, wav.channels);
    const tools::Stereo b = ToStereo(decoded, (size_t)frames, channels);
    free(decoded);

    // Where the level first reaches a tenth of the peak: pre-echo below that is masked by
    // the strike that follows.
    const size_t attackA = tools::FindAttack(a, 0.1f), attackB = tools::FindAttack(b, 0.1f);
    c.attackShiftMs = std::fabs((double)attackA - (double)attackB) * 1000.0 / rate;
    const size_t window = (size_t)(kAttackWindowSeconds * rate);
    if (attackA + window <= a.Frames())
        c.attackLevelDb = std::fabs(tools::RmsDb(a, attackA, window) - tools::RmsDb(b, attackA, window));
    if (note) {
        // The first partial over the clip's body, as the clip generator measured it.
        const double expect = tools::EqualTemperedHz(note);
        const size_t start = (size_t)rate * 15 / 100, length = std::min<size_t>((size_t)rate * 2, a.Frames() - start);
        const double pa = tools::MeasurePartial(a, start, length, expect);
        const double pb = tools::MeasurePartial(b, start, length, expect);
        c.pitchCents = std::fabs(1200.0 * std::log2(pb / pa));
    }
    if (c.attackShiftMs > kMaxAttackShiftMs || c.attackLevelDb > kMaxAttackLevelDb || c.pitchCents > kMaxPitchCents ||
        !std::isfinite(c.pitchCents))
        c.error = "attack moved " + std::to_string(c.attackShiftMs) + " ms, attack level " +
                  std::to_string(c.attackLevelDb) + " dB, pitch " + std::to_string(c.pitchCents) + " cents";
    return c;
}

bool Newer(const fs::path& source, const fs::path& output) {
    std::error_code ec;
    if (!fs::exists(output, ec)) return true;
    return fs::last_write_time(source, ec) > fs::last_write_time(output, ec);
}


// Runs a tool of the system with `argv` (no shell, its chatter to /dev/null); true when
// it exits with 0.
bool RunTool(const std::vector<const char*>& args) {
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a tool that writes `scratch`, and takes what it wrote.
bool ToolOutput(const std::vector<const char*>& args, const fs::path& scratch, std::vector<uint8_t>& out) {
    std::error_code ec;
    fs::create_directories(scratch.parent_path(), ec);
    const bool ran = RunTool(args) && ReadBytes(scratch, out) && !out.empty();
    fs::remove(scratch, ec);
    return ran;
}

// An opaque PNG as a 256-colour PNG: false where the picture has alpha, pngquant is
// missing or declines, or the result would not save enough or not be faithful; `db` says
// how faithful it is.
bool WithPalette(const fs::path& source, const std::vector<uint8_t>& png, const fs::path& scratch,
                 std::vector<uint8_t>& out, double& db) {
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(png.data(), (int)png.size(), &w, &h, &n) || n != 3) return false;
    const size_t pixels = (size_t)w * h;
    if (png.size() < kMinPaletteBytes) return false;
    const bool grainy = (double)png.size() * 8 >= kMinGrainBits * (double)pixels;
    const std::string target = scratch.string();
    if (!ToolOutput({"pngquant", grainy ? "--quality=70-95" : "--quality=80-100", "--speed", "1", "--strip", "--force",
                     "--output", target.c_str(), "--", source.c_str()},
                    scratch, out))
        return false;
    if ((double)out.size() > (1 - kMinPaletteSaving) * (double)png.size()) return false;
    int w2 = 0, h2 = 0, n2 = 0;
    // Still opaque (no transparency chunk), so the browser may still decode it exactly.
    if (!stbi_info_from_memory(out.data(), (int)out.size(), &w2, &h2, &n2) || w2 != w || h2 != h || n2 != 3)
        return false;
    stbi_uc* a = stbi_load_from_memory(png.data(), (int)png.size(), &w, &h, &n, 3);
    stbi_uc* b = stbi_load_from_memory(out.data(), (int)out.size(), &w2, &h2, &n2, 3);
    bool ok = a && b;
    if (ok) {
        double sum = 0;
        for (size_t i = 0; i < pixels * 3; ++i) sum += (double)(a[i] - b[i]) * (a[i] - b[i]);
        db = sum > 0 ? 10 * std::log10(255.0 * 255.0 * 3.0 * (double)pixels / sum) : 99;
        ok = db >= (grainy ? kMinPictureDb : kMinSmoothPictureDb);
    }
    stbi_image_free(a);
    stbi_image_free(b);
    return ok;
}

// The same pixels in fewer bytes: optipng tries other filters and compression settings
// and keeps the picture's every pixel, so the browser decodes exactly what the engine
// would. False where optipng is missing or saves nothing.
bool Recompressed(const fs::path& source, const std::vector<uint8_t>& png, const fs::path& scratch,
                  std::vector<uint8_t>& out) {
    const std::string target = scratch.string();
    return ToolOutput({"optipng", "-quiet", "-o2", "-strip", "all", "-out", target.c_str(), "--", source.c_str()},
                      scratch, out) &&
           out.size() < png.size();
}

// A TrueType font cut down to the label atlas's characters; false without pyftsubset.
bool LabelCharactersOnly(const fs::path& source, const std::vector<uint8_t>& font, const fs::path& scratch,
                         std::vector<uint8_t>& out) {
    const std::string target = "--output-file=" + scratch.string();
    return ToolOutput({"pyftsubset", source.c_str(), kLabelCharacters, target.c_str()}, scratch, out) &&
           out.size() < font.size();
}

// Whether the program never draws the picture at resource path `path` (a level's too).
bool Unshown(const std::string& path) {
    for (const char* prefix : tools::kUnshownPictures)
        if (path.rfind(prefix, 0) == 0) return true;
    return false;
}

// A PNG of one opaque white texel, which is all a picture that is never drawn needs.
std::vector<uint8_t> OneTexel() {
    std::vector<uint8_t> png;
    const uint8_t white[3] = {255, 255, 255};
    stbi_write_png_to_func(
        [](void* to, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(to);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, 1, 1, 3, white, 3);
    return png;
}

bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    return (bool)f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tonvale_web_pack NATIVE_ASSET_ROOT WEB_ASSET_ROOT [QUALITY]\n");
        return 2;
    }
    const fs::path from = argv[1], to = argv[2];
    const float quality = argc > 3 ? std::strtof(argv[3], nullptr) / 10.0f : 0.4f;
    std::error_code ec;
    if (!fs::is_directory(from, ec)) {
        std::fprintf(stderr, "error: '%s' is not an asset root: build the native `assets` target first\n", argv[1]);
        return 1;
    }

    // Every file of the native root, and what it becomes.
    enum Kind { Clip, Picture, Font, Copy };
    struct Job {
        fs::path source, out;
        Kind kind;
    };
    std::vector<Job> jobs;
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        if (!entry.is_regular_file()) continue;
        const fs::path rel = fs::relative(entry.path(), from);
        fs::path out = to / rel;
        const fs::path ext = rel.extension();
        const Kind kind = ext == ".wav" ? Clip : ext == ".png" ? Picture : ext == ".ttf" ? Font : Copy;
        if (kind == Clip) out.replace_extension(".ogg");
        jobs.push_back({entry.path(), out, kind});
    }
    // What this run packs with: a new tool or another quality redoes everything.
    const fs::path stampFile = to.parent_path() / (to.filename().string() + ".packed");
    std::string stamp = "quality " + std::to_string(quality) + " tool " +
                        std::to_string(fs::last_write_time(fs::read_symlink("/proc/self/exe", ec), ec)
                                           .time_since_epoch().count()) + "\n";
    std::string before;
    {
        std::ifstream f(stampFile);
        std::getline(f, before);
        before += "\n";
    }
    const bool again = before != stamp;
    // The output a job made before, if it is still newer than its source.
    auto done = [&](const Job& j, fs::path& out) {
        if (again || Newer(j.source, j.out)) return false;
        out = j.out;
        return true;
    };

    std::atomic<size_t> next{0};
    std::atomic<int> encoded{0}, pictures{0};
    std::mutex report;
    std::vector<std::string> errors;
    std::vector<fs::path> wanted(jobs.size());
    Check worst;
    double worstDb = 99;
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            const Job& job = jobs[i];
            if (done(job, wanted[i])) continue;
            std::vector<uint8_t> bytes, out;
            std::string error;
            Check check;
            double db = 99;
            const fs::path& target = job.out;
            const std::string path = fs::relative(job.source, from).replace_extension().generic_string();
            if (job.kind == Picture && Unshown(path)) {
                // Its level 0 as one texel, its chain left out: the store reads one level.
                if (path.find('@', path.rfind('/') + 1) != std::string::npos) continue;
                out = OneTexel();
            } else if (!ReadBytes(job.source, bytes)) {
                error = "cannot read it";
            } else if (job.kind == Copy) {
                out = std::move(bytes);
            } else if (job.kind == Picture) {
                if (WithPalette(job.source, bytes, target.string() + ".palette.png", out, db)) {
                    ++pictures;
                } else {
                    db = 99;
                    if (!Recompressed(job.source, bytes, target.string() + ".optimised.png", out)) out = std::move(bytes);
                }
            } else if (job.kind == Font) {
                if (!LabelCharactersOnly(job.source, bytes, target.string() + ".subset.ttf", out)) out = std::move(bytes);
            } else {
                Wav wav;
                if (!ReadWav(bytes, wav)) {
                    error = "not a 16-bit PCM WAV";
                } else if (!EncodeOgg(wav, quality, out)) {
                    error = "the encoder refused it";
                } else {
                    check = Compare(wav, out, NoteOf(job.source));
                    error = check.error;
                }
            }
            if (error.empty() && !WriteBytes(target, out)) error = "cannot write '" + target.string() + "'";
            std::lock_guard<std::mutex> lock(report);
            wanted[i] = target;
            if (!error.empty()) {
                errors.push_back(job.source.string() + ": " + error);
                continue;
            }
            if (job.kind != Clip) {
                worstDb = std::min(worstDb, db);
                continue;
            }
            ++encoded;
            worst.attackShiftMs = std::max(worst.attackShiftMs, check.attackShiftMs);
            worst.attackLevelDb = std::max(worst.attackLevelDb, check.attackLevelDb);
            worst.pitchCents = std::max(worst.pitchCents, check.pitchCents);
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    for (const std::string& e : errors) std::fprintf(stderr, "error: %s\n", e.c_str());
    if (!errors.empty()) return 1;

    // Whatever the native root no longer has goes from the web root too.
    std::sort(wanted.begin(), wanted.end());
    std::vector<fs::path> stale;
    for (const auto& entry : fs::recursive_directory_iterator(to))
        if (entry.is_regular_file() && !std::binary_search(wanted.begin(), wanted.end(), entry.path()))
            stale.push_back(entry.path());
    for (const fs::path& p : stale) fs::remove(p, ec);
    std::ofstream(stampFile) << stamp;

    uintmax_t bytes = 0;
    for (const fs::path& p : wanted)
        if (!p.empty()) bytes += fs::file_size(p, ec);
    std::printf("web assets: %zu files, %.2f MB; this run encoded %d clips at quality %.1f (worst: attack %.2f ms "
                "and %.2f dB, pitch %.2f cents) and gave %d pictures a palette (worst %.1f dB)\n",
                wanted.size(), bytes / 1e6, encoded.load(), quality * 10, worst.attackShiftMs, worst.attackLevelDb,
                worst.pitchCents, pictures.load(), worstDb);
    return 0;
}
