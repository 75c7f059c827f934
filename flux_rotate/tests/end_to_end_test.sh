#!/usr/bin/env bash
# CTest: the real flux_rotate in a small deployment folder: its arguments and
# statuses, the refusal of an output that names a file of the chain (78, as
# TAVRIN refuses, nothing written), series it cannot rotate (2, nothing
# written), and whole files: time and oxygen fields byte for byte, samples in
# no interval kept by double rotation, the output read by TAVRIN.
#   end_to_end_test.sh GENERATOR SCRUBBER FLUX_ROTATE TAVRIN FOLDER
set -uo pipefail
generator=$(realpath "$1"); scrubber=$(realpath "$2"); rotate=$(realpath "$3"); tavrin=$(realpath "$4")
folder=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$folder" && mkdir -p "$folder/base" && cd "$folder/base" || exit 1
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# Six intervals of 300 s at 16 Hz and 100 samples over, with a tilt.
"$generator" --rate 16 --samples 28900 --interval 300 --window 10 --seed 3 --pitch 3 --roll -2 \
    --out raw.dat --clean-name clean.dat --results-name results.dat || exit 1
echo | "$scrubber" > /dev/null || exit 1

fresh() {  # a copy of the deployment to run in
    rm -rf "$folder/run" && cp -r "$folder/base" "$folder/run" && cd "$folder/run" || exit 1
}
# name, expected status, text the console must hold, arguments...
expect() {
    local name=$1 status=$2 text=$3; shift 3
    fresh
    ls -l --full-time > ../before.txt
    "$rotate" "$@" > ../out.txt 2> ../err.txt
    local got=$?
    [ $got -eq "$status" ] || fail "$name: status $got, expected $status: $(cat ../out.txt ../err.txt)"
    grep -qF -- "$text" ../out.txt ../err.txt || fail "$name: no \"$text\" in: $(cat ../out.txt ../err.txt)"
    if [ "$status" -ne 0 ]; then
        ls -l --full-time > ../after.txt
        cmp -s ../before.txt ../after.txt || fail "$name: the folder changed"
    fi
}

expect "help" 0 "Usage: flux_rotate [--double-rotation] OUTPUT" --help
expect "version" 0 "flux_rotate 1.0.0" --version
expect "no output name" 2 "no output name given" --double-rotation
expect "unknown argument" 2 "unknown argument \"--planar\"" --planar rot.dat
expect "two output names" 2 "one output name only" a.dat b.dat
expect "name beyond 20 characters" 2 "longer than the 20 characters" rotated_series_01.dat
for clash in clean.dat raw.dat ConfigTAVRIN.Dat results.dat cumflux.out rotation.dat ./sub/../clean.dat; do
    mkdir -p "$folder/base/sub"
    expect "output $clash" 78 "rotated series (argument) \"$clash\" names the same file as" "$clash"
done

# Record 29 at the raw series: not the cleaned layout, named at its line.
fresh
python3 "$here/point_record_29.py" ConfigTAVRIN.Dat raw.dat && cp ConfigTAVRIN.Dat ../raw29.dat
cp ../raw29.dat "$folder/base/ConfigTAVRIN.Dat.raw29"
expect_with_configuration() {  # configuration copy, then as expect
    local configuration=$1; shift
    cp "$folder/base/ConfigTAVRIN.Dat" "$folder/base/ConfigTAVRIN.Dat.saved"
    cp "$configuration" "$folder/base/ConfigTAVRIN.Dat"
    expect "$@"
    mv "$folder/base/ConfigTAVRIN.Dat.saved" "$folder/base/ConfigTAVRIN.Dat"
}
expect_with_configuration ../raw29.dat "raw series at record 29" 2 "raw.dat line 2: " rot.dat
rm -f "$folder/base/ConfigTAVRIN.Dat.raw29"
# Two intervals of 900 s: too few means for a plane, enough for double rotation.
fresh
sed -i 's/^\(Interval (s)           \)300 /\1900 /' ConfigTAVRIN.Dat && cp ConfigTAVRIN.Dat ../long.dat
grep -q "^Interval (s)           900 " ../long.dat || fail "the interval record was not changed"
expect_with_configuration ../long.dat "two intervals, planar fit" 2 "at least 3 intervals" rot.dat
expect_with_configuration ../long.dat "two intervals, double rotation" 0 "double rotation of 2 intervals" \
    --double-rotation rot.dat

# Whole files. Planar fit: every line keeps its time and oxygen bytes; the
# heading is the cleaned series' own; TAVRIN reads the result.
fresh
"$rotate" rot.dat > ../out.txt || fail "planar fit: status $?"
grep -qF "planar fit over 6 intervals" ../out.txt || fail "planar fit: $(cat ../out.txt)"
cmp -s <(cut -c1-13,46- clean.dat) <(cut -c1-13,46- rot.dat) || fail "time or oxygen bytes changed"
cmp -s <(head -1 clean.dat) <(head -1 rot.dat) || fail "heading changed"
[ "$(wc -l < rot.dat)" -eq "$(wc -l < clean.dat)" ] || fail "line count changed"
cmp -s clean.dat rot.dat && fail "planar fit changed no velocity"
[ "$(grep -c '^ *[0-9]' rotation.dat)" -eq 6 ] || fail "rotation.dat rows: $(cat rotation.dat)"
python3 "$here/point_record_29.py" ConfigTAVRIN.Dat rot.dat
"$tavrin" > /dev/null || fail "TAVRIN on the rotated series"
[ "$(grep -c . results.dat)" -eq 7 ] || fail "TAVRIN gave $(($(grep -c . results.dat) - 1)) intervals, not 6"
# The rotated series as record 29 cannot be written over by a second run.
expect_here() { "$rotate" "$@" > ../out.txt 2>&1; echo $?; }
cd "$folder/run" && [ "$(expect_here rot.dat)" -eq 78 ] || fail "a second run over record 29 was not refused"

# Double rotation: the 100 samples past the last interval are written as
# they are; within the intervals the velocities change.
fresh
"$rotate" --double-rotation rot.dat > ../out.txt || fail "double rotation: status $?"
cmp -s <(tail -100 clean.dat) <(tail -100 rot.dat) || fail "double rotation changed samples in no interval"
cmp -s <(sed -n 2,28801p clean.dat) <(sed -n 2,28801p rot.dat) && fail "double rotation changed nothing"
cmp -s <(cut -c1-13,46- clean.dat) <(cut -c1-13,46- rot.dat) || fail "double rotation: time or oxygen bytes changed"
grep -qF "ROTATION double-rotation" rotation.dat || fail "rotation.dat: $(head -2 rotation.dat)"

if [ $failed -ne 0 ]; then
    echo "files kept in $folder" >&2
    exit 1
fi
cd / && rm -rf "$folder"
echo "flux_rotate end to end: every case as expected"
