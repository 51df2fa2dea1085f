#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes everything that reads a year file with libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer, for SECONDS (default 600).
# New inputs collect in build-fuzz/corpus (the committed seeds stay as they
# are); an input that breaks a promise or takes over a second is saved as
# build-fuzz/crash-* or timeout-* and replays with:
#   build-fuzz/tests/fuzz/fuzz_year_file FILE
#   scripts/fuzz.sh [SECONDS] [more libFuzzer options]
set -euo pipefail
seconds="${1:-600}"
shift || true
source "$(dirname "$0")/setup.sh"
quillory_install clang libclang-rt-14-dev

build="$QUILLORY_ROOT/build-fuzz"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$QUILLORY_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DBUILD_TESTING=ON -DQUILLORY_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" --target fuzz_year_file -j "$(nproc)"

corpus="$build/corpus"
mkdir -p "$corpus"
cp "$QUILLORY_ROOT"/tests/fuzz/corpus/* "$corpus/"
"$QUILLORY_ROOT/tests/fuzz/make_long_line_seed.sh" "$corpus/one_megabyte_line"

cd "$build"
# Inputs stay below 8 KB while mutating, so a million runs take minutes;
# the 1 MB seed is still run whole when the corpus is read in.
exec "$build/tests/fuzz/fuzz_year_file" -max_total_time="$seconds" -timeout=1 \
    -max_len=8192 -rss_limit_mb=4096 -print_final_stats=1 "$@" "$corpus"
