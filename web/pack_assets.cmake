# Runs the native packing tool (tools/web_pack.cpp) that makes the web asset root, with a
# clear word when the native build that holds it is not there yet.
if(NOT EXISTS "${TOOL}" OR NOT IS_DIRECTORY "${FROM}")
  message(FATAL_ERROR "The web bundle is made from a native build: build its `assets` and "
                      "`tonvale_web_pack` targets first (scripts/web.sh does), or set TONVALE_NATIVE_BUILD")
endif()
execute_process(COMMAND "${TOOL}" "${FROM}" "${TO}" "${QUALITY}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packing the web assets failed")
endif()
