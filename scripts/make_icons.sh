#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the program's two icons with ImageMagick. The PNGs are committed, so
# this only needs to run again when the drawings change.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/resources"
mkdir -p "$out"

# Window icon: an open notebook with a quill stroke.
convert -size 128x128 xc:none \
    -fill '#2f5d8a' -draw 'roundrectangle 10,18 118,114 12,12' \
    -fill '#fdf8ec' -draw 'roundrectangle 18,24 62,106 4,4' \
    -fill '#fdf8ec' -draw 'roundrectangle 66,24 110,106 4,4' \
    -stroke '#9db3c8' -strokewidth 2 \
    -draw 'line 24,40 56,40' -draw 'line 24,52 56,52' -draw 'line 24,64 56,64' \
    -draw 'line 24,76 56,76' -draw 'line 72,40 104,40' -draw 'line 72,52 104,52' \
    -stroke '#c0392b' -strokewidth 5 -draw 'line 76,96 112,14' \
    -stroke none -fill '#c0392b' -draw 'polygon 72,104 76,92 82,98' \
    "PNG32:$out/zazirevi2_128x128.png"

# Exit entry: a door with an arrow leaving it.
convert -size 32x32 xc:none \
    -fill '#6b4f3a' -draw 'rectangle 4,3 18,29' \
    -fill '#f2e6d0' -draw 'circle 15,16 16,16' \
    -stroke '#c0392b' -strokewidth 3 -draw 'line 14,16 27,16' \
    -stroke none -fill '#c0392b' -draw 'polygon 30,16 23,10 23,22' \
    "PNG32:$out/exit.png"
