// The frame's draw command list.
#include "engine/render/draw_list.h"

namespace engine {

// Commands index into the other arrays, so all empty together; vectors keep their capacity.
void DrawList::Clear() {
    commands.clear();
    immediateVertices.clear();
    params.clear();
    matrices.clear();
    text.clear();
    keepAlive.clear();
}

// Searches only this command's slice of params; the pointer returned dangles once params
// reallocates or is cleared.
const ParamValue* DrawList::ParamOf(const DrawCommand& c, std::string_view name) const {
    int id = ParamId(name);
    for (int i = 0; i < c.paramCount; ++i)
        if (params[c.paramFirst + i].id == id) return &params[c.paramFirst + i];
    return nullptr;
}

}  // namespace engine
