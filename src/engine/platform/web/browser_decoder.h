// The browser's own decoders behind the engine's OffloadDecoder: createImageBitmap for
// opaque pictures, an OfflineAudioContext's decodeAudioData for clips. Both work off the
// page's main thread, where a decode of ours would hold up the frames and the audio
// callback (a key picture takes 30 to 70 ms with stb_image here, a clip 10 ms with
// stb_vorbis). What comes back is copied in as DecodeImage and DecodeAudio would give it.
#pragma once

#include "engine/platform/platform.h"

namespace engine {

// The one decoder of the page: the library's answers find their requests through it.
OffloadDecoder& BrowserDecoder();

}  // namespace engine
