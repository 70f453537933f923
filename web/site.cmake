# The web build's site, included by web.cmake: ${CMAKE_BINARY_DIR}/site, the folder to
# copy to a static host as it is (the page as index.html, the service worker, the
# manifest and every other file with its content's hash in its name; see web/site.mjs).
# The app icons are drawn by the native build's icon tool (tools/gen_icons.cpp), as the
# asset bundle is packed by its packing tool.

find_program(TONVALE_NODE NAMES node nodejs REQUIRED)
set(TONVALE_ICON_TOOL "${TONVALE_NATIVE_BUILD}/tools/tonvale_gen_icons")
set(TONVALE_ICONS "${CMAKE_BINARY_DIR}/icons")
set(TONVALE_ICON_FILES "${TONVALE_ICONS}/icon-192.png" "${TONVALE_ICONS}/icon-512.png"
                       "${TONVALE_ICONS}/icon-maskable-512.png")
if(NOT EXISTS "${TONVALE_ICON_TOOL}")
  message(WARNING "No icon tool at ${TONVALE_ICON_TOOL}: build the native `tonvale_gen_icons` "
                  "target first (scripts/setup.sh web does)")
endif()
add_custom_command(
  OUTPUT ${TONVALE_ICON_FILES}
  COMMAND "${TONVALE_ICON_TOOL}" "${TONVALE_ICONS}"
  DEPENDS "${TONVALE_ICON_TOOL}"
  COMMENT "Drawing the app icons"
  VERBATIM)

# Re-made on every build, as the bundle is: hashing the files takes a moment, and a file
# whose hashed name is already there is not copied again.
file(GLOB TONVALE_PAGE_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/web/*.js" "${CMAKE_SOURCE_DIR}/web/*.html")
add_custom_target(site ALL
  COMMAND "${TONVALE_NODE}" "${CMAKE_SOURCE_DIR}/web/site.mjs" "${CMAKE_BINARY_DIR}" "${TONVALE_ICONS}"
          "${CMAKE_BINARY_DIR}/site"
  DEPENDS ${TONVALE_ICON_FILES} ${TONVALE_PAGE_FILES} "${CMAKE_SOURCE_DIR}/web/site.mjs"
  COMMENT "Making the site in ${CMAKE_BINARY_DIR}/site"
  VERBATIM)
add_dependencies(site tonvale bundle)
