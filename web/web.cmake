# The web build, included by the top-level CMakeLists.txt under emscripten (preset `web`):
# the same library of engine and components, with the browser backend instead of the
# native ones (sdl/, headless/ and what they share in native/) and its JavaScript, the
# program's web entry instead of main.cpp (cmake/sources.cmake lists them all), the stb
# decoders compiled in (the native build links Debian's libstb, which emscripten cannot),
# and the page. Output in the build directory: tonvale.js, tonvale.wasm and the asset
# bundle tonvale.data with its loader tonvale-data.js, the mixer's worklet (web/worklet.cmake:
# tonvale-mixer.wasm, tonvale-mixer-worklet.js); then the site made of them and the
# page (web/site.cmake), in site/.
#
# The asset bundle is made from a native build's asset root by that build's packing tool
# (tools/web_pack.cpp): the clips compressed to Ogg Vorbis, everything else as it is.
# Build the native `assets`, `tonvale_web_pack` and `tonvale_gen_icons` targets first
# (scripts/setup.sh web does).

set(TONVALE_NATIVE_BUILD "${CMAKE_SOURCE_DIR}/build/release" CACHE PATH
    "The native build whose asset root and packing tool make the web bundle")
set(TONVALE_OGG_QUALITY "4" CACHE STRING "Vorbis quality of the web clips (-1 to 10)")

include("${CMAKE_SOURCE_DIR}/cmake/sources.cmake")
add_library(tonvale_lib STATIC ${TONVALE_WEB_SOURCES})
target_include_directories(tonvale_lib PUBLIC "${CMAKE_SOURCE_DIR}/src" /usr/include/stb)
# clang (emscripten's compiler) warns of `&` between booleans, which the renderer uses on
# purpose where both sides are always evaluated; GCC, the native compiler, does not.
target_compile_options(tonvale_lib PUBLIC ${TONVALE_WARNINGS} ${TONVALE_FLOAT_FLAGS} -Wno-bitwise-instead-of-logical)
target_compile_definitions(tonvale_lib PUBLIC TONVALE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                              TONVALE_BUILD_ASSET_DIR="/assets")

# The decoders' implementations, from the same stb headers the native build's libstb is
# made of. Third-party code: its own warnings are not ours to fix.
add_library(tonvale_stb STATIC "${CMAKE_SOURCE_DIR}/web/stb_implementations.c")
target_include_directories(tonvale_stb PRIVATE /usr/include/stb)
target_compile_options(tonvale_stb PRIVATE -w)

add_executable(tonvale ${TONVALE_WEB_MAIN})
# The backend's JavaScript: a change to it links the program again.
set_target_properties(tonvale PROPERTIES SUFFIX ".js" LINK_DEPENDS "${TONVALE_WEB_LIBRARY}")
target_link_libraries(tonvale PRIVATE tonvale_lib tonvale_stb)
target_link_options(tonvale PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16777216
  -sENVIRONMENT=web -sEXIT_RUNTIME=0
  "--js-library=${TONVALE_WEB_LIBRARY}"
  -sEXPORTED_FUNCTIONS=_main,_tonvale_start,_tonvale_audio_pull,_tonvale_audio_report,_tonvale_audio_flush,_tonvale_input_frame,_tonvale_picture_pixels,_tonvale_picture_done,_tonvale_clip_samples,_tonvale_clip_done,_malloc
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,FS
  -sFORCE_FILESYSTEM=1)

# The mixer's audio worklet: its own module and script.
include("${CMAKE_SOURCE_DIR}/web/worklet.cmake")

# The asset bundle: the packing tool writes the web asset root (it re-encodes only what
# changed), then emscripten's file packager makes one download of it, mounted at /assets.
set(TONVALE_WEB_ASSETS "${CMAKE_BINARY_DIR}/assets")
set(TONVALE_PACK_TOOL "${TONVALE_NATIVE_BUILD}/tools/tonvale_web_pack")
find_program(TONVALE_FILE_PACKAGER file_packager.py
             PATHS "${EMSCRIPTEN_ROOT_PATH}/tools" /usr/share/emscripten/tools NO_DEFAULT_PATH)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(bundle ALL
  COMMAND ${CMAKE_COMMAND} -DTOOL=${TONVALE_PACK_TOOL} -DFROM=${TONVALE_NATIVE_BUILD}/assets
          -DTO=${TONVALE_WEB_ASSETS} -DQUALITY=${TONVALE_OGG_QUALITY}
          -P "${CMAKE_SOURCE_DIR}/web/pack_assets.cmake"
  COMMAND ${Python3_EXECUTABLE} ${TONVALE_FILE_PACKAGER} "${CMAKE_BINARY_DIR}/tonvale.data"
          --preload "${TONVALE_WEB_ASSETS}@/assets" --js-output=${CMAKE_BINARY_DIR}/tonvale-data.js
          --no-node
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  COMMENT "Packing the web asset bundle"
  VERBATIM)

# The site: the page, its scripts, the service worker, the manifest and the icons with the
# program and the bundle, in one folder for any static host.
include("${CMAKE_SOURCE_DIR}/web/site.cmake")
