// The command line, the pointer-input scripts, and the check that the run's output files
// can be written.
#include "app/options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "engine/keys.h"

namespace app {

namespace {

// Accepts a whole decimal number and nothing else: from_chars skips no blanks and takes no plus
// sign, and a number too large for an int comes back as an error. Text left over also fails, so
// "12x" is refused, but by then `out` already holds 12; callers must not use it after a false
// return.
bool ParseInt(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// strtof needs a terminated string, which a view into a longer line is not, hence the copy. The
// end pointer must reach the end of the copy, so "3.5px" fails, and the finite check turns away
// "nan", "inf" and values that overflow to infinity.
bool ParseFloat(std::string_view s, float& out) {
    if (s.empty()) return false;
    std::string copy(s);
    char* end = nullptr;
    out = std::strtof(copy.c_str(), &end);
    return end == copy.c_str() + copy.size() && std::isfinite(out);
}

// The highest finger number a script may use. HelpText spells out the same range by hand, so a
// change here needs one there.
constexpr int kScriptFingers = 10;

}  // namespace

// Makes text from the user fit on one line of an error message. Control bytes become escapes,
// while quotes and backslashes inside the text stay as they are, so the result is for reading and
// can't be parsed back.
std::string Quoted(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 2);
    q += '\'';
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // bytes below; as unsigned they fall through to the last branch, and UTF-8 text stays
        // readable.
        const auto u = (unsigned char)c;
        if (c == '\n') {
            q += "\\n";
        } else if (c == '\r') {
            q += "\\r";
        } else if (c == '\t') {
            q += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            const char* hex = "0123456789abcdef";
            q += "\\x";
            // High half first, then low: byte 0x1B gives 1 and then 11, written \x1b.
            q += hex[u >> 4];
            q += hex[u & 15];
        } else {
            q += c;
        }
    }
    q += '\'';
    return q;
}

// The defaults and limits named here are plain text, not taken from the constants that set them,
// such as the 600 headless frames in main.cpp; keep the two in step.
std::string HelpText() {
    return "usage: tonvale [options]\n"
           "  --headless               run without a window: offscreen rendering, no audio device\n"
           "  --size WxH               window or framebuffer size in pixels (default 1600x1000 headless, the desktop's size otherwise)\n"
           "  --frames N               stop after N frames (default 600 headless, until the window closes otherwise)\n"
           "  --scene NAME             start in the scene NAME (default: the intro)\n"
           "  --assets DIR             asset root (default: $TONVALE_ASSETS, else 'assets' next to the program)\n"
           "  --script FILE            input by frame, one event a line, '#' comments: 'FRAME down|move|up X Y [FINGER]' in window\n"
           "                           pixels (FINGER 1 to 10; none: the mouse) or 'FRAME key down|up NAME' (a letter, a digit,\n"
           "                           escape, tab, enter or space); a press and release of one pointer in the same frame are\n"
           "                           held to the next frame, as the desktop does, so that the key under it sounds\n"
           "  --screenshot FRAME:PATH  write frame FRAME (counted from 0) as a PNG to PATH; may be repeated\n"
           "  --audio-out PATH         write the whole run's audio as a 16-bit stereo WAV to PATH (headless)\n"
           "  --trace PATH             write what the engine did, one JSON object a line, to PATH\n"
           "  --demo OUTDIR            play the built-in headless demo; PNG frames, a WAV and the trace go into OUTDIR\n"
           "  --help                   show this help and exit\n";
}

