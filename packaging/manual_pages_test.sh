#!/usr/bin/env bash
# Renders every manual page with all groff warnings on; any warning, or a
# page that renders to nothing, fails.
#   manual_pages_test.sh GROFF PAGE...
set -uo pipefail
groff=$1
shift
status=0
for page in "$@"; do
  warnings=$("$groff" -man -ww -Tutf8 "$page" 2>&1 >/dev/null)
  lines=$("$groff" -man -Tutf8 "$page" 2>/dev/null | wc -l)
  if [[ -n $warnings ]]; then
    echo "FAIL: ${page##*/}:"
    echo "$warnings"
    status=1
  elif ((lines < 20)); then
    echo "FAIL: ${page##*/} renders to $lines lines"
    status=1
  else
    echo "ok: ${page##*/} ($lines lines)"
  fi
done
exit "$status"
