// Pins the loaded GL driver's libraries (see gl_driver.h).
#include "engine/platform/native/gl_driver.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace engine::native {

// Works only on libraries loaded by now, so call it once the context exists.
void PinGlDriver() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            // RTLD_NOLOAD loads nothing new; RTLD_NODELETE keeps the library mapped past its last
            // dlclose.
            if (name && *name && (std::strstr(name, "_dri.so") || std::strstr(name, "libEGL_mesa") ||
                                  std::strstr(name, "libGLX_mesa") || std::strstr(name, "libgallium")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero continues the walk, since several libraries may match.
            return 0;
        },
        nullptr);
}

}  // namespace engine::native
