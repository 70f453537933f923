// Keeps the GL driver loaded until the process ends, for the native backends. The driver
// (Mesa's DRI driver and its EGL vendor library) is unloaded when the context goes; what
// its globals still held then looks like a leak to the sanitizer build, with no name to
// tell. Pinning the already loaded driver costs nothing and keeps those reports out.
#pragma once

namespace engine::native {

void PinGlDriver();

}  // namespace engine::native
