#!/usr/bin/env bash
# End-to-end timing of both programs on full-size series, against the I/O floor.
#
# Generates once, cached in scratch/bench: one day at 64 Hz (5,529,600 samples)
# and a 7,000,000-sample series (the despiking program's limit, where it warns
# and waits for a line: an empty line lets it go on). Then, for TAVRIN on the
# day's cleaned file (900 s intervals, 2 s window) and for scrubber on the
# 7,000,000 samples (3 passes), alternates RUNS times (default 5): the
# program, then its floor. The floor of a run reads its input once and writes
# as many bytes as the program's outputs into the same folder:
#   cat INPUT > /dev/null; head -c BYTES /dev/zero > FOLDER/floor.out
# With SYNC=1 each timed part starts after a sync (not timed), so that none
# pays for the write-back of the one before it; by default each does, in turn.
# Prints per program the medians of its wall time, its floor and the ratio of
# each pair, the median CPU time and the largest peak resident memory
# (/usr/bin/time %M).
#   bench/end_to_end.sh            BUILD=<folder> picks the build (default build), RUNS=<n>, SYNC=1,
#                                  ONLY=scrubber or ONLY=TAVRIN times that program alone
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
runs=${RUNS:-5}
settle() { if [ "${SYNC:-0}" = 1 ]; then sync; fi; }
cache=$root/scratch/bench

if [ ! -x /usr/bin/time ]; then
    echo "end_to_end.sh needs /usr/bin/time (Debian package 'time')" >&2
    exit 2
fi
generator=$build/tools/make_example_series
scrubber=$build/scrubber/scrubber
tavrin=$build/tavrin/TAVRIN
for exe in "$generator" "$scrubber" "$tavrin"; do
    if [ ! -x "$exe" ]; then
        echo "$exe is missing: build it first (cmake --build $build --target make_example_series scrubber TAVRIN)" >&2
        exit 2
    fi
done

# Generates a series into its folder unless the cached one was made with the same options.
prepare() {  # folder, generator options...
    local folder=$1; shift
    local stamp="$*"
    mkdir -p "$folder"
    if [ -f "$folder/raw.dat" ] && [ -f "$folder/ConfigTAVRIN.Dat" ] && [ "$(cat "$folder/stamp" 2>/dev/null)" = "$stamp" ]; then
        return
    fi
    rm -f "$folder/stamp" "$folder/clean.dat"
    local start=$SECONDS
    (cd "$folder" && "$generator" --out raw.dat --config ConfigTAVRIN.Dat --clean-name clean.dat \
        --results-name results.dat --interval 900 --window 2 "$@")
    echo "$stamp" > "$folder/stamp"
    echo "generated $folder/raw.dat ($(stat -c %s "$folder/raw.dat") bytes) in $((SECONDS - start)) s" >&2
}

bytes() { local total=0 f; for f in "$@"; do [ -f "$f" ] && total=$((total + $(stat -c %s "$f"))); done; echo $total; }
now() { date +%s%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of a program in its folder; leaves "wall cpu peak_kB" in $cache/run.figures.
run_program() {  # folder, program, output files...
    local folder=$1 program=$2; shift 2
    (cd "$folder" && rm -f "$@")
    settle
    local start end
    start=$(now)
    # The despiking program waits for a line at its sample limit; the empty line lets it go on.
    if ! (cd "$folder" && echo | /usr/bin/time -f '%U %S %M' -o "$cache/run.time" "$program" > "$cache/run.console"); then
        echo "$program failed in $folder; console in $cache/run.console" >&2
        exit 1
    fi
    end=$(now)
    read -r user system peak < "$cache/run.time"
    echo "$(seconds "$start" "$end") $(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }') $peak" > "$cache/run.figures"
}

# The floor of one run: its input read once, its output bytes written into its folder.
run_floor() {  # folder, input file, output bytes
    local start end
    settle
    start=$(now)
    cat "$1/$2" > /dev/null
    head -c "$3" /dev/zero > "$1/floor.out"
    end=$(now)
    rm -f "$1/floor.out"
    seconds "$start" "$end"
}

rows=()
measure() {  # label, folder, input file, program, output files...
    local label=$1 folder=$2 input=$3 program=$4; shift 4
    local outputs=("$@") walls=() floors=() ratios=() cpus=() peak=0 out i wall cpu kb floor
    for ((i = 1; i <= runs; i++)); do
        run_program "$folder" "$program" "${outputs[@]}"
        read -r wall cpu kb < "$cache/run.figures"
        out=$(cd "$folder" && bytes "${outputs[@]}")
        floor=$(run_floor "$folder" "$input" "$out")
        walls+=("$wall"); floors+=("$floor"); cpus+=("$cpu")
        ratios+=("$(awk -v w="$wall" -v f="$floor" 'BEGIN { printf "%.3f", w / f }')")
        [ "$kb" -gt "$peak" ] && peak=$kb
        echo "  $label run $i: $wall s, floor $floor s" >&2
    done
    rows+=("$(printf '%-28s %4d %8.2f %8.2f %6.2f %8.2f %8.1f %8.1f %8.1f' "$label" "$runs" \
        "$(printf '%s\n' "${walls[@]}" | median)" "$(printf '%s\n' "${floors[@]}" | median)" \
        "$(printf '%s\n' "${ratios[@]}" | median)" "$(printf '%s\n' "${cpus[@]}" | median)" \
        "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" \
        "$(awk -v b="$(bytes "$folder/$input")" 'BEGIN { print b / 1e6 }')" "$(awk -v b="$out" 'BEGIN { print b / 1e6 }')")")
}

only=${ONLY:-}
case "$only" in
    "" | scrubber | TAVRIN) ;;
    *) echo "ONLY is scrubber or TAVRIN, not $only" >&2; exit 2 ;;
esac

start=$SECONDS
mkdir -p "$cache"
if [ "$only" != scrubber ]; then
    prepare "$cache/day" --rate 64 --hours 24 --seed 11
    # TAVRIN's input: the day's cleaned file, made once.
    if [ ! -f "$cache/day/clean.dat" ]; then
        run_program "$cache/day" "$scrubber" clean.dat WARNING_LOG.DAT
    fi
    measure "TAVRIN, 1 day 64 Hz"         "$cache/day"   clean.dat "$tavrin"   results.dat Cospectra.out cumflux.out cumfluxSHIFT.out
fi
if [ "$only" != TAVRIN ]; then
    prepare "$cache/limit" --rate 64 --samples 7000000 --seed 12
    measure "scrubber, 7,000,000 samples" "$cache/limit" raw.dat   "$scrubber" clean.dat WARNING_LOG.DAT
fi

echo
printf '%-28s %4s %8s %8s %6s %8s %8s %8s %8s\n' "program" "runs" "time s" "floor s" "ratio" "CPU s" "peak MB" "in MB" "out MB"
printf '%s\n' "${rows[@]}"
echo
echo "medians of alternating runs (program, floor, ...); ratio: median of time / floor per pair; peak: largest."
echo "scrubber: 3 despiking passes; TAVRIN: 900 s intervals, 2 s running window."
echo "total $((SECONDS - start)) s"
