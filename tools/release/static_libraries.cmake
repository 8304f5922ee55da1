# static_libraries.cmake: the libraries Tk needs, for the shipped binary.
# Every one but glibc's and libX11 is linked from its static archive, so
# the binary runs on any Linux of its machine (x86-64, arm64) with glibc
# and libX11: the imported targets of the libraries (X11::Xft,
# Fontconfig::Fontconfig, ...) are pointed at their archives, with the
# archives each one needs in turn. Fontconfig is a newer release built
# into SETUP_FONTCONFIG_PREFIX (tools/release.sh does both in a Debian 11
# root, for each machine; aarch64.cmake names the arm64 prefix).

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

# use_archive(<target> <archive> <needs>...): the imported target links
# the archive (in every configuration), followed by what it needs.
function(use_archive target archive)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${archive}
    IMPORTED_LOCATION_RELEASE ${archive}
    IMPORTED_LOCATION_DEBUG ${archive}
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()
use_archive(ZLIB::ZLIB ${Z_STATIC_LIBRARY})
use_archive(Freetype::Freetype ${FREETYPE_STATIC_LIBRARY}
  ${PNG_STATIC_LIBRARY} ZLIB::ZLIB ${BROTLIDEC_STATIC_LIBRARY} ${BROTLICOMMON_STATIC_LIBRARY} m)
use_archive(Fontconfig::Fontconfig ${FONTCONFIG_STATIC_LIBRARY}
  Freetype::Freetype ${EXPAT_STATIC_LIBRARY})
use_archive(X11::Xrender ${XRENDER_STATIC_LIBRARY} X11::X11)
use_archive(X11::Xft ${XFT_STATIC_LIBRARY}
  Fontconfig::Fontconfig Freetype::Freetype X11::Xrender X11::X11)
use_archive(X11::Xss ${XSS_STATIC_LIBRARY} X11::Xext X11::X11)
use_archive(X11::Xext ${XEXT_STATIC_LIBRARY} X11::X11)
