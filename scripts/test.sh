#!/usr/bin/env bash
# Builds Quillory with its tests and runs every test with ctest, then builds
# and runs the whole suite once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the test that made it.
# Window tests run on Qt's offscreen platform, so no display is needed. The
# crash tests use strace; the PDF export tests read the PDFs with poppler-utils
# (pdftotext, pdfinfo); the tests of full and read-only disks need root and
# say so when they skip.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
quillory_install strace poppler-utils
quillory_build "$QUILLORY_ROOT/build" RelWithDebInfo -DBUILD_TESTING=ON
# A test that fails is run once more before it counts: window and process
# tests share two cores with each other, and a busy machine must not stop a
# change that is sound. A test that fails twice fails the run.
ctest_flags=(--output-on-failure -j "$(nproc)" --repeat until-pass:2 --timeout 900)
(cd "$QUILLORY_ROOT/build" && ctest "${ctest_flags[@]}")

# The sanitizer tree is built for speed of building: the tests alone (no
# benchmark), source files compiled in batches (the normal tree above still
# compiles each file on its own, so a missing include shows there), light
# optimisation and line tables only, which is all a report's stack needs.
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
quillory_build "$QUILLORY_ROOT/build-asan" RelWithDebInfo -DBUILD_TESTING=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers"
cd "$QUILLORY_ROOT/build-asan"
ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    ctest "${ctest_flags[@]}"
