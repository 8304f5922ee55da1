# Compresses one file in the gzip format, which zlib's inflate reads back:
#
#   cmake -DINPUT=<file> -DOUTPUT=<file.gz> -DGZIP=<gzip program> -P deflate.cmake
#
# The gzip trailer keeps the original length, so the reader knows a file's
# size without inflating it. The header holds neither the file's name nor
# a time (gzip -n; CMake's own archive writer stamps the build's time
# there): the same file gives the same bytes in any build directory, at
# any time, and so does the shipped binary that holds them.

foreach(required INPUT OUTPUT GZIP)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "deflate.cmake: ${required} is not set")
  endif()
endforeach()

execute_process(COMMAND "${GZIP}" -9 -n -c "${INPUT}"
  OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "deflate.cmake: ${GZIP} could not compress ${INPUT} (${status})")
endif()
