#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Opening a whole year as one text, against a plain-text editor: FeatherPad
# (from Debian) opens the year file, and Quillory opens raw view of the same
# file, each in a fresh process on a virtual display (Xvfb), both timed the
# same way from outside: until the window is shown and the process's
# processor time (utime + stime in /proc/PID/stat) has not grown for 100 ms.
# Prints markdown rows in the columns of scripts/bench.sh's table.
#   scripts/bench_editor.sh [FOLDER]
# FOLDER holds 1MB/db2025.txt and 10MB/db2025.txt as `quillory_bench
# --make-year-files FOLDER` makes them (default: made afresh). Settings:
#   RUNS=5            fresh processes per program and size (the median counts)
#   SCREENSHOTS=DIR   keep a screenshot of each program's first window there
#                     (needs ImageMagick's import), to see what was measured
set -euo pipefail
export LC_ALL=C
source "$(dirname "$0")/setup.sh"
quillory_install libbenchmark-dev featherpad xvfb xdotool
quillory_build "$QUILLORY_ROOT/build-bench" Release -DBUILD_TESTING=OFF >/dev/null
app="$QUILLORY_ROOT/build-bench/app/quillory"
bench="$QUILLORY_ROOT/build-bench/bench/quillory_bench"
runs="${RUNS:-5}"
sizes=(1MB 10MB)
quiet_us=100000          # processor time unchanged this long: the program is idle
give_up_us=120000000

