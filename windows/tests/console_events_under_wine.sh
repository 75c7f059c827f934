#!/usr/bin/env bash
# Console events against TAVRIN.exe under Wine, for control-C, control-BREAK
# and menu-CLOSE (console_events_check.cpp says how each is raised): the run
# ends with 0xC00000C8 and the failure line, and its files hold every record
# completed before the event, none cut: results.dat, cumflux.out and
# cumfluxSHIFT.out equal those of an uninterrupted run over the same complete
# intervals, and Cospectra.out, written only at the end, is empty.
#   console_events_under_wine.sh CHECK.exe TAVRIN.exe GENERATOR.exe WORK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
check=$1 tavrin=$2 generator=$3 work=$4
rm -rf "$work" && mkdir -p "$work/reference"

# Four 60 s intervals at 16 Hz and part of a fifth.
options=(--rate 16 --samples 4000 --interval 60 --gap-rate 0 --long-gap-rate 0)
(cd "$work/reference" && wine "$generator" "${options[@]}" --out series.dat --config ConfigTAVRIN.Dat \
   --clean-name series.dat >/dev/null)
(cd "$work/reference" && wine "$tavrin" > console.txt)

passed=0 failed=0
verdict() {  # ok?, what
  if [ "$1" = 0 ]; then passed=$((passed + 1)); echo "passed: $2"; else failed=$((failed + 1)); echo "FAILED: $2"; fi
}
for event in control-C control-BREAK menu-CLOSE; do
  run=$work/$event && mkdir -p "$run"
  (cd "$run" && wine "$generator" "${options[@]}" --out unused.dat --config ConfigTAVRIN.Dat \
     --clean-name '\\.\pipe\flux_feed' >/dev/null && rm unused.dat)
  wine "$check" "$(windows_path "$tavrin")" "$(windows_path "$run")" "$event" \
       "$(windows_path "$work/reference/series.dat")" 4 && status=0 || status=$?
  verdict $status "$event: status and failure line"
  for f in results.dat cumflux.out cumfluxSHIFT.out console.txt; do
    cmp -s "$run/$f" "$work/reference/$f" && status=0 || status=1
    verdict $status "$event: $f holds every record completed before the event"
  done
  [ -f "$run/Cospectra.out" ] && [ ! -s "$run/Cospectra.out" ] && status=0 || status=1
  verdict $status "$event: Cospectra.out opened and left empty"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
