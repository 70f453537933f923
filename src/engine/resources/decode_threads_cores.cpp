// How many threads decode pictures, where the build has threads (the native build): a
// few, fewer on a small machine. The build picks this file or decode_threads_none.cpp.
#include <algorithm>
#include <thread>

#include "engine/resources/resources.h"

namespace engine {

int Resources::DecodeThreads() { return (int)std::min(4u, std::thread::hardware_concurrency()); }

}  // namespace engine
