#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a release build of Quillory and opens the diary kept in FOLDER.
# Without FOLDER the diary opens in your home folder, as a launch from the
# desktop menu does, so no year files land in the source tree. Options after
# FOLDER go to the program (see quillory --help), e.g. --date 2024-01-15.
#   scripts/run.sh [FOLDER] [options]
set -euo pipefail
if [ $# -ge 1 ] && [[ "$1" != -* ]]; then
    folder="$(realpath "$1")"
    shift
else
    folder="$HOME"
    echo "No FOLDER given: the diary opens in your home folder, $folder."
fi
source "$(dirname "$0")/setup.sh"
# An English dictionary, so spelling has a language to start with.
quillory_install hunspell-en-us
quillory_build "$QUILLORY_ROOT/build-release" Release -DBUILD_TESTING=OFF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "There is no display to show the diary on. To run it on a virtual one:"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo "
    echo "  ${sudo}apt-get install xvfb && xvfb-run -a $0 $folder $*"
    exit 1
fi
exec "$QUILLORY_ROOT/build-release/app/quillory" "$folder" "$@"
