# same_embedded_data.cmake: the data the program embeds is the same bytes
# wherever and whenever it is made, as a shipped binary that is the same
# from any checkout needs. Some of the build's generated sources (encoding
# tables, compressed, and the setup script) are made again now, in
# WORK_DIR, by the steps gen/encodings.cmake and gen/texts.cmake run, and
# compared with the build's own, made in the build directory when it was
# built. Each compressed table's gzip header holds no time and no file
# name; the index of the texts names no file by a path of the checkout or
# the build directory.
#
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -DGZIP=<gzip>
#         -DTCL_ENCODING_DIR=<dir> -DWORK_DIR=<dir> -P same_embedded_data.cmake

foreach(required BUILD_DIR SOURCE_DIR GZIP TCL_ENCODING_DIR WORK_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "same_embedded_data.cmake: ${required} is not set")
  endif()
endforeach()

set(failures "")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# run_step(<script> <args>...): one generator step, as a custom command
# of the build runs it.
function(run_step script)
  execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN} -P ${SOURCE_DIR}/gen/${script}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gen/${script} failed (${status})")
  endif()
endfunction()

# expect_same(<made now> <made by the build>): adds a failure unless the
# two files hold the same bytes.
function(expect_same now built)
  file(SHA256 ${now} now_sum)
  file(SHA256 ${built} built_sum)
  if(NOT now_sum STREQUAL built_sum)
    set(failures "${failures}\n  ${now} differs from ${built}" PARENT_SCOPE)
  endif()
endfunction()

# Small and large tables, names with and without a hyphen.
foreach(name ascii cp1252 iso2022-jp big5)
  string(MAKE_C_IDENTIFIER "encoding_${name}" identifier)
  set(compressed ${WORK_DIR}/${name}.enc.gz)
  run_step(deflate.cmake -DINPUT=${TCL_ENCODING_DIR}/${name}.enc -DOUTPUT=${compressed}
    -DGZIP=${GZIP})
  run_step(embed.cmake -DINPUT=${compressed} -DOUTPUT=${WORK_DIR}/${name}.cc
    -DNAME=${identifier})
  expect_same(${compressed} ${BUILD_DIR}/gen/encoding/${name}.enc.gz)
  expect_same(${WORK_DIR}/${name}.cc ${BUILD_DIR}/gen/encoding/${name}.cc)
  # ID1 ID2 CM FLG MTIME(4): no FNAME flag (8), no time.
  file(READ ${compressed} header HEX LIMIT 8)
  string(SUBSTRING "${header}" 6 2 flags)
  string(SUBSTRING "${header}" 8 8 mtime)
  math(EXPR has_name "0x${flags} & 8")
  if(NOT header MATCHES "^1f8b08" OR has_name OR NOT mtime STREQUAL "00000000")
    set(failures "${failures}\n  ${name}.enc.gz: gzip header ${header} holds a name or a time")
  endif()
endforeach()

run_step(embed.cmake -DINPUT=${SOURCE_DIR}/scripts/setupproc.tcl
  -DOUTPUT=${WORK_DIR}/setupproc.cc -DNAME=setupproc)
expect_same(${WORK_DIR}/setupproc.cc ${BUILD_DIR}/gen/setupproc.cc)

file(READ ${BUILD_DIR}/gen/builtin_index.cc index)
foreach(dir ${SOURCE_DIR} ${BUILD_DIR})
  string(FIND "${index}" "\"${dir}/" at)
  if(NOT at EQUAL -1)
    set(failures "${failures}\n  gen/builtin_index.cc names a file by its path in ${dir}")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "the embedded data depends on where or when it is made:${failures}")
endif()
message(STATUS "the embedded data made again elsewhere is the same")
