#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures how Quillory keeps up with a big diary: makes year files of about
# 0.1, 1 and 10 MB, times a change of day, raw view, keystrokes and start-up
# against copying the same file with a flush to disk (dd conv=fsync), and
# prints a table of times and ratios (with the same year files encrypted:
# the change of day against gpg --symmetric of the file, start-up against a
# plain one plus one decryption); then times export of ten 1 MB year
# files against reading them twice and writing the output, the statistics
# and tags of ten such files and the heatmap's paint, and opening the
# whole year against FeatherPad (scripts/bench_editor.sh). Takes a few minutes.
#   scripts/bench.sh [FOLDER] [Google Benchmark flags...]
# FOLDER is where the year files are made (default: a fresh folder under
# $TMPDIR, removed afterwards); its disk sets the floor, since the copy and
# every save flush to it.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
quillory_install libbenchmark-dev hunspell-en-us featherpad xvfb xdotool gnupg
quillory_build "$QUILLORY_ROOT/build-bench" Release -DBUILD_TESTING=OFF
bench="$QUILLORY_ROOT/build-bench/bench/quillory_bench"

if [ $# -ge 1 ] && [[ "$1" != --* ]]; then
    files="$(realpath -m "$1")"
    shift
    mkdir -p "$files"
else
    files="$(mktemp -d "${TMPDIR:-/tmp}/quillory-bench.XXXXXX")"
    trap 'rm -rf "$files"' EXIT
fi

"$bench" --make-year-files "$files"
QT_QPA_PLATFORM=offscreen "$bench" --year-files "$files" "$@"
echo
QT_QPA_PLATFORM=offscreen "$QUILLORY_ROOT/build-bench/bench/quillory_export_bench" "$files/export"
echo
QT_QPA_PLATFORM=offscreen "$QUILLORY_ROOT/build-bench/bench/quillory_statistics_bench" "$files/statistics"
echo
QT_QPA_PLATFORM=offscreen "$QUILLORY_ROOT/build-bench/bench/quillory_follow_bench" "$files/follow"
echo
"$QUILLORY_ROOT/scripts/bench_editor.sh" "$files" || echo "The comparison with FeatherPad failed; its messages are above."

device="$(df --output=source "$files" | tail -1)"
disk="$(lsblk -ndo ROTA "$device" 2>/dev/null | head -1 | tr -d '[:space:]' || true)"
case "$disk" in
    0) disk="solid-state or virtual, not rotational" ;;
    1) disk="said to be rotational; virtual disks often say so" ;;
    *) disk="unknown" ;;
esac
echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'),"
echo "         $(df --output=fstype "$files" | tail -1) on $device ($disk), $(uname -sr)."
echo "Reproduce: scripts/bench.sh (a Release build in build-bench/, on Qt's offscreen platform)."
