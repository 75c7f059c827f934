#!/usr/bin/env bash
# Outputs that are one file through links made before a first run, under
# Wine (the links Wine reads are the file system's own): the results table a
# link to cumflux.out not made yet, and the results table and cumflux.out both
# links to one missing file. TAVRIN.exe refuses each with the
# invalid-configuration line (78) and leaves the folder as it was: no file
# written through a link, none left behind.
#   links_under_wine.sh TAVRIN.exe GENERATOR.exe WORK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
tavrin=$1 generator=$2 work=$3
rm -rf "$work" && mkdir -p "$work"

passed=0 failed=0
verdict() {  # status, what
  if [ "$1" = 0 ]; then passed=$((passed + 1)); echo "passed: $2"; else failed=$((failed + 1)); echo "FAILED: $2"; fi
}
listing() { (cd "$1" && find . -printf '%p %l %s\n' | LC_ALL=C sort); }

for case in dangling two_links; do
  dir=$work/$case
  mkdir -p "$dir"
  (cd "$dir" && wine "$generator" --rate 8 --samples 2000 --interval 60 --out series.dat --config ConfigTAVRIN.Dat \
     --clean-name series.dat --results-name results.dat >/dev/null)
  if [ "$case" = dangling ]; then
    ln -s cumflux.out "$dir/results.dat"
  else
    ln -s target.out "$dir/results.dat"
    ln -s target.out "$dir/cumflux.out"
  fi
  before=$(listing "$dir")
  (cd "$dir" && wine "$tavrin" >/dev/null 2>"$work/$case.err") && status=0 || status=$?
  verdict $((status == 78 ? 0 : 1)) "$case: refused with status 78 (got $status)"
  grep -q 'TAVRIN: severe (78): invalid configuration, unit 2030, file .*ConfigTAVRIN.Dat: results file (record 32) "results.dat" names the same file as cumulative flux file "cumflux.out"' \
    "$work/$case.err" && status=0 || status=1
  verdict $status "$case: the line names both files"
  [ "$(listing "$dir")" = "$before" ] && status=0 || status=1
  verdict $status "$case: the folder is as it was"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
