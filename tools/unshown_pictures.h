// The pictures that the program's scenes load and never draw. The web bundle ships each as
// a single texel (web_pack.cpp), so that a phone does not download them; a test checks
// that neither the intro nor the game scene draws any of them.
#pragma once

namespace tools {

// Resource paths, or the start of them: a picture and its levels ("<path>@1" and on).
constexpr const char* kUnshownPictures[] = {
    "Image/SheetMusic/SheetMusic",  // the staff's background: loaded, never drawn
    "Image/SheetMusic/Bass",        // the clefs: no component draws them
    "Image/SheetMusic/Violin",
    "UI/Texture/",                  // the digit strips: only the gallery draws them
};

}  // namespace tools
