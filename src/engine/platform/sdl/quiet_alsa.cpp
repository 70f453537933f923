// ALSA's error handler, set through the loaded library itself: SDL loads ALSA at run time
// (and a machine may have none), so the program neither links it nor needs its headers.
#include "engine/platform/sdl/quiet_alsa.h"

#include <dlfcn.h>

namespace engine {

namespace {

// ALSA's snd_lib_error_handler_t.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);

void Silent(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsa() {
    // RTLD_NOLOAD: the library only if it is already there, never loaded on our account.
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&Silent);
    // The handler stays set while SDL holds the library; this drops only our own hold.
    dlclose(alsa);
}

}  // namespace engine
