# The audio worklet's part of the web build, included by web.cmake: the mixer's own small
# wasm module (tonvale-mixer.wasm: the engine's audio code and the worklet's few exported
# functions, no JavaScript runtime; the worklet instantiates it from bytes the page posts),
# the worklet's script, the page's audio loader, and the main thread's side linked into
# the program as a JavaScript library.

set(TONVALE_WEB_AUDIO "${CMAKE_SOURCE_DIR}/src/engine/platform/web")

add_executable(tonvale_mixer
  "${TONVALE_WEB_AUDIO}/worklet/mixer_module.cpp"
  "${CMAKE_SOURCE_DIR}/src/engine/audio/mixer.cpp"
  "${CMAKE_SOURCE_DIR}/src/engine/audio/mixer_host.cpp"
  "${CMAKE_SOURCE_DIR}/src/engine/audio/spectrum.cpp")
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

# The scripts the page loads, by the names it loads them by.
foreach(pair "mixer_worklet.js:tonvale-mixer-worklet.js" "audio_loader.js:tonvale-audio.js")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(
    OUTPUT "${CMAKE_BINARY_DIR}/${to}"
    COMMAND ${CMAKE_COMMAND} -E copy "${TONVALE_WEB_AUDIO}/${from}" "${CMAKE_BINARY_DIR}/${to}"
    DEPENDS "${TONVALE_WEB_AUDIO}/${from}"
    VERBATIM)
  list(APPEND TONVALE_AUDIO_SCRIPTS "${CMAKE_BINARY_DIR}/${to}")
endforeach()
add_custom_target(audio_scripts ALL DEPENDS ${TONVALE_AUDIO_SCRIPTS})
add_dependencies(tonvale tonvale_mixer audio_scripts)

target_link_options(tonvale PRIVATE "--js-library=${TONVALE_WEB_AUDIO}/web_audio.js")
set_property(TARGET tonvale APPEND PROPERTY LINK_DEPENDS "${TONVALE_WEB_AUDIO}/web_audio.js")
