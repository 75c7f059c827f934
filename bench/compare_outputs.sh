#!/usr/bin/env bash
# Compares both programs with an earlier commit, byte for byte: every output
# file, the console and the exit status of scrubber and then TAVRIN (on its
# own cleaned file), on one day at 64 Hz (5,529,600 samples) and on a
# 7,000,000-sample series (the despiking program's limit, where it pauses: an
# empty line lets it go on). Exit status 0 when everything is identical.
#   bench/compare_outputs.sh COMMIT     BUILD=<folder> picks this checkout's
#                                       build (default build); JOBS build jobs
# The earlier commit is taken with git archive and built in scratch/compare;
# the series are generated once by this checkout's make_example_series.
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 COMMIT" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
cache=$root/scratch/compare
commit=$(git -C "$root" rev-parse --verify "$1^{commit}")

generator=$build/tools/make_example_series
for exe in "$generator" "$build/scrubber/scrubber" "$build/tavrin/TAVRIN"; do
    if [ ! -x "$exe" ]; then
        echo "$exe is missing: build it first (cmake --build $build --target make_example_series scrubber TAVRIN)" >&2
        exit 2
    fi
done

# The earlier programs.
mkdir -p "$cache"
if [ "$(cat "$cache/ref-commit" 2>/dev/null)" != "$commit" ]; then
    rm -rf "$cache/ref-src" "$cache/ref-build" "$cache/ref-commit"
    mkdir -p "$cache/ref-src"
    git -C "$root" archive "$commit" | tar -x -C "$cache/ref-src"
    echo "$commit" > "$cache/ref-commit"
fi
cmake -S "$cache/ref-src" -B "$cache/ref-build" -DCMAKE_BUILD_TYPE=Release -DFLUX_BUILD_BENCH=OFF > /dev/null
cmake --build "$cache/ref-build" -j"${JOBS:-2}" --target scrubber TAVRIN > /dev/null

# Generates a series into its folder unless the cached one was made with the same options.
prepare() {  # folder, generator options...
    local folder=$1; shift
    local stamp="$*"
    mkdir -p "$folder"
    if [ -f "$folder/raw.dat" ] && [ "$(cat "$folder/stamp" 2>/dev/null)" = "$stamp" ]; then return; fi
    rm -f "$folder/stamp"
    (cd "$folder" && "$generator" --out raw.dat --config ConfigTAVRIN.Dat --clean-name clean.dat \
        --results-name results.dat --interval 900 --window 2 "$@")
    echo "$stamp" > "$folder/stamp"
}

# Runs the chain of one side in a fresh folder: console and status kept beside the files.
chain() {  # data folder, run folder, scrubber, TAVRIN
    local data=$1 run=$2 scrubber=$3 tavrin=$4
    rm -rf "$run"
    mkdir -p "$run"
    ln -s "$data/raw.dat" "$run/raw.dat"
    cp "$data/ConfigTAVRIN.Dat" "$run/"
    local status
    status=0; (cd "$run" && echo | "$scrubber" > scrubber.console 2>&1) || status=$?
    echo "$status" > "$run/scrubber.status"
    status=0; (cd "$run" && "$tavrin" < /dev/null > tavrin.console 2>&1) || status=$?
    echo "$status" > "$run/tavrin.status"
}

different=0
compare() {  # name, generator options...
    local name=$1; shift
    prepare "$cache/data/$name" "$@"
    chain "$cache/data/$name" "$cache/run/$name/now" "$build/scrubber/scrubber" "$build/tavrin/TAVRIN"
    chain "$cache/data/$name" "$cache/run/$name/then" "$cache/ref-build/scrubber/scrubber" \
        "$cache/ref-build/tavrin/TAVRIN"
    local now=$cache/run/$name/now then=$cache/run/$name/then
    local files
    files=$( (cd "$now" && ls; cd "$then" && ls) | sort -u | grep -vx raw.dat)
    for f in $files; do
        if cmp -s "$now/$f" "$then/$f"; then
            printf 'same       %-10s %-20s %12s bytes\n' "$name" "$f" "$(stat -c %s "$now/$f")"
        else
            printf 'DIFFERENT  %-10s %s\n' "$name" "$f"
            different=1
        fi
    done
}

compare day --rate 64 --hours 24 --seed 11
compare limit --rate 64 --samples 7000000 --seed 12
echo "compared with $commit"
exit $different
