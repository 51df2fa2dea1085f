#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the application icon's PNG sizes for the hicolor theme from its one
# drawing, packaging/icons/org.ostrevan.Quillory.svg. The PNGs are committed,
# so building and packaging need only Qt; run this again after changing the
# drawing. Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
icons="$(cd "$(dirname "$0")/.." && pwd)/packaging/icons"
for size in 16 22 24 32 48 64 128 256 512; do
    rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio \
        "$icons/org.ostrevan.Quillory.svg" --output "$icons/org.ostrevan.Quillory-$size.png"
done
