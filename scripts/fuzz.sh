#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes one target with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer, for SECONDS (default 600). TARGET is year_file
# (everything that reads a year file, the default) or import_<format> for an
# import format: import_daily_notes, import_jrnl_text, import_jrnl_json,
# import_dayone, import_quillory, import_rednotebook, import_journey.
# New inputs collect in build-fuzz/corpus-TARGET (the committed seeds stay as
# they are); an input that breaks a promise or takes over the time limit is
# saved as build-fuzz/crash-* or timeout-* and replays with:
#   build-fuzz/tests/fuzz/fuzz_TARGET FILE
#   scripts/fuzz.sh [TARGET] [SECONDS] [more libFuzzer options]
set -euo pipefail
target=year_file
if [ $# -ge 1 ] && ! [[ "$1" =~ ^[0-9]+$ ]] && [[ "$1" != -* ]]; then
    target="$1"
    shift
fi
seconds="${1:-600}"
shift || true
source "$(dirname "$0")/setup.sh"
quillory_install clang libclang-rt-14-dev

case "$target" in
year_file) seeds="$QUILLORY_ROOT/tests/fuzz/corpus" ;;
import_*) seeds="$QUILLORY_ROOT/tests/fuzz/corpus_${target#import_}" ;;
*) seeds="" ;;
esac
if [ -z "$seeds" ] || [ ! -d "$seeds" ]; then
    echo "Unknown fuzz target \"$target\"; use year_file or import_<format>." >&2
    exit 2
fi

build="$QUILLORY_ROOT/build-fuzz"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$QUILLORY_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DBUILD_TESTING=ON -DQUILLORY_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" --target "fuzz_$target" -j "${QUILLORY_JOBS:-$(nproc)}"

corpus="$build/corpus-$target"
mkdir -p "$corpus"
cp "$seeds"/* "$corpus/"
if [ "$target" = year_file ]; then
    "$QUILLORY_ROOT/tests/fuzz/make_long_line_seed.sh" "$corpus/one_megabyte_line"
fi

cd "$build"
# Inputs stay below 8 KB while mutating, so a million runs take minutes;
# a larger seed is still run whole when the corpus is read in.
exec "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=1 \
    -max_len=8192 -rss_limit_mb=4096 -print_final_stats=1 "$@" "$corpus"
