#!/usr/bin/env bash
# Runs an acceptance set against a Windows program under Wine, byte for byte:
# output files, standard output and error, exit status. The Windows build
# ends console lines (standard output and error) with CR LF, so the expected
# console text is compared in that form; files are compared as stored.
# Usage: acceptance_under_wine.sh PROGRAM.exe CASES_DIR [SKIP_FILE]
set -euo pipefail
exe=$(realpath "$1")
cases=$(realpath "$2")
skip=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
cp -r "$cases" "$work/cases"
chmod -R u+w "$work/cases"
for f in "$work"/cases/*/expected/stdout "$work"/cases/*/expected/stderr; do
  python3 - "$f" <<'PY'
import sys
p = sys.argv[1]
lines = open(p, 'rb').read().split(b'\n')
# The runner cuts a line of message 78 after "ConfigTAVRIN.Dat:", its CR too.
cut = lambda l: b'severe (78)' in l and l.endswith(b'ConfigTAVRIN.Dat:')
out = [l if i == len(lines) - 1 or cut(l) else l + b'\r' for i, l in enumerate(lines)]
open(p, 'wb').write(b'\n'.join(out))
PY
done

name=$(basename "$exe" .exe)
printf '#!/bin/sh\nexec python3 "%s" "%s"\n' "$here/wine_program.py" "$exe" > "$work/$name"
chmod +x "$work/$name"

args=("$work/$name" "$work/cases")
[[ -n "$skip" ]] && args+=(--skip-file "$skip")
python3 "$cases/../check.py" "${args[@]}"
