# Fails the build with a clear message when the recorded piano samples have not been
# installed; writes STAMP otherwise.
foreach(name C2v10 C4v10 C7v10)
  if(NOT EXISTS "${SAMPLE_DIR}/${name}.ogg")
    message(FATAL_ERROR
      "The piano samples are missing (${SAMPLE_DIR}).\n"
      "Install them by running `npm ci` in the repository root, then build again.")
  endif()
endforeach()
file(WRITE "${STAMP}" "ok\n")
