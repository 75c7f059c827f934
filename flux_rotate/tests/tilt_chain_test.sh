#!/usr/bin/env bash
# CTest: a deployment generated with a 5 degree tilt, cleaned, turned and run
# through TAVRIN. The uncorrected flux is biased; the planar fit and double
# rotation each recover the planted flux within 5 % and the planted tilt; a
# level deployment keeps its flux and shows no tilt.
#   tilt_chain_test.sh GENERATOR SCRUBBER FLUX_ROTATE TAVRIN FOLDER
set -uo pipefail
generator=$(realpath "$1"); scrubber=$(realpath "$2"); rotate=$(realpath "$3"); tavrin=$(realpath "$4")
folder=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$folder" && mkdir -p "$folder" || exit 1
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# A small deployment: four hours at 16 Hz, 24 intervals of 600 s. The tilted
# one carries an along-stream O2 flux 6 times the vertical one (--stress 6),
# which a tilt leaks into the vertical flux; the level one none.
deploy() {  # name, generator options...
    local name=$1; shift
    mkdir -p "$folder/$name" && cd "$folder/$name" || exit 1
    "$generator" --rate 16 --hours 4 --interval 600 --window 10 --seed 23 --truth truth.txt \
        --out raw.dat --clean-name clean.dat --results-name results.dat "$@" || { fail "$name: generator"; return 1; }
    echo | "$scrubber" > scrubber.log || { fail "$name: scrubber"; return 1; }
    "$tavrin" > tavrin.log && cp results.dat uncorrected.dat || fail "$name: TAVRIN on the cleaned series"
}

# Turns the cleaned series, points record 29 at the result and runs TAVRIN.
corrected() {  # method option or "", output name, results copy, rotation table copy
    local option=$1 out=$2 copy=$3 table=$4
    python3 "$here/point_record_29.py" ConfigTAVRIN.Dat clean.dat || fail "record 29 back to clean.dat"
    "$rotate" $option "$out" > rotate.log || fail "flux_rotate $option: status $? $(cat rotate.log)"
    cp rotation.dat "$table"
    python3 "$here/point_record_29.py" ConfigTAVRIN.Dat "$out" || fail "record 29 to $out"
    "$tavrin" > tavrin.log && cp results.dat "$copy" || fail "TAVRIN on $out"
}

check() {  # what, checks.py arguments...
    local what=$1; shift
    python3 "$here/tilt_checks.py" "$@" || fail "$what"
}

deploy tilted --pitch 4 --roll 3 --stress 6
corrected "" planar.dat planar_fit.dat planar_fit_angles.dat
corrected --double-rotation double.dat double_rotation.dat double_rotation_angles.dat
check "tilted deployment" tilted truth.txt uncorrected.dat planar_fit.dat double_rotation.dat planar_fit_angles.dat \
    double_rotation_angles.dat 4 3

deploy level
corrected "" planar.dat planar_fit.dat planar_fit_angles.dat
corrected --double-rotation double.dat double_rotation.dat double_rotation_angles.dat
check "level deployment" level truth.txt uncorrected.dat planar_fit.dat double_rotation.dat planar_fit_angles.dat \
    double_rotation_angles.dat 0 0

if [ $failed -ne 0 ]; then
    echo "files kept in $folder" >&2
    exit 1
fi
cd / && rm -rf "$folder"
echo "tilt chain within tolerance"
