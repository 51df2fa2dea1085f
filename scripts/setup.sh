#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the diary needs to build, when any is missing.
# Sourced by run.sh and test.sh. Extra package names may be passed.
set -euo pipefail

quillory_install() {
    local wanted=(cmake ninja-build make g++ qt6-base-dev pkg-config libhunspell-dev libzip-dev
                  libyaml-cpp-dev librnp-dev libgit2-dev "$@")
    local missing=()
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# A new build folder is built with Ninja; one made earlier keeps the
# generator it was made with, as CMake cannot change a folder's generator.
quillory_build() {
    local build_dir=$1 build_type=$2
    shift 2
    local generator=()
    [ -f "$build_dir/CMakeCache.txt" ] || generator=(-G Ninja)
    cmake -S "$QUILLORY_ROOT" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE="$build_type" "$@" >/dev/null
    cmake --build "$build_dir" -j "$(nproc)"
}

QUILLORY_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
