#!/usr/bin/env bash
# Compares every output file, console and exit status of both programs with
# those of an earlier commit, on one day at 64 Hz and on a 7,000,000-sample
# series (the series are cached in scratch/bench, as by end_to_end.sh).
#   bench/compare_outputs.sh COMMIT        BUILD=<folder> picks this tree's build (default build)
# The earlier commit is exported with git archive and built in scratch/compare.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
base=${1:?usage: bench/compare_outputs.sh COMMIT}
work=$root/scratch/compare
cache=$root/scratch/bench

for exe in tools/make_example_series scrubber/scrubber tavrin/TAVRIN; do
    [ -x "$build/$exe" ] || { echo "$build/$exe is missing: build it first" >&2; exit 2; }
done

# The earlier tree, built once per commit.
sha=$(git -C "$root" rev-parse --verify "$base^{commit}")
old=$work/$sha
if [ ! -x "$old/build/tavrin/TAVRIN" ] || [ ! -x "$old/build/scrubber/scrubber" ]; then
    rm -rf "$old" && mkdir -p "$old/src"
    git -C "$root" archive "$sha" | tar -x -C "$old/src"
    cmake -S "$old/src" -B "$old/build" -DCMAKE_BUILD_TYPE=Release -DFLUX_BUILD_BENCH=OFF > "$old/configure.log"
    cmake --build "$old/build" -j2 --target scrubber TAVRIN > "$old/build.log"
fi

# Same generator options as end_to_end.sh, so both scripts share the cache.
prepare() {  # folder, generator options...
    local folder=$1; shift
    mkdir -p "$folder"
    if [ -f "$folder/raw.dat" ] && [ "$(cat "$folder/stamp" 2>/dev/null)" = "$*" ]; then return; fi
    rm -f "$folder/stamp"
    (cd "$folder" && "$build/tools/make_example_series" --out raw.dat --config ConfigTAVRIN.Dat \
        --clean-name clean.dat --results-name results.dat --interval 900 --window 2 "$@")
    echo "$*" > "$folder/stamp"
}

# Runs one build's programs in a fresh folder beside the series.
run_chain() {  # series folder, build folder, run folder
    local series=$1 programs=$2 run=$3
    rm -rf "$run" && mkdir -p "$run"
    cp "$series/ConfigTAVRIN.Dat" "$run/"
    ln -s "$series/raw.dat" "$run/raw.dat"
    # The despiking program waits for a line at its sample limit; the empty line lets it go on.
    (cd "$run" && { echo | "$programs/scrubber/scrubber" > scrubber.console 2>&1; echo $? > scrubber.status; })
    (cd "$run" && { "$programs/tavrin/TAVRIN" < /dev/null > tavrin.console 2>&1; echo $? > tavrin.status; })
    rm "$run/raw.dat"
}

differences=0
mkdir -p "$cache"
prepare "$cache/day" --rate 64 --hours 24 --seed 11
prepare "$cache/limit" --rate 64 --samples 7000000 --seed 12
for series in day limit; do
    run_chain "$cache/$series" "$old/build" "$work/$series-before"
    run_chain "$cache/$series" "$build" "$work/$series-after"
    for f in $(cd "$work/$series-before" && ls); do
        if cmp -s "$work/$series-before/$f" "$work/$series-after/$f"; then
            echo "$series $f: same"
        else
            echo "$series $f: DIFFERS"
            differences=$((differences + 1))
        fi
    done
    [ "$(cd "$work/$series-before" && ls)" = "$(cd "$work/$series-after" && ls)" ] || {
        echo "$series: the two runs wrote different sets of files"; differences=$((differences + 1)); }
done
rm -rf "$work"/*-before "$work"/*-after
if ((differences)); then echo "$differences differences from $base"; exit 1; fi
echo "every output identical to $base"
