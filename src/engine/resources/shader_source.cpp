// The shader file format: GLSL ES 3.00 bodies (without the #version line) in one text
// file, split by marker lines. A marker is a line comment at the start of a line
// (spaces before it allowed), followed by the end of the line or by more comment text:
//   // @vertex      the vertex stage starts on the next line
//   // @fragment    the fragment stage starts on the next line, and the vertex stage ends
//   // @blend off   anywhere: draw without alpha blending
// Text before "// @vertex" is a header comment and belongs to neither stage. A marker
// inside another line (such as "// @vertex // @fragment") is part of that line's comment,
// not a marker, so every stage is exactly the lines between its marker and the next.
#include "engine/resources/resources.h"

namespace engine {

namespace {

// Whether `line` is the marker line `marker`.
bool IsMarker(std::string_view line, std::string_view marker) {
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string_view::npos || line.compare(p, marker.size(), marker) != 0) return false;
    p += marker.size();
    return p == line.size() || line[p] == ' ' || line[p] == '\t' || line[p] == '\r' || line[p] == '\n';
}

ShaderHandle Refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return nullptr;
}

}  // namespace

ShaderHandle ParseShader(std::string_view src, std::string* why) {
    constexpr size_t none = std::string_view::npos;
    // Where each marker line starts, and where the line after it starts.
    size_t vertexLine = none, vertexBody = none, fragmentLine = none, fragmentBody = none;
    bool blend = true;
    for (size_t at = 0; at < src.size();) {
        const size_t newline = src.find('\n', at);
        const size_t next = newline == none ? src.size() : newline + 1;
        const std::string_view line = src.substr(at, next - at);
        if (IsMarker(line, "// @vertex")) {
            if (vertexLine != none) return Refuse(why, "has two '// @vertex' lines");
            vertexLine = at;
            vertexBody = next;
        } else if (IsMarker(line, "// @fragment")) {
            if (fragmentLine != none) return Refuse(why, "has two '// @fragment' lines");
            fragmentLine = at;
            fragmentBody = next;
        } else if (IsMarker(line, "// @blend off")) {
            blend = false;
        }
        at = next;
    }
    if (vertexLine == none) return Refuse(why, "has no '// @vertex' line");
    if (fragmentLine == none) return Refuse(why, "has no '// @fragment' line");
    if (fragmentLine < vertexLine) return Refuse(why, "has its '// @fragment' line before its '// @vertex' line");

    auto shader = std::make_shared<Shader>();
    // Both are line starts and the fragment marker comes later, so it starts at or after
    // the line that follows the vertex marker.
    shader->vertexSource = std::string(src.substr(vertexBody, fragmentLine - vertexBody));
    shader->fragmentSource = std::string(src.substr(fragmentBody));
    shader->blend = blend;
    return shader;
}

}  // namespace engine
