// Fuzzes the shader file format: a file splits into two stages made of whole lines, the
// fragment stage its tail, with no marker line inside either; or it is refused with a
// reason.
#include <string_view>

#include "engine/resources/resources.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    engine::ShaderHandle s = engine::ParseShader(text, &why);
    if (!s) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    // The fragment stage is the file's tail; the vertex stage ends where the fragment
    // marker line starts.
    FUZZ_CHECK(s->vertexSource.size() + s->fragmentSource.size() <= size);
    FUZZ_CHECK(text.substr(size - s->fragmentSource.size()) == s->fragmentSource);
    FUZZ_CHECK(s->vertexSource.empty() || s->vertexSource.back() == '\n');
    // A second parse of what came out finds the same (the stages hold no marker line).
    const std::string again = "// @vertex\n" + s->vertexSource + "// @fragment\n" + s->fragmentSource;
    engine::ShaderHandle t = engine::ParseShader(again);
    FUZZ_CHECK(t && t->vertexSource == s->vertexSource && t->fragmentSource == s->fragmentSource);
    return 0;
}
