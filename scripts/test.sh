#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Quillory with its tests (Ninja, in build/) and runs every test with
# ctest. Window tests run on Qt's offscreen platform, so no display is needed.
# The crash tests use strace; the PDF export tests read the PDFs with
# poppler-utils (pdftotext, pdfinfo); the tests of full and read-only disks
# need root and say so when they skip; scdoc checks the committed manual page
# against its source; gnupg and rnp check that encrypted diaries open with
# gpg and rnp, and that what they write, armoured or not, opens here.
#   scripts/test.sh [--sanitizers] [--werror]
# --sanitizers  then builds the whole suite once more under AddressSanitizer
#               and UndefinedBehaviorSanitizer (the CMake preset "sanitizer",
#               in build-presets/sanitizer/) and runs it, where any report
#               fails the test that made it
# --werror      compiler warnings fail the build (QUILLORY_WERROR)
# CI (.ci/run) passes both.
set -euo pipefail
sanitizers=0
werror=OFF
for option in "$@"; do
    case "$option" in
        --sanitizers) sanitizers=1 ;;
        --werror) werror=ON ;;
        *) echo "usage: $0 [--sanitizers] [--werror]" >&2; exit 2 ;;
    esac
done
source "$(dirname "$0")/setup.sh"
# qt6-base-private-dev: the accessibility test switches accessibility on
# without a bridge, as Qt's own tests do.
quillory_install strace poppler-utils scdoc gnupg rnp qt6-base-private-dev
quillory_build "$QUILLORY_ROOT/build" RelWithDebInfo -DBUILD_TESTING=ON -DQUILLORY_WERROR="$werror"
# A test that fails is run once more before it counts: window and process
# tests share two cores with each other, and a busy machine must not stop a
# change that is sound. A test that fails twice fails the run.
ctest_flags=(--output-on-failure -j "$(nproc)" --repeat until-pass:2 --timeout 900)
(cd "$QUILLORY_ROOT/build" && ctest "${ctest_flags[@]}")

[ "$sanitizers" -eq 1 ] || exit 0
# The preset names the sanitizers, their options, the same retry and
# timeout as above, and a tree built for speed of building (sources compiled
# in batches, light optimisation). A source file that forgets an include is
# caught by scripts/package.sh, which compiles each file on its own.
cd "$QUILLORY_ROOT"
cmake --preset sanitizer -DQUILLORY_WERROR="$werror" >/dev/null
cmake --build --preset sanitizer -j "$(nproc)"
ctest --preset sanitizer -j "$(nproc)"
