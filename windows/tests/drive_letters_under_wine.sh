#!/usr/bin/env bash
# Names as Windows users write them, under Wine: a configuration naming its
# input on another drive (R:\in\series.dat) and its results table in a
# subfolder with a backslash (out\results.dat) gives the same files as plain
# names; a missing file on that drive is reported with its Windows path.
#   drive_letters_under_wine.sh TAVRIN.exe GENERATOR.exe WORK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
tavrin=$1 generator=$2 work=$3
rm -rf "$work" && mkdir -p "$work/drive/in" "$work/run/out" "$work/reference" "$work/missing"

# Drive R: is this test's folder while it runs.
drive=$WINEPREFIX/dosdevices/r:
if [ -e "$drive" ] || [ -L "$drive" ]; then
  echo "drive R: is in use in $WINEPREFIX" >&2
  exit 1
fi
ln -s "$(realpath "$work/drive")" "$drive"
trap 'rm -f "$drive"; wineserver -k 2>/dev/null || true' EXIT

options=(--rate 8 --samples 3000 --interval 60)
(cd "$work/reference" && wine "$generator" "${options[@]}" --out series.dat --config ConfigTAVRIN.Dat \
   --clean-name series.dat >/dev/null && wine "$tavrin" >/dev/null)
cp "$work/reference/series.dat" "$work/drive/in/series.dat"
(cd "$work/run" && wine "$generator" "${options[@]}" --out unused.dat --config ConfigTAVRIN.Dat \
   --clean-name 'R:\in\series.dat' --results-name 'out\results.dat' >/dev/null && rm unused.dat)
(cd "$work/missing" && wine "$generator" "${options[@]}" --out unused.dat --config ConfigTAVRIN.Dat \
   --clean-name 'R:\in\none.dat' >/dev/null && rm unused.dat)

passed=0 failed=0
verdict() {  # status, what
  if [ "$1" = 0 ]; then passed=$((passed + 1)); echo "passed: $2"; else failed=$((failed + 1)); echo "FAILED: $2"; fi
}
(cd "$work/run" && wine "$tavrin" >/dev/null) && status=0 || status=$?
verdict $status "a run reading R:\\in\\series.dat and writing out\\results.dat ends normally"
cmp -s "$work/run/out/results.dat" "$work/reference/results.dat" && status=0 || status=1
verdict $status "out\\results.dat equals the results of plain names"
for f in cumflux.out cumfluxSHIFT.out Cospectra.out; do
  cmp -s "$work/run/$f" "$work/reference/$f" && status=0 || status=1
  verdict $status "$f equals the plain run's"
done
(cd "$work/missing" && wine "$tavrin" >/dev/null 2>err.txt) && status=0 || status=$?
[ "$status" = 29 ] && status=0 || status=1
verdict $status "a missing R:\\in\\none.dat ends with status 29 (low 8 bits)"
expected=$'TAVRIN: severe (29): file not found, unit 8, file R:\\in\\none.dat\r'
[ "$(cat "$work/missing/err.txt")" = "$expected" ] && status=0 || status=1
verdict $status "the message names R:\\in\\none.dat as Windows shows it"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
