# The audio worklet's part of the web build, included by web.cmake: the mixer's own small
# wasm module (tonvale-mixer.wasm: the engine's audio code and the worklet's few exported
# functions, no JavaScript runtime; the worklet instantiates it from bytes the page posts)
# and the worklet's script. The page's loader of both is web/audio_loader.js; the main
# thread's side is in the backend's library (tonvale_library.js).

set(TONVALE_WEB_AUDIO "${CMAKE_SOURCE_DIR}/src/engine/platform/web")

add_executable(tonvale_mixer
  "${TONVALE_WEB_AUDIO}/worklet/mixer_module.cpp"
  "${CMAKE_SOURCE_DIR}/src/engine/audio/mixer.cpp"
  "${CMAKE_SOURCE_DIR}/src/engine/audio/mixer_host.cpp"
  "${CMAKE_SOURCE_DIR}/src/engine/audio/spectrum.cpp"
  "${CMAKE_SOURCE_DIR}/src/engine/resources/packed_samples.cpp")
set_target_properties(tonvale_mixer PROPERTIES OUTPUT_NAME "tonvale-mixer" SUFFIX ".wasm")
target_include_directories(tonvale_mixer PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_compile_options(tonvale_mixer PRIVATE ${TONVALE_WARNINGS} ${TONVALE_FLOAT_FLAGS} -fno-exceptions -fno-rtti)
# Its memory starts at 64 MiB, room for the piano's clips (49 MB), so that it need not
# grow on the audio thread while the intro plays (where growing copies the memory, as on
# 32-bit phones, that would take longer than a quantum); the pages nothing has touched
# take no memory. It still grows if a larger bundle needs it (the worklet refreshes its
# views when told). A small stack: the mixer keeps no large arrays on it.
target_link_options(tonvale_mixer PRIVATE
  --no-entry -sSTANDALONE_WASM -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=65536
  -fno-exceptions)

# The worklet's script, by the name the page loads it by (the site hashes it with the rest).
set(TONVALE_WORKLET_SCRIPT "${CMAKE_BINARY_DIR}/tonvale-mixer-worklet.js")
add_custom_command(
  OUTPUT "${TONVALE_WORKLET_SCRIPT}"
  COMMAND ${CMAKE_COMMAND} -E copy "${TONVALE_WEB_AUDIO}/mixer_worklet.js" "${TONVALE_WORKLET_SCRIPT}"
  DEPENDS "${TONVALE_WEB_AUDIO}/mixer_worklet.js"
  VERBATIM)
add_custom_target(worklet_script ALL DEPENDS "${TONVALE_WORKLET_SCRIPT}")
add_dependencies(tonvale tonvale_mixer worklet_script)
