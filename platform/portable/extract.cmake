# platform_portable_extract: reading icons out of PE, NE and icon files and
# decoding the chosen image as ExtractIconA does. Pure functions over bytes,
# plus a read-only file mapping.
find_package(PNG REQUIRED)
add_library(platform_portable_extract STATIC
  ${CMAKE_CURRENT_LIST_DIR}/icon_directory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_extract.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_scale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mapped_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ne_resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe_resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_image.cpp
)
target_link_libraries(platform_portable_extract PUBLIC platform_core PRIVATE PNG::PNG)
nemivar_target_defaults(platform_portable_extract)
