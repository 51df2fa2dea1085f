#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the diary search side by side with ripgrep (rg -c -i WORD FOLDER,
# which reads UTF-16 with a byte-order mark) on the same generated year
# files: the first search of a word over 10 files of 1 MB, a repeated search,
# the event loop while typing into the search panel, and with --big also a
# search over 30 files of 10 MB (300 MB: time to the first results, to the
# end, the memory kept and the process's peak).
#   scripts/bench_search.sh [--big] [FOLDER]
# FOLDER is where the files are made (default: a fresh folder under $TMPDIR,
# removed afterwards).
set -euo pipefail
source "$(dirname "$0")/setup.sh"
quillory_install libbenchmark-dev ripgrep
quillory_build "$QUILLORY_ROOT/build-bench" Release -DBUILD_TESTING=OFF
bench="$QUILLORY_ROOT/build-bench/bench/quillory_search_bench"

big=()
if [ "${1:-}" = "--big" ]; then
    big=(--big)
    shift
fi
if [ $# -ge 1 ]; then
    files="$(realpath -m "$1")"
    mkdir -p "$files"
else
    files="$(mktemp -d "${TMPDIR:-/tmp}/quillory-search-bench.XXXXXX")"
    trap 'rm -rf "$files"' EXIT
fi

"$bench" --make-files "$files" "${big[@]}"
# Both read from a warm page cache: one untimed pass first.
cat "$files"/*/db*.txt > /dev/null
QT_QPA_PLATFORM=offscreen "$bench" --files "$files" "${big[@]}"
echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'),"
echo "         load average $(cut -d' ' -f1-3 /proc/loadavg), $(rg --version | head -1), $(uname -sr)."
echo "Reproduce: scripts/bench_search.sh --big (a Release build in build-bench/)."
