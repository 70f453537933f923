// Where the keys lie within an octave, as fractions of the octave width: the touch zones
// of the upper band (black keys and the white keys between them) and of the lower band
// (the full width of the white keys), shared by the press samples and the drawing.
#pragma once

namespace Tonvale::key_zones {

struct Zone {
    float start, width;
};
inline constexpr float kBlackKeyWidth = 0.069444f;
inline constexpr Zone kBlackUpper[5] = {
    {0.0904f, kBlackKeyWidth}, {0.2634f, kBlackKeyWidth}, {0.518f, kBlackKeyWidth},
    {0.677083f, kBlackKeyWidth}, {0.837f, kBlackKeyWidth},
};
// The narrow gaps between the upper zones belong to no key.
inline constexpr Zone kWhiteUpper[7] = {
    {0.0f, 0.09f},        {0.161f, 0.1f},       {0.3355f, 0.0895f}, {0.4278f, 0.088f},
    {0.5885416f, 0.088f}, {0.7465277f, 0.088f}, {0.91f, 0.089f},
};
// Width of a white key in the lower band, and of the last one of an octave, which is
// a little wider: the octave's white keys end at 0.998 of its width.
inline constexpr float kWhiteKeyWidth = 0.1425f;
inline constexpr float kLastWhiteKeyWidth = 0.143f;
// The upper band is 60% of the keys' height, the lower band the rest.
inline constexpr float kUpperBand = 0.6f;
inline constexpr float kLowerBand = 0.4f;

}  // namespace Tonvale::key_zones
