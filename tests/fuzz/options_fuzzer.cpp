// Fuzzes the command-line parser: the input is split at NUL bytes into arguments. Any
// arguments give options within their documented ranges, or one line of error.
#include <string>
#include <vector>

#include "app/options.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = {"tonvale"};
    std::string word;
    for (size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(word);
            word.clear();
        } else {
            word += (char)data[i];
        }
    }
    if (!word.empty()) args.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());

    app::Options o;
    std::string error;
    if (!app::ParseOptions((int)argv.size(), argv.data(), o, error)) {
        FUZZ_CHECK(!error.empty());
        for (char c : error) FUZZ_CHECK((unsigned char)c >= 0x20);  // one printable line
        return 0;
    }
    FUZZ_CHECK((o.width == 0 && o.height == 0) || (o.width >= 1 && o.width <= 16384 && o.height >= 1 && o.height <= 16384));
    FUZZ_CHECK(o.frames >= -1);
    for (const engine::Screenshot& s : o.screenshots) FUZZ_CHECK(s.frame >= 0 && !s.path.empty());
    return 0;
}
