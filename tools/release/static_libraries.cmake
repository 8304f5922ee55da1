# static_libraries.cmake: what Tk needs, for the shipped binary. Every
# library but glibc's and libX11 is linked from its static archive, so the
# binary runs on any x86-64 Linux with glibc and libX11; fontconfig is a
# newer release built into SETUP_FONTCONFIG_PREFIX (tools/release.sh does
# both in a Debian 11 root). Sets TK_LINK_LIBRARIES.

set(SETUP_FONTCONFIG_PREFIX /opt/fontconfig CACHE PATH
  "Prefix of the static fontconfig the shipped binary links")

# static_archive(<var> <name>...): the first static archive lib<name>.a
# found, into <var>; fails without one.
function(static_archive var)
  set(files "")
  foreach(name ${ARGN})
    list(APPEND files lib${name}.a)
  endforeach()
  find_library(${var} NAMES ${files})
  if(NOT ${var})
    message(FATAL_ERROR "no static archive of ${ARGN} (install its -dev package)")
  endif()
endfunction()

find_library(FONTCONFIG_STATIC_LIBRARY libfontconfig.a
  PATHS ${SETUP_FONTCONFIG_PREFIX}/lib NO_DEFAULT_PATH)
if(NOT FONTCONFIG_STATIC_LIBRARY)
  message(FATAL_ERROR "no libfontconfig.a under ${SETUP_FONTCONFIG_PREFIX}/lib")
endif()
static_archive(XFT_STATIC_LIBRARY Xft)
static_archive(FREETYPE_STATIC_LIBRARY freetype)
static_archive(PNG_STATIC_LIBRARY png16 png)
static_archive(BROTLIDEC_STATIC_LIBRARY brotlidec-static brotlidec)
static_archive(BROTLICOMMON_STATIC_LIBRARY brotlicommon-static brotlicommon)
static_archive(EXPAT_STATIC_LIBRARY expat)
static_archive(Z_STATIC_LIBRARY z)
static_archive(XSS_STATIC_LIBRARY Xss)
static_archive(XRENDER_STATIC_LIBRARY Xrender)
static_archive(XEXT_STATIC_LIBRARY Xext)

# In the order the linker needs: each archive before those it uses.
set(TK_LINK_LIBRARIES
  ${XFT_STATIC_LIBRARY} ${FONTCONFIG_STATIC_LIBRARY} ${FREETYPE_STATIC_LIBRARY}
  ${PNG_STATIC_LIBRARY} ${BROTLIDEC_STATIC_LIBRARY} ${BROTLICOMMON_STATIC_LIBRARY}
  ${EXPAT_STATIC_LIBRARY} ${Z_STATIC_LIBRARY}
  ${XSS_STATIC_LIBRARY} ${XRENDER_STATIC_LIBRARY} ${XEXT_STATIC_LIBRARY}
  X11::X11 ${CMAKE_DL_LIBS} Threads::Threads m)

# Whatever else links the libraries' imported targets gets the same
# archives, never their shared objects (in every configuration).
function(use_archive target archive)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${archive}
    IMPORTED_LOCATION_RELEASE ${archive} IMPORTED_LOCATION_DEBUG ${archive})
endfunction()
use_archive(X11::Xft ${XFT_STATIC_LIBRARY})
use_archive(Fontconfig::Fontconfig ${FONTCONFIG_STATIC_LIBRARY})
use_archive(Freetype::Freetype ${FREETYPE_STATIC_LIBRARY})
use_archive(ZLIB::ZLIB ${Z_STATIC_LIBRARY})
use_archive(X11::Xss ${XSS_STATIC_LIBRARY})
use_archive(X11::Xrender ${XRENDER_STATIC_LIBRARY})
use_archive(X11::Xext ${XEXT_STATIC_LIBRARY})
