// Draws one group of the app's textures into the asset root.
//
//   gen_textures <asset root> <group> [stamp file]
//   groups: keys-low, keys-high, keyboard-extras, staff, menu, intro, digits
#include <cstdio>
#include <cstring>
#include <fstream>

#include "textures.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <asset root> <group> [stamp]\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const std::string group = argv[2];
    if (group == "keys-low") tools::MakeKeyTextures(root, 0, 3);
    else if (group == "keys-high") tools::MakeKeyTextures(root, 4, 6);
    else if (group == "keyboard-extras") tools::MakeKeyboardExtras(root);
    else if (group == "staff") tools::MakeStaffTextures(root);
    else if (group == "menu") tools::MakeMenuTextures(root);
    else if (group == "intro") tools::MakeIntroTextures(root);
    else if (group == "digits") tools::MakeDigitTextures(root);
    else {
        std::fprintf(stderr, "unknown texture group '%s'\n", argv[2]);
        return 2;
    }
    if (argc > 3) std::ofstream(argv[3]) << "ok\n";
    return 0;
}
