#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a year file whose one day holds a single line of 1 MB (UTF-16 with a
# byte-order mark). Made at build time so the repository stays small.
#   make_long_line_seed.sh OUTPUT
set -euo pipefail
{
    printf '\xff\xfe'
    {
        printf '|||| Monday 2024-01-15\r\n'
        head -c 524288 /dev/zero | tr '\0' 'w'
        printf '\r\n|||| Tuesday 2024-01-16\r\n\r\n'
    } | iconv -f UTF-8 -t UTF-16LE
} >"$1"
