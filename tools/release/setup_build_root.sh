#!/usr/bin/env bash
# setup_build_root.sh ROOT: finishes the release build root. It builds a
# static fontconfig from Debian 13's source package into /opt/fontconfig
# of the root, configured as Debian configures its own (configuration in
# /etc/fonts, system cache in /var/cache/fontconfig), because Debian 11's
# fontconfig 2.13 warns about and ignores parts of the configuration of
# newer releases; 2.15 reads that of Debian 11 to 13 alike.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$1
source_dir=$root/usr/src/fontconfig
mkdir -p "$source_dir"
"$here/fontconfig_source.sh" trixie "$source_dir" 2>/dev/null
rm -rf "$source_dir/apt"
"$here/in_root.sh" "$root" --proc -- bash -euc '
  cd /usr/src/fontconfig
  rm -rf source
  dpkg-source -x --no-check fontconfig_*.dsc source >/dev/null
  cd source
  # The patches leave the generated build files older than their sources;
  # those generated files still serve, so autotools are not needed.
  find . \( -name Makefile.am -o -name configure.ac -o -name "*.m4" \) \
    -exec touch -d 2000-01-01 {} +
  ./configure --prefix=/opt/fontconfig --sysconfdir=/etc --localstatedir=/var \
    --with-add-fonts=/usr/local/share/fonts \
    --disable-shared --enable-static --disable-docs --disable-nls \
    CFLAGS="-O2 -fPIC" >../configure.log 2>&1 || { tail -n 40 ../configure.log; exit 1; }
  make -j "$(nproc)" >../make.log 2>&1 &&
    make -C src install >>../make.log 2>&1 &&
    make install-pkgconfigDATA >>../make.log 2>&1 &&
    make -C fontconfig install >>../make.log 2>&1 ||
    { tail -n 40 ../make.log; exit 1; }
'
