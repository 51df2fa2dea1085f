#!/usr/bin/env bash
# Builds a release build of Quillory and starts it with FOLDER (default: the
# current directory) as its working directory, where the year files live.
#   scripts/run.sh [FOLDER]
set -euo pipefail
folder="$(realpath "${1:-.}")"
source "$(dirname "$0")/setup.sh"
# An English dictionary, so spelling has a language to start with.
quillory_install hunspell-en-us
quillory_build "$QUILLORY_ROOT/build-release" Release -DBUILD_TESTING=OFF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "There is no display to show the diary on. To run it on a virtual one:"
    echo "  sudo apt-get install xvfb && xvfb-run -a $0 $folder"
    exit 1
fi
cd "$folder"
exec "$QUILLORY_ROOT/build-release/app/quillory"
