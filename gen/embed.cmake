# Turns one file into a built-in text: a NUL-terminated, read-only
# character array with external linkage, plus its length.
#
#   cmake -DINPUT=<file> -DOUTPUT=<file.cc> -DNAME=<identifier> -P embed.cmake
#
# Bytes are written as hexadecimal character escapes ('\xNN'), so quotes,
# backslashes, "??" sequences, UTF-8 and bytes above 127 arrive unchanged.

foreach(required INPUT OUTPUT NAME)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed.cmake: ${required} is not set")
  endif()
endforeach()
if(NOT NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
  message(FATAL_ERROR "embed.cmake: '${NAME}' is not a C identifier")
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")

# 32 bytes (64 hex digits) per line of output.
set(body "")
set(offset 0)
while(offset LESS digits)
  string(SUBSTRING "${hex}" ${offset} 64 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chunk "${chunk}")
  string(APPEND body "  ${chunk}\n")
  math(EXPR offset "${offset} + 64")
endwhile()

# The input by its name alone: the source is the same in every build
# directory.
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${input_name} by gen/embed.cmake; do not edit.
#include <cstddef>

extern const char ${NAME}[];
extern const std::size_t ${NAME}_size;

const char ${NAME}[] = {
${body}  0
};
const std::size_t ${NAME}_size = ${size};
")
# Only touch the output when it changed, so dependants are not rebuilt.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
file(REMOVE "${OUTPUT}.tmp")
