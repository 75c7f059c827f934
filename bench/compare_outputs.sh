#!/usr/bin/env bash
# Byte-for-byte comparison of both programs between an earlier commit and the
# current build, on full-size and odd-rate series.
#
#   bench/compare_outputs.sh REV        BUILD=<folder> picks the current build (default build)
#
# Builds TAVRIN, scrubber and make_example_series of REV from `git archive`
# (cached per commit under scratch/compare), generates the series once with the
# current generator (cached too), runs each program of both builds in a folder
# of its own on the same input, and compares every file the run leaves, its
# standard output, standard error and exit status. TAVRIN reads the cleaned
# file of the earlier scrubber in both runs, so a scrubber difference is
# reported once. One line per comparison; the exit status is 1 on any
# difference, 2 on a usage or build failure.
#
# Series: a day at 64 Hz (900 s intervals, 2 s window), 7,000,000 samples at
# 64 Hz (the despiking program's limit: it waits for a line, an empty one lets
# it go on), and 10.5, 32 and 50 Hz with interval counts that are no multiple
# of a block (13, 43 and 19 intervals and a part).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
scratch=$root/scratch/compare

if [ $# -ne 1 ]; then
    echo "usage: bench/compare_outputs.sh REV" >&2
    exit 2
fi
rev=$(git -C "$root" rev-parse --verify "$1^{commit}") || { echo "unknown commit $1" >&2; exit 2; }
for exe in "$build/tavrin/TAVRIN" "$build/scrubber/scrubber" "$build/tools/make_example_series"; do
    if [ ! -x "$exe" ]; then
        echo "$exe is missing: build it first (cmake --build $build --target TAVRIN scrubber make_example_series)" >&2
        exit 2
    fi
done
generator=$build/tools/make_example_series

# The earlier programs, built once per commit.
old=$scratch/build-$rev
if [ ! -x "$old/build/tavrin/TAVRIN" ] || [ ! -x "$old/build/scrubber/scrubber" ]; then
    rm -rf "$old"
    mkdir -p "$old/src"
    git -C "$root" archive "$rev" | tar -x -C "$old/src"
    if ! { cmake -S "$old/src" -B "$old/build" -DCMAKE_BUILD_TYPE=Release -DFLUX_BUILD_BENCH=OFF &&
           cmake --build "$old/build" -j2 --target TAVRIN scrubber make_example_series; } > "$old/build.log" 2>&1; then
        echo "building $rev failed; log in $old/build.log" >&2
        exit 2
    fi
fi

# Generates a series into its folder unless the cached one was made with the same options.
prepare() {  # folder, generator options...
    local folder=$1; shift
    local stamp="$*"
    if [ -f "$folder/raw.dat" ] && [ "$(cat "$folder/stamp" 2>/dev/null)" = "$stamp" ]; then return; fi
    rm -rf "$folder"
    mkdir -p "$folder"
    (cd "$folder" && "$generator" --out raw.dat --config ConfigTAVRIN.Dat --clean-name clean.dat \
        --results-name results.dat --window 2 "$@" > /dev/null)
    echo "$stamp" > "$folder/stamp"
}

# Restates a generated series at half its integer rate: the configured rates
# become RATE/2, the time column is rewritten for the new spacing and the span
# end moves to the new last sample. Values keep their fields (columns 24-35).
halve_rate() {  # folder, integer rate of the generated series
    local folder=$1 rate=$2
    [ -f "$folder/halved" ] && return
    local samples
    samples=$(($(wc -l < "$folder/raw.dat") - 1))
    awk -v r="$rate" -v n="$samples" '
        function field(line, value, width) { return substr(line, 1, 23) sprintf("%-" width "s", value) substr(line, 24 + width) }
        /^Sample rate divisor/ { $0 = field($0, "2", 20) }
        /^Span end \(h\)/      { $0 = field($0, sprintf("%.8f", 10 + (n - 0.5) / (3600 * r / 2)), 12) }
        /^Sample rate \(Hz\)/  { $0 = field($0, sprintf("%.5f", r / 2), 8) }
        { print }' "$folder/ConfigTAVRIN.Dat" > "$folder/config.tmp"
    awk -v r="$rate" 'NR == 1 { print; next }
        { $1 = sprintf("%.8f", 10 + (NR - 2) / (3600 * r / 2)); print }' "$folder/raw.dat" > "$folder/raw.tmp"
    mv "$folder/config.tmp" "$folder/ConfigTAVRIN.Dat"
    mv "$folder/raw.tmp" "$folder/raw.dat"
    touch "$folder/halved"
}

status=0
say() {  # verdict, what
    printf '%-9s %s\n' "$1" "$2"
    [ "$1" = same ] || status=1
}

# Runs one program in a fresh folder holding the given inputs; console and status beside it.
run_in() {  # folder, program, input files...
    local folder=$1 program=$2; shift 2
    rm -rf "$folder"
    mkdir -p "$folder/run"
    cp "$@" "$folder/run/"
    local rc=0
    (cd "$folder/run" && echo | "$program" > "$folder/stdout" 2> "$folder/stderr") || rc=$?
    echo "$rc" > "$folder/status"
    (cd "$folder/run" && rm -f -- "${@##*/}")
}

# Compares the runs of both builds: every file left, the console and the status.
compare_runs() {  # label, folder of the earlier run, folder of the current run
    local label=$1 a=$2 b=$3 name
    local names
    names=$( (cd "$a/run" && ls -A; cd "$b/run" && ls -A) | sort -u)
    for name in $names; do
        if [ ! -f "$a/run/$name" ] || [ ! -f "$b/run/$name" ]; then
            say "MISSING" "$label $name (left by one build only)"
        elif cmp -s "$a/run/$name" "$b/run/$name"; then
            say same "$label $name ($(stat -c %s "$b/run/$name") bytes)"
        else
            say DIFFERENT "$label $name (first difference: $(cmp "$a/run/$name" "$b/run/$name" 2>&1 | sed 's/.*differ: //'))"
        fi
    done
    for name in stdout stderr status; do
        if cmp -s "$a/$name" "$b/$name"; then say same "$label $name"; else say DIFFERENT "$label $name"; fi
    done
}

compare_series() {  # label, series folder
    local label=$1 series=$2 work=$scratch/run
    run_in "$work/scrubber-old" "$old/build/scrubber/scrubber" "$series/raw.dat" "$series/ConfigTAVRIN.Dat"
    run_in "$work/scrubber-new" "$build/scrubber/scrubber" "$series/raw.dat" "$series/ConfigTAVRIN.Dat"
    compare_runs "$label scrubber" "$work/scrubber-old" "$work/scrubber-new"
    if [ -f "$work/scrubber-old/run/clean.dat" ]; then
        mv "$work/scrubber-old/run/clean.dat" "$work/clean.dat"
        rm -rf "$work/scrubber-old" "$work/scrubber-new"
        run_in "$work/tavrin-old" "$old/build/tavrin/TAVRIN" "$work/clean.dat" "$series/ConfigTAVRIN.Dat"
        run_in "$work/tavrin-new" "$build/tavrin/TAVRIN" "$work/clean.dat" "$series/ConfigTAVRIN.Dat"
        compare_runs "$label TAVRIN" "$work/tavrin-old" "$work/tavrin-new"
    else
        say MISSING "$label: the earlier scrubber left no clean.dat for TAVRIN"
    fi
    rm -rf "$work"
}

echo "comparing $(git -C "$root" rev-parse --short "$rev") with $build"
prepare "$scratch/series/day64" --rate 64 --hours 24 --interval 900 --seed 11
prepare "$scratch/series/limit64" --rate 64 --samples 7000000 --interval 900 --seed 12
prepare "$scratch/series/rate10.5" --rate 21 --samples 41000 --interval 300 --seed 13  # 13 intervals and a part at 10.5 Hz
halve_rate "$scratch/series/rate10.5" 21
prepare "$scratch/series/rate32" --rate 32 --samples 167000 --interval 120 --seed 14  # 43 intervals and a part
prepare "$scratch/series/rate50" --rate 50 --samples 583000 --interval 600 --seed 15  # 19 intervals and a part
for series in day64 limit64 rate10.5 rate32 rate50; do
    compare_series "$series" "$scratch/series/$series"
done
if [ $status -eq 0 ]; then echo "all outputs identical"; else echo "outputs differ"; fi
exit $status
