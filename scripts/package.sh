#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package build-pkg/quillory_<version>_<arch>.deb: a release
# build of the program alone (no tests, no benchmark), packed by CPack with
# the dependencies dpkg-shlibdeps finds, then checked with lintian, which
# must report no errors.
#   scripts/package.sh
set -euo pipefail
source "$(dirname "$0")/setup.sh"
quillory_install dpkg-dev file lintian
build="$QUILLORY_ROOT/build-pkg"
rm -f "$build"/quillory_*.deb
# Debian's hardening flags (stack protector, fortified functions, read-only
# relocations bound at start). Without precompiled headers every source file
# is compiled on its own includes, so one that forgets an include fails here.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
quillory_build "$build" Release -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
(cd "$build" && cpack -G DEB >/dev/null)
package="$(ls "$build"/quillory_*.deb)"
echo "Built $package"
# lintian exits non-zero on errors; warnings are shown and allowed.
lintian --info --fail-on error "$package" 2> >(grep -v "root privileges" >&2)
