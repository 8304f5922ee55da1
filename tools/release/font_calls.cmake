# font_calls.cmake: the linker options that send Tk's font calls through
# shell/ship/font_library.c in the shipped binary, into SETUP_FONT_WRAP_OPTIONS
# (-Wl,--wrap=<name> for each function listed in shell/ship/font_calls.h).
# Fails when Tk calls a font library function that the list lacks: such a
# call would reach the linked copies even where the system's library was
# chosen, and mix the objects of the two.

file(READ ${PROJECT_SOURCE_DIR}/shell/ship/font_calls.h list_text)
string(REGEX MATCHALL "CALL\\((Fc|Xft)[A-Za-z0-9_]*" entries "${list_text}")
set(wrapped "")
foreach(entry ${entries})
  string(REPLACE "CALL(" "" name "${entry}")
  list(APPEND wrapped ${name})
endforeach()

# The font functions libtk8.6.a uses: its undefined symbols of Xft,
# fontconfig, FreeType and XRender.
execute_process(COMMAND ${CMAKE_NM} --undefined-only --format=posix ${TK_STATIC_LIBRARY}
  OUTPUT_VARIABLE tk_undefined RESULT_VARIABLE nm_status)
if(NOT nm_status EQUAL 0)
  message(FATAL_ERROR "${CMAKE_NM} could not read ${TK_STATIC_LIBRARY}")
endif()
string(REGEX MATCHALL "(^|\n)(Xft|Fc|FT_|XRender)[A-Za-z0-9_]*" tk_font_calls "${tk_undefined}")
set(SETUP_FONT_WRAP_OPTIONS "")
foreach(name ${tk_font_calls})
  string(STRIP "${name}" name)
  if(NOT name IN_LIST wrapped)
    message(FATAL_ERROR "Tk calls ${name}, which shell/ship/font_calls.h does not list")
  endif()
endforeach()
foreach(name ${wrapped})
  list(APPEND SETUP_FONT_WRAP_OPTIONS -Wl,--wrap=${name})
endforeach()
