#!/usr/bin/env bash
# The full 32-bit exit statuses of the Windows programs, read by a Windows
# program (Wine's own status keeps only the low 8 bits): 0xC0000000 plus the
# message number of a failure, 0 for a normal end, 3 for a domain error.
#   exit_statuses_under_wine.sh CHECK.exe TAVRIN.exe SCRUBBER.exe GENERATOR.exe ACCEPTANCE_DIR WORK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
check=$1 tavrin=$2 scrubber=$3 generator=$4 cases=$5 work=$6
rm -rf "$work" && mkdir -p "$work"

passed=0 failed=0
expect() {  # program, folder, status
  if wine "$check" "$(windows_path "$2")" "$3" "$(windows_path "$1")" 2>/dev/null; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
}
case_folder() {  # set/case: a writable copy of an acceptance case's inputs
  local to=$work/${1//\//_}
  cp -r "$cases/$1" "$to" && rm -rf "$to/expected" && chmod -R u+w "$to"
  echo "$to"
}

mkdir -p "$work/empty"
expect "$tavrin" "$work/empty" 0xC000001D                        # 29 configuration missing
expect "$scrubber" "$work/empty" 0xC000001D
# The other failures take their inputs from the acceptance cases, when they
# lie beside the checkout.
if [ -d "$cases" ]; then
  expect "$tavrin" "$(case_folder tavrin/case_0016)" 0xC0000018     # 24 empty series file
  expect "$tavrin" "$(case_folder tavrin/case_0000)" 0xC000004E     # 78 invalid configuration
  expect "$scrubber" "$(case_folder scrubber/case_0002)" 0xC0000040 # 64 unreadable field
  expect "$scrubber" "$(case_folder scrubber/case_0011)" 0xC00000A4 # 164 integer divide by zero
  expect "$scrubber" "$(case_folder scrubber/case_0000)" 0           # normal end
else
  echo "acceptance cases not found at $cases: statuses 24, 78, 64, 164 and 0 not checked"
fi

# Velocities so large that the interval means overflow: the direction asks
# the arc tangent of infinity over infinity, a domain error, status 3.
huge=$work/domain_error && mkdir -p "$huge"
(cd "$huge" && wine "$generator" --rate 4 --samples 500 --interval 60 --out raw.dat --config ConfigTAVRIN.Dat \
   --clean-name raw.dat >/dev/null)
python3 - "$huge/raw.dat" <<'PY'
import sys
p = sys.argv[1]
lines = open(p, 'rb').read().split(b'\n')
out = [lines[0]]
for l in lines[1:]:
    v = l.split()
    out.append(b' '.join(v[:1] + [b'1e308', b'1e308'] + v[3:]) + b'\r' if v else l)
open(p, 'wb').write(b'\n'.join(out))
PY
expect "$tavrin" "$huge" 3

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
