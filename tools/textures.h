// The texture groups; each writes its PNG files under the asset root.
#pragma once

#include <string>

namespace tools {

// Key pictures of travel stages first..last.
void MakeKeyTextures(const std::string& root, int first, int last);
// Red felt strip and key name glyphs.
void MakeKeyboardExtras(const std::string& root);
void MakeStaffTextures(const std::string& root);
void MakeMenuTextures(const std::string& root);
void MakeIntroTextures(const std::string& root);
void MakeDigitTextures(const std::string& root);

}  // namespace tools
