# The library's sources, for every build that makes it (CMakeLists.txt natively,
# web/web.cmake for the browser, tests/fuzz for the fuzzers' share of it): everything in
# src/ but the programs' main files, with what each target has of its own picked here,
# by file, as the build picks and not the preprocessor.
#
#   TONVALE_SOURCES         the same on every target
#   TONVALE_NATIVE_SOURCES  the desktop's: its platform backends, libpng and
#                           libvorbisfile, threads to decode pictures on
#   TONVALE_WEB_SOURCES     the browser's: its backend and page, stb_image and
#                           stb_vorbis, no decoding threads
#   TONVALE_NATIVE_DECODERS, TONVALE_WEB_DECODERS  the resource store's part of the two
#   TONVALE_NATIVE_MAIN, TONVALE_WEB_MAIN          the programs' main files
#   TONVALE_WEB_LIBRARY     the browser backend's JavaScript (linked with --js-library)

set(_src "${CMAKE_SOURCE_DIR}/src")

set(TONVALE_NATIVE_DECODERS "${_src}/engine/resources/png_libpng.cpp"
                            "${_src}/engine/resources/vorbis_libvorbisfile.cpp"
                            "${_src}/engine/resources/decode_threads_cores.cpp")
set(TONVALE_WEB_DECODERS "${_src}/engine/resources/png_stb.cpp"
                         "${_src}/engine/resources/vorbis_stb.cpp"
                         "${_src}/engine/resources/decode_threads_none.cpp")

# The platform backends: one folder each under src/engine/platform/. The native build
# links two, the window (sdl/) and headless/, with what they share (native/).
file(GLOB TONVALE_NATIVE_BACKEND CONFIGURE_DEPENDS "${_src}/engine/platform/sdl/*.cpp"
     "${_src}/engine/platform/headless/*.cpp" "${_src}/engine/platform/native/*.cpp")
file(GLOB TONVALE_WEB_BACKEND CONFIGURE_DEPENDS "${_src}/engine/platform/web/*.cpp")
set(TONVALE_WEB_LIBRARY "${_src}/engine/platform/web/tonvale_library.js")

set(TONVALE_NATIVE_MAIN "${_src}/app/main.cpp")
file(GLOB TONVALE_WEB_MAIN CONFIGURE_DEPENDS "${_src}/app/web/*.cpp")

file(GLOB_RECURSE TONVALE_SOURCES CONFIGURE_DEPENDS "${_src}/*.cpp")
list(FILTER TONVALE_SOURCES EXCLUDE REGEX "/src/engine/platform/[^/]+/")
list(REMOVE_ITEM TONVALE_SOURCES ${TONVALE_NATIVE_DECODERS} ${TONVALE_WEB_DECODERS}
                                 ${TONVALE_NATIVE_MAIN} ${TONVALE_WEB_MAIN})

set(TONVALE_NATIVE_SOURCES ${TONVALE_SOURCES} ${TONVALE_NATIVE_BACKEND} ${TONVALE_NATIVE_DECODERS})
set(TONVALE_WEB_SOURCES ${TONVALE_SOURCES} ${TONVALE_WEB_BACKEND} ${TONVALE_WEB_DECODERS})
unset(_src)
