# Compresses one file in the gzip format, which zlib's inflate reads back:
#
#   cmake -DINPUT=<file> -DOUTPUT=<file.gz> -P deflate.cmake
#
# The gzip trailer keeps the original length, so the reader knows a file's
# size without inflating it.

foreach(required INPUT OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "deflate.cmake: ${required} is not set")
  endif()
endforeach()

file(ARCHIVE_CREATE OUTPUT "${OUTPUT}" PATHS "${INPUT}" FORMAT raw COMPRESSION GZip)