// Walks the arguments once, left to right, and stops at the first bad one with `error` set and `o`
// partly filled. A repeated option overwrites its earlier value, except --screenshot, which adds
// to a list.
bool ParseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            // Only the first '=' splits, so "--trace=a=b" gives the value "a=b". From here on
            // `arg` is the bare option name, which the comparisons and messages below rely on.
            if (auto eq = arg.find('='); eq != std::string_view::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        }
        auto flag = [&](bool& b) {
            if (inlineValue) {
                error = "option " + std::string(arg) + " takes no value";
                return false;
            }
            b = true;
            return true;
        };
        // Fetches the value of an option that must have one. Without an inline value it takes the
        // next argument whatever it looks like, even one that begins with dashes, and moves `i` on
        // so that the loop doesn't read it again. An inline value may be empty; each option checks
        // that for itself.
        auto need = [&]() {
            if (inlineValue) return true;
            if (i + 1 >= argc) {
                error = "option " + std::string(arg) + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        // Sets the message and returns false, so a caller can return its result directly.
        auto bad = [&](const char* expected) {
            error = "option " + std::string(arg) + ": bad value " + Quoted(value) + " (expected " + expected + ")";
            return false;
        };

        // The options that name a scene, a file or a folder: any value but an empty one.
        struct Named {
            const char* name;
            std::string Options::*field;
            const char* expected;
        };
        // Each row ties an option to the string field it fills through a member pointer, so
        // another option of this kind needs only a row here.
        static const Named kNamed[] = {
            {"--scene", &Options::scene, "a scene name"}, {"--assets", &Options::assets, "a directory"},
            {"--script", &Options::script, "a file"},     {"--audio-out", &Options::audioOut, "a file"},
            {"--trace", &Options::trace, "a file"},       {"--demo", &Options::demo, "a directory"},
        };
        const Named* named = nullptr;
        for (const Named& n : kNamed)
            if (arg == n.name) named = &n;

        if (named) {
            if (!need()) return false;
            if (value.empty()) return bad(named->expected);
            o.*(named->field) = value;
        } else if (arg == "--headless") {
            if (!flag(o.headless)) return false;
        } else if (arg == "--help" || arg == "-h") {
            if (!flag(o.help)) return false;
        } else if (arg == "--size") {
            if (!need()) return false;
            auto x = value.find('x');
            int w = 0, h = 0;
            // For "1600x1000" the split is at index 4. A second 'x' stays in the height part and
            // makes ParseInt refuse it. Both sides must lie from 1 to 16384.
            if (x == std::string_view::npos || !ParseInt(value.substr(0, x), w) || !ParseInt(value.substr(x + 1), h) ||
                w < 1 || h < 1 || w > 16384 || h > 16384)
                return bad("WxH, such as 1600x1000");
            o.width = w;
            o.height = h;
        } else if (arg == "--frames") {
            if (!need()) return false;
            // Zero is a real count. Negative numbers are refused because main reads a negative
            // `frames` as "not given" and puts its own default in place.
            if (!ParseInt(value, o.frames) || o.frames < 0) return bad("a frame count of 0 or more");
        } else if (arg == "--screenshot") {
            if (!need()) return false;
            // The first colon ends the frame number, so the path may hold colons of its own;
            // "300:" fails because nothing follows the colon.
            auto colon = value.find(':');
            engine::Screenshot s;
            if (colon == std::string_view::npos || !ParseInt(value.substr(0, colon), s.frame) || s.frame < 0 ||
                colon + 1 == value.size())
                return bad("FRAME:PATH, such as 300:frame.png");
            s.path = value.substr(colon + 1);
            o.screenshots.push_back(s);
        } else if (arg.rfind("-", 0) == 0) {
            error = "unknown option " + Quoted(arg) + " (see --help)";
            return false;
        } else {
            error = "unexpected argument " + Quoted(arg) + " (see --help)";
            return false;
        }
    }
    return true;
}

