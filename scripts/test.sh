#!/usr/bin/env bash
# Builds Quillory with its tests and runs every test with ctest. Window tests
# run on Qt's offscreen platform, so no display is needed.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
quillory_install
quillory_build "$QUILLORY_ROOT/build" RelWithDebInfo -DBUILD_TESTING=ON
cd "$QUILLORY_ROOT/build"
ctest --output-on-failure -j "$(nproc)"
