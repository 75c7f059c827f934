#!/usr/bin/env bash
# The example chain (tools/run_example_chain.sh, with run-example.sh's options)
# through the Windows programs under Wine and through the Linux build, and
# then flux_report in both folders: every file must be byte-identical, the
# console logs too once the Windows CR LF line ends are taken for LF. Then
# flux_check in both finished folders: the same report and status.
#   example_chain_under_wine.sh WINDOWS_BUILD LINUX_BUILD WORK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/wine_env.sh"
windows=$(realpath "$1") linux=$(realpath "$2") work=$3
rm -rf "$work" && mkdir -p "$work/bin"

# Wine stand-ins that the chain script runs like the Linux programs.
for p in tools/make_example_series scrubber/scrubber tavrin/TAVRIN flux_report/flux_report flux_check/flux_check; do
  printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$windows/$p.exe" > "$work/bin/$(basename "$p")"
  chmod +x "$work/bin/$(basename "$p")"
done

# shellcheck disable=SC2046  # one word per option value is intended
options=($(sed -e 's/#.*//' "$root/example/example_series.options"))
# Both chains run in a folder of one name, which the report's title shows.
chain() {  # folder, generator, scrubber, TAVRIN, flux_report
  "$root/tools/run_example_chain.sh" "$2" "$3" "$4" "$1" "${options[@]}" > "$work/$(basename "$(dirname "$1")").chain.txt"
  (cd "$1" && "$5" > /dev/null)
}
chain "$work/linux/deployment" "$linux/tools/make_example_series" "$linux/scrubber/scrubber" "$linux/tavrin/TAVRIN" \
  "$linux/flux_report/flux_report"
chain "$work/windows/deployment" "$work/bin/make_example_series" "$work/bin/scrubber" "$work/bin/TAVRIN" "$work/bin/flux_report"

# The checker's report, kept outside the folders; its status on the last line.
check() {  # folder, flux_check, report
  (cd "$1" && { "$2" 2> "$3.err"; echo "status $?"; } > "$3") || true
}
check "$work/linux/deployment" "$linux/flux_check/flux_check" "$work/check.linux.txt"
check "$work/windows/deployment" "$work/bin/flux_check" "$work/check.windows.txt"

passed=0 failed=0
if python3 - "$work/check.windows.txt" "$work/check.linux.txt" <<'PY'
import sys
w, l = (open(p, 'rb').read() for p in sys.argv[1:])
# The last line is the shell's status line, LF on both.
report_w, status_w = w.rsplit(b'status ', 1)
report_l, status_l = l.rsplit(b'status ', 1)
sys.exit(0 if status_w == status_l and report_w == report_l.replace(b'\n', b'\r\n') and b'flux_check:' in report_l else 1)
PY
then
  passed=$((passed + 1)); echo "passed: flux_check reports alike ($(tail -n 1 "$work/check.linux.txt"))"
else
  failed=$((failed + 1)); echo "FAILED: flux_check reports differ between Windows and Linux"
fi
for f in $(cd "$work/linux/deployment" && ls); do
  if [[ "$f" == *.log ]]; then
    # Console lines: CR LF on Windows, LF on Linux, the same text.
    python3 - "$work/windows/deployment/$f" "$work/linux/deployment/$f" <<'PY' && ok=0 || ok=1
import sys
w, l = (open(p, 'rb').read() for p in sys.argv[1:])
sys.exit(0 if w == l.replace(b'\n', b'\r\n') and l else 1)
PY
  else
    cmp -s "$work/windows/deployment/$f" "$work/linux/deployment/$f" && ok=0 || ok=1
  fi
  if [ $ok = 0 ]; then
    passed=$((passed + 1)); echo "passed: $f ($(stat -c %s "$work/linux/deployment/$f") bytes) identical"
  else
    failed=$((failed + 1)); echo "FAILED: $f differs between the Windows and the Linux chain"
  fi
done
[ "$(ls "$work/windows/deployment" | wc -l)" = "$(ls "$work/linux/deployment" | wc -l)" ] || { failed=$((failed + 1)); echo "FAILED: the two chains left different files"; }
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