// Reads one event a line into `events`, replacing what was there, and returns them in frame order.
// It stops at the first bad line, leaving the events read so far in the list, so the list counts
// only when the result is true.
bool ParseScript(std::string_view text, std::vector<engine::ScriptEvent>& events, std::string& error) {
    events.clear();
    int lineNo = 0;
    size_t at = 0;
    // With <= an empty text, or one ending in a newline, still gives a last empty line, which is
    // skipped. The loop ends because `at` is set one past the line's end.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Blank and comment lines count too, so the number in a message matches the one an editor
        // shows.
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        std::vector<std::string_view> words;
        size_t p = 0;
        // Splits at blanks, tabs and carriage returns; the last keeps files with CRLF line ends
        // working. Trailing blanks leave q equal to p, and no empty word is stored.
        while (p < line.size()) {
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r')) ++p;
            size_t q = p;
            while (q < line.size() && line[q] != ' ' && line[q] != '\t' && line[q] != '\r') ++q;
            if (q > p) words.push_back(line.substr(p, q - p));
            p = q;
        }
        if (words.empty()) continue;
        auto fail = [&](const std::string& what) {
            error = "script:" + std::to_string(lineNo) + ": " + what;
            return false;
        };
        engine::ScriptEvent e;
        if (!ParseInt(words[0], e.frame) || e.frame < 0) return fail("bad frame " + Quoted(words[0]));
        // Key lines are told apart first, since they have four words just like a pointer line
        // without a finger.
        if (words.size() >= 2 && words[1] == "key") {
            if (words.size() != 4) return fail("expected 'FRAME key down|up NAME', got " + Quoted(line));
            e.isKey = true;
            if (words[2] == "down")
                e.key.down = true;
            else if (words[2] == "up")
                e.key.down = false;
            else
                return fail("unknown key event " + Quoted(words[2]) + " (expected down or up)");
            e.key.key = engine::KeyOfName(words[3]);
            if (e.key.key == 0)
                return fail("unknown key " + Quoted(words[3]) + " (expected a letter, a digit, escape, tab, enter or space)");
            events.push_back(e);
            continue;
        }
        if (words.size() != 4 && words.size() != 5)
            return fail("expected 'FRAME down|move|up X Y' and an optional FINGER, or 'FRAME key down|up NAME', got " +
                        Quoted(line));
        if (words[1] == "down")
            e.event.kind = engine::PointerEvent::Down;
        else if (words[1] == "move")
            e.event.kind = engine::PointerEvent::Move;
        else if (words[1] == "up")
            e.event.kind = engine::PointerEvent::Up;
        else
            return fail("unknown event " + Quoted(words[1]) + " (expected down, move, up or key)");
        if (!ParseFloat(words[2], e.event.x)) return fail("bad x " + Quoted(words[2]));
        if (!ParseFloat(words[3], e.event.y)) return fail("bad y " + Quoted(words[3]));
        // Finger n has the pointer id n, as a platform's finger n - 1 has; 0 is the mouse.
        e.event.id = 0;
        // A failed number and one out of range give the same message. Finger 0 is refused because
        // that id belongs to the mouse, which a script gets by leaving the word out.
        if (words.size() == 5 && (!ParseInt(words[4], e.event.id) || e.event.id < 1 || e.event.id > kScriptFingers))
            return fail("bad finger " + Quoted(words[4]) + " (expected 1 to " + std::to_string(kScriptFingers) + ")");
        events.push_back(e);
    }
    // The lines may stand in any frame order. The sort must be stable: a "down" and an "up"
    // written for the same frame have to keep their order from the file.
    std::stable_sort(events.begin(), events.end(),
                     [](const engine::ScriptEvent& a, const engine::ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

namespace {

// Whether the run will be able to write `path`, found out without changing anything that
// is there: an existing file is opened for writing without truncating it; for a new one
// a probe file is made and removed again, the only test that holds for every user,
// permission scheme and read-only mount.
bool CanWrite(const std::string& path, std::string& why) {
    namespace fs = std::filesystem;
    // With an error code the status calls report failure through their result instead of throwing.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        why = "it is a directory";
        return false;
    }
    int fd = -1;
    bool probe = false;
    if (fs::exists(status)) {
        // Non-blocking: a pipe without a reader answers at once instead of waiting.
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    } else {
        const fs::path p(path);
        // A bare name such as "out.png" has no parent path, so its folder is the current one.
        const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
        const fs::file_status f = fs::status(folder, ec);
        if (!fs::exists(f)) {
            why = "there is no folder " + Quoted(folder.string());
            return false;
        }
        if (!fs::is_directory(f)) {
            why = Quoted(folder.string()) + " is not a folder";
            return false;
        }
        // O_EXCL makes the open fail if something has appeared at the path since the status call.
        // A success therefore means the file was created here, and the unlink below can't remove
        // anyone else's.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        probe = true;
    }
    if (fd < 0) {
        why = std::string("it cannot be written (") + std::strerror(errno) + ")";
        return false;
    }
    ::close(fd);
    if (probe) ::unlink(path.c_str());
    return true;
}

}  // namespace

// Run by main before any scene or asset is loaded, so that a bad path ends the program at once and
// not after a long run. An empty audio or trace path means the option wasn't given, as
// ParseOptions refuses empty values. The first path that fails is the one reported.
bool CheckOutputs(const Options& o, std::string& error) {
    std::vector<std::pair<const char*, std::string>> outputs;
    for (const engine::Screenshot& s : o.screenshots) outputs.emplace_back("--screenshot", s.path);
    if (!o.audioOut.empty()) outputs.emplace_back("--audio-out", o.audioOut);
    if (!o.trace.empty()) outputs.emplace_back("--trace", o.trace);
    for (const auto& [option, path] : outputs) {
        std::string why;
        if (!CanWrite(path, why)) {
            error = std::string("option ") + option + ": cannot write " + Quoted(path) + ": " + why;
            return false;
        }
    }
    return true;
}

}  // namespace app