work="$(mktemp -d "${TMPDIR:-/tmp}/quillory-editor-bench.XXXXXX")"
xvfb_pid=""
program_pid=""
cleanup() {
    if [ -n "$program_pid" ]; then kill -KILL "$program_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

if [ $# -ge 1 ]; then
    files="$(realpath "$1")"
else
    files="$work/files"
    "$bench" --make-year-files "$files" >/dev/null
fi

# A virtual display of its own, on the first free number.
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER

# Waiting 10 ms without starting a process: a read that times out on a pipe
# nobody writes to.
mkfifo "$work/never"
exec {pause_fd}<>"$work/never"
pause() { read -r -t 0.01 -u "$pause_fd" _ || true; }
now_us() { now=${EPOCHREALTIME/./}; now=$((10#$now)); }

# The process's processor time so far, in clock ticks, into $ticks.
read_ticks() {
    local stat
    read -r stat <"/proc/$1/stat" || return 1
    stat=${stat##*) }
    local -a field
    read -r -a field <<<"$stat"
    ticks=$((field[11] + field[12]))
}

# Waits until process $1 shows a window whose title matches $2; its id in $window.
wait_for_window() {
    local started=${EPOCHREALTIME/./}
    window=""
    while [ -z "$window" ]; do
        kill -0 "$1" 2>/dev/null || { echo "process $1 ended before its window showed" >&2; return 1; }
        window="$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -1 || true)"
        now_us
        ((now - started < give_up_us)) || { echo "no window \"$2\" of process $1" >&2; return 1; }
        [ -n "$window" ] || pause
    done
}

# Waits until process $1's processor time has not grown for $quiet_us; sets
# $idle_at (when that was seen) and $last_busy (its last growth).
wait_for_idle() {
    read_ticks "$1"
    local seen=$ticks
    now_us
    local started=$now
    last_busy=$now
    while ((now - last_busy < quiet_us)); do
        pause
        read_ticks "$1" || { echo "process $1 ended" >&2; return 1; }
        now_us
        if ((ticks != seen)); then
            seen=$ticks
            last_busy=$now
        fi
        ((now - started < give_up_us)) || { echo "process $1 never fell idle" >&2; return 1; }
    done
    idle_at=$now
}

stop_program() {
    kill -TERM "$program_pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}

screenshot() {
    [ -n "${SCREENSHOTS:-}" ] && [ ! -e "$SCREENSHOTS/$1.png" ] && command -v import >/dev/null || return 0
    mkdir -p "$SCREENSHOTS"
    import -window root "$SCREENSHOTS/$1.png"
}

ms() { printf '%d.%d' $(($1 / 1000)) $(($1 % 1000 / 100)); }

# A run that went wrong: what the program said, and the program stopped.
run_failed() {
    local name=$1 home=$2 status=0
    if kill -0 "$program_pid" 2>/dev/null; then
        stop_program
    else
        wait "$program_pid" || status=$?
        program_pid=""
    fi
    echo "$name failed (exit status $status); its output:" >&2
    cat "$home/log" >&2
    rm -rf "$home"
    return 1
}

# FeatherPad opens the year file (UTF-16 with a byte-order mark, which it
# reads as such) in a fresh process with settings of its own.
run_featherpad() {
    local size=$1 home
    home="$(mktemp -d "$work/featherpad-home.XXXXXX")"
    local file="$work/$size/db2025.txt"
    now_us
    local started=$now
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
        XDG_DATA_HOME="$home/data" featherpad "$file" >"$home/log" 2>&1 &
    program_pid=$!
    if ! { wait_for_window "$program_pid" 'db2025\.txt' && wait_for_idle "$program_pid" \
               && read_ticks "$program_pid"; }; then
        run_failed FeatherPad "$home"
        return 1
    fi
    screenshot "featherpad-$size"
    stop_program
    rm -rf "$home"
    result="$((idle_at - started)) $((last_busy - started)) $((ticks * 10000))"
}

# Quillory started on a copy of the folder with settings of its own (the todo
# overview on, as the benchmark has it; the window of FeatherPad's first size,
# 700 × 500), on 1 July 2025; once it is idle, Ctrl+R (Extras, RawView on/off)
# opens raw view.
run_quillory() {
    local size=$1 home
    home="$(mktemp -d "$work/quillory-home.XXXXXX")"
    mkdir -p "$home/config/Ostrevan" "$home/diary"
    printf '[General]\nundoneTrackerFlag=true\nsize=@Size(700 500)\n' >"$home/config/Ostrevan/Quillory.conf"
    cp "$work/$size/db2025.txt" "$home/diary/"
    now_us
    local started=$now
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
        XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
        "$app" "$home/diary" --date 2025-07-01 >"$home/log" 2>&1 &
    program_pid=$!
    if ! { wait_for_window "$program_pid" '^Quillory$' && wait_for_idle "$program_pid"; }; then
        run_failed Quillory "$home"
        return 1
    fi
    local shown=$((idle_at - started))
    if ! { xdotool windowfocus --sync "$window" && wait_for_idle "$program_pid" \
               && read_ticks "$program_pid"; }; then
        run_failed Quillory "$home"
        return 1
    fi
    local before=$ticks
    now_us
    local pressed=$now
    if ! { xdotool key --delay 0 ctrl+r && wait_for_idle "$program_pid" && read_ticks "$program_pid"; }; then
        run_failed Quillory "$home"
        return 1
    fi
    screenshot "quillory-raw-$size"
    stop_program
    rm -rf "$home"
    result="$((idle_at - pressed)) $((last_busy - pressed)) $(((ticks - before) * 10000)) $shown"
}

# A run that fails (a program that did not start) is tried again, twice.
with_retries() {
    local attempt
    for attempt in 1 2 3; do
        "$@" && return 0
        echo "($1 $2: attempt $attempt failed)" >&2
    done
    return 1
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A fp_idle fp_busy fp_cpu q_idle q_busy q_cpu q_shown
for size in "${sizes[@]}"; do
    mkdir -p "$work/$size"
    cp "$files/$size/db2025.txt" "$work/$size/"
done
for round in $(seq "$runs"); do
    for size in "${sizes[@]}"; do
        with_retries run_featherpad "$size"
        read -r a b c <<<"$result"
        fp_idle[$size]+="$a "; fp_busy[$size]+="$b "; fp_cpu[$size]+="$c "
        with_retries run_quillory "$size"
        read -r a b c d <<<"$result"
        q_idle[$size]+="$a "; q_busy[$size]+="$b "; q_cpu[$size]+="$c "; q_shown[$size]+="$d "
        echo "round $round, $size: FeatherPad $(ms "$(echo "${fp_idle[$size]}" | awk '{ print $NF }')") ms," \
             "Quillory raw view $(ms "$a") ms (cpu $(ms "$c") ms), Quillory shown and idle $(ms "$d") ms"
    done
done

# Rows in the columns of the benchmark's table: 0.1MB is not measured here.
row() {
    local title=$1 target=$2 line
    shift 2
    line="| $title | – | |"
    local values=()
    for size in "${sizes[@]}"; do
        local value=$1 floor=$2
        shift 2
        values+=("$value")
        if [ -n "$floor" ]; then
            line+=" $(ms "$value") | $(awk -v a="$value" -v b="$floor" 'BEGIN { printf "%.2f×", a / b }') |"
        else
            line+=" $(ms "$value") | |"
        fi
    done
    line+=" $(awk -v a="${values[1]}" -v b="${values[0]}" 'BEGIN { printf "%.2f×", a / b }') | $target |"
    echo "$line"
}
declare -A m
for size in "${sizes[@]}"; do
    for series in fp_idle fp_busy fp_cpu q_idle q_busy q_cpu q_shown; do
        declare -n series_values="$series"
        # shellcheck disable=SC2086  # the runs' values, split into arguments
        m[$series.$size]="$(median ${series_values[$size]})"
        unset -n series_values
    done
done
echo
echo "Opening the whole year as one text, fresh processes on Xvfb, medians of $runs"
echo "(idle: processor time unchanged for 100 ms, those 100 ms included; last busy: its last growth):"
echo
echo "| Operation | 0.1MB ms | ratio | 1MB ms | ratio | 10MB ms | ratio | 10MB ÷ 1MB | target |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---|"
row "Floor: FeatherPad $(dpkg-query -W -f='${Version}' featherpad) opens the year file, start to window and idle" "" \
    "${m[fp_idle.1MB]}" "" "${m[fp_idle.10MB]}" ""
row "Open raw view, fresh Quillory window, Ctrl+R to idle (÷ FeatherPad)" "≤ 1.0×" \
    "${m[q_idle.1MB]}" "${m[fp_idle.1MB]}" "${m[q_idle.10MB]}" "${m[fp_idle.10MB]}"
row "… to the last busy moment: FeatherPad" "" \
    "${m[fp_busy.1MB]}" "" "${m[fp_busy.10MB]}" ""
row "… to the last busy moment: Quillory raw view (÷ FeatherPad)" "" \
    "${m[q_busy.1MB]}" "${m[fp_busy.1MB]}" "${m[q_busy.10MB]}" "${m[fp_busy.10MB]}"
row "… processor time: FeatherPad, whole process" "" \
    "${m[fp_cpu.1MB]}" "" "${m[fp_cpu.10MB]}" ""
row "… processor time: Quillory, raw view alone (÷ FeatherPad)" "" \
    "${m[q_cpu.1MB]}" "${m[fp_cpu.1MB]}" "${m[q_cpu.10MB]}" "${m[fp_cpu.10MB]}"
row "Quillory start-up on 1 July, to window and idle (÷ FeatherPad opening the year)" "" \
    "${m[q_shown.1MB]}" "${m[fp_idle.1MB]}" "${m[q_shown.10MB]}" "${m[fp_idle.10MB]}"
