# quarnel_embed_resource(TARGET target FILE path NAME symbol)
# Compiles the bytes of a file into target as
#   namespace resources { extern const unsigned char symbol[]; extern const std::size_t symbol_size; }
# The file is read again whenever it changes.
function(quarnel_embed_resource)
  cmake_parse_arguments(R "" "TARGET;FILE;NAME" "" ${ARGN})
  file(READ "${R_FILE}" _hex HEX)
  string(LENGTH "${_hex}" _digits)
  math(EXPR _size "${_digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/resource_${R_NAME}.cpp")
  file(CONFIGURE OUTPUT "${_out}" CONTENT
"// Generated from ${R_FILE}; do not edit.
#include <cstddef>
namespace resources {
extern const unsigned char ${R_NAME}[] = {${_bytes}};
extern const std::size_t ${R_NAME}_size = ${_size};
}  // namespace resources
" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${R_FILE}")
  target_sources(${R_TARGET} PRIVATE "${_out}")
endfunction()
