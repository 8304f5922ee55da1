# aarch64.cmake: the CMake toolchain of the arm64 (aarch64) shipped binary,
# cross-compiled in the release build root (tools/release.sh) with Debian's
# cross compilers. Libraries are the arm64 packages installed beside the
# x86-64 ones (multiarch: /usr/lib/aarch64-linux-gnu); headers and Tcl's
# and Tk's library scripts are the same for both.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(SETUP_FONTCONFIG_PREFIX /opt/fontconfig-aarch64 CACHE PATH
  "Prefix of the static fontconfig the shipped binary links")
# pkg-config (FindFreetype, FindFontconfig) reads the arm64 packages' files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
