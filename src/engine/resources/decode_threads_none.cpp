// How many threads decode pictures, where the build has none (the web build: no
// SharedArrayBuffer without cross-origin isolation): none, they decode on the thread that
// uses them. The build picks this file or decode_threads_cores.cpp.
#include "engine/resources/resources.h"

namespace engine {

int Resources::DecodeThreads() { return 0; }

}  // namespace engine
