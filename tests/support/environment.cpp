// The environment of every test process and of the programs it runs, set before main:
// one rasteriser thread, SDL's offscreen driver, and no shader disk cache. A cold cache
// is written by Mesa's own thread while a process ends; that is state carried from run
// to run, and on a fresh machine LeakSanitizer's end-of-process check crashes on it.
// Values already in the environment stay.
#include <cstdlib>

namespace {

const bool kEnvironmentSet = [] {
    setenv("LP_NUM_THREADS", "1", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    return true;
}();

}  // namespace
