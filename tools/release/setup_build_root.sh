#!/usr/bin/env bash
# setup_build_root.sh ROOT: finishes the release build root. It adds the
# arm64 architecture with Debian's cross compilers and the arm64 packages
# of the libraries the shipped binary links (the x86-64 -dev packages
# named in $SETUP_CROSS_PACKAGES, each as :arm64: multiarch installs the
# same version beside the x86-64 one, so both binaries link the same
# sources). Then it builds a static fontconfig from Debian 13's source
# package twice, into /opt/fontconfig of the root for x86-64 and
# /opt/fontconfig-aarch64 for arm64, configured as Debian configures its
# own (configuration in /etc/fonts, system cache in /var/cache/fontconfig),
# because Debian 11's fontconfig 2.13 warns about and ignores parts of the
# configuration of newer releases; 2.15 reads that of Debian 11 to 13
# alike.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$1
source_dir=$root/usr/src/fontconfig
mkdir -p "$source_dir"
"$here/fontconfig_source.sh" trixie "$source_dir" 2>/dev/null
rm -rf "$source_dir/apt"
cross=()
for package in ${SETUP_CROSS_PACKAGES:?the x86-64 packages to install for arm64 too}; do
  cross+=("$package:arm64")
done
"$here/in_root.sh" "$root" --proc -- bash -euc '
  dpkg --add-architecture arm64
  export DEBIAN_FRONTEND=noninteractive
  apt-get -qq update
  apt-get -qq install --no-install-recommends crossbuild-essential-arm64 "$@" \
    >/var/log/cross-install.log 2>&1 || { tail -n 40 /var/log/cross-install.log; exit 1; }
  apt-get -qq clean

  # build_fontconfig PREFIX [CONFIGURE-OPTION...]: a fresh build of the
  # source into PREFIX.
  build_fontconfig() {
    local prefix=$1
    shift
    cd /usr/src/fontconfig
    rm -rf source
    dpkg-source -x --no-check fontconfig_*.dsc source >/dev/null
    cd source
    # The patches leave the generated build files older than their sources;
    # those generated files still serve, so autotools are not needed.
    find . \( -name Makefile.am -o -name configure.ac -o -name "*.m4" \) \
      -exec touch -d 2000-01-01 {} +
    ./configure --prefix="$prefix" --sysconfdir=/etc --localstatedir=/var \
      --with-add-fonts=/usr/local/share/fonts \
      --disable-shared --enable-static --disable-docs --disable-nls \
      CFLAGS="-O2 -fPIC" "$@" >../configure.log 2>&1 || { tail -n 40 ../configure.log; exit 1; }
    make -j "$(nproc)" >../make.log 2>&1 &&
      make -C src install >>../make.log 2>&1 &&
      make install-pkgconfigDATA >>../make.log 2>&1 &&
      make -C fontconfig install >>../make.log 2>&1 ||
      { tail -n 40 ../make.log; exit 1; }
  }
  build_fontconfig /opt/fontconfig
  # The arm64 one finds its libraries through the arm64 pkg-config files.
  export PKG_CONFIG_LIBDIR=/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig
  build_fontconfig /opt/fontconfig-aarch64 --host=aarch64-linux-gnu
  rm -rf /usr/src/fontconfig/source
' setup_build_root "${cross[@]}"
