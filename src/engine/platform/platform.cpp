// The parts of the platform interface that every backend shares.
#include "engine/platform/platform.h"

namespace engine {

void Platform::RunFrames(std::function<bool()> frame) {
    while (frame()) {
    }
}

}  // namespace engine
