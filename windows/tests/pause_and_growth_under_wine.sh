#!/usr/bin/env bash
# Under Wine: scrubber.exe's pause after 7,000,000 samples, and a series that
# changes while TAVRIN.exe or scrubber.exe reads it (changing_series.py).
#
# The pause: a command typed (from a pipe, or from a file that is not the
# series) is run by cmd.exe and the prompt repeats; an empty line, or the end
# of standard input, goes on. With the series itself as standard input
# (`scrubber.exe < raw.dat`, record 4 = raw.dat), whether cmd.exe or the Linux
# shell makes the redirection, its lines are data: one prompt, nothing run.
# The series holds, past the limit and in its heading, lines that make files
# if anything runs them. Every run ends with status 0, the exact console text
# and the 7,000,000 samples cleaned.
#   pause_and_growth_under_wine.sh SCRUBBER.exe TAVRIN.exe GENERATOR.exe WORK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
scrubber=$(realpath "$1") tavrin=$(realpath "$2") generator=$(realpath "$3") work=$4
rm -rf "$work" && mkdir -p "$work"
started=$SECONDS

passed=0 failed=0
verdict() {  # status, what
  if [ "$1" = 0 ]; then passed=$((passed + 1)); echo "passed: $2"; else failed=$((failed + 1)); echo "FAILED: $2"; fi
}

# Zero samples in the repeat form up to the limit (35 MB); the last stored
# sample and the one after it are distinct.
limit=7000000
{
  printf 'echo ran>made_by_heading\r\n'
  head -n $((limit - 1)) < <(yes $'8*0\r')
  printf '7 1 2 3 4 5 6 7\r\n9 9 9 9 9 9 9 9\r\n'
  for k in $(seq 0 49); do printf 'echo ran>made_%d\r\n' "$k"; done
  printf '\r\n'
} > "$work/series.dat"

# ConfigTAVRIN.Dat records 1 to 26: each value at its record's column.
config() {
  local n value column
  for n in $(seq 1 26); do
    case $n in
      4) value=raw.dat ;; 6|7|22|23|25) value=1 ;; 9|14|15|16) value=0 ;; 10) value=1.5 ;; 12) value= ;;
      13) value=2 ;; 19) value=out.dat ;; 20|24|26) value=0.5 ;; 21) value=10.0 ;;
      *) printf 'free text %d\r\n' "$n"; continue ;;
    esac
    column=24 && [ "$n" = 4 ] && column=21
    printf "%-$((column - 1))s%s\r\n" "record $n" "$value"
  done
}

prompt=$' Enter a command, or press Enter to continue\r\n'
warning=$' Warning - did not reach end of file!\r\n'
after=$' ITERATION =    1         0 SPIKES REMOVED\r\n           0 INTERPOLATION VIOLATIONS WRITTEN TO WARNING_LOG.DAT\r\n'
heading=' TIME(HOURS)    X(CM/S)    Y(CM/S)    Z(CM/S)     O21(uM)     O22(uM)     O21MEAN     O22MEAN'
zero_row='  0.00000000   0.000000   0.000000   0.000000     0.00000     0.00000     0.00000     0.00000'
last_row='  7.00000000   1.000000   2.000000   3.000000     4.00000     5.00000     4.00000     5.00000'

# A run that has not ended in 60 s (a pause running the data never would)
# is stopped with every process of the prefix.
limited() {  # command...; its status, 124 when stopped
  local status=0
  timeout 60 "$@" || status=$?
  if [ "$status" = 124 ]; then wineserver -k 2>/dev/null || true; wineserver -w; wineserver -p; fi
  return "$status"
}

pause_case() {  # name, what is made (or -), prompts, how standard input is given
  local name=$1 made=$2 prompts=$3 how=$4 run=$work/$1 status=0 expected
  mkdir "$run" && ln "$work/series.dat" "$run/raw.dat" && config > "$run/ConfigTAVRIN.Dat"
  cd "$run"
  case $how in
    typed-pipe) printf 'echo ran>typed_by_user\r\n\r\n' | limited wine "$scrubber" > console.txt 2> err.txt || status=$? ;;
    typed-file) printf 'echo ran>typed_by_user\r\n\r\n' > typed.txt
                limited wine "$scrubber" < typed.txt > console.txt 2> err.txt || status=$? ;;
    empty-line) printf '\r\n' | limited wine "$scrubber" > console.txt 2> err.txt || status=$? ;;
    no-input) limited wine "$scrubber" < /dev/null > console.txt 2> err.txt || status=$? ;;
    series-by-cmd) cp "$scrubber" scrubber.exe
                   limited wine cmd /c 'scrubber.exe < raw.dat' > console.txt 2> err.txt || status=$? ;;
    series-by-shell) limited wine "$scrubber" < raw.dat > console.txt 2> err.txt || status=$? ;;
  esac
  cd "$work"
  verdict "$status" "$name: ends with status 0 (got $status)"
  expected=$warning
  for _ in $(seq "$prompts"); do expected+=$prompt; done
  expected+=$after
  [ "$(cat "$run/console.txt"; echo .)" = "$expected." ] && [ ! -s "$run/err.txt" ] && status=0 || status=1
  verdict $status "$name: console text exact ($prompts prompt(s)), nothing on standard error"
  local unexpected="" f
  for f in "$run"/made_* "$run"/typed_by_user; do
    [ -e "$f" ] && [ "${f##*/}" != "$made" ] && unexpected+="${f##*/} "
  done
  { [ "$made" = - ] || [ -f "$run/$made" ]; } && [ -z "$unexpected" ] && status=0 || status=1
  verdict $status "$name: ${made/#-/nothing} made by the pause${unexpected:+ (also made: $unexpected)}"
  [ "$(stat -c %s "$run/out.dat" 2>/dev/null)" = $(((${#heading} + 2) * (limit + 1))) ] &&
    [ "$(head -c $((${#heading} + ${#zero_row} + 4)) "$run/out.dat")" = "$heading"$'\r\n'"$zero_row"$'\r' ] &&
    [ "$(tail -c $((${#last_row} + 2)) "$run/out.dat")" = "$last_row"$'\r' ] && status=0 || status=1
  verdict $status "$name: the cleaned file holds the $limit samples"
  rm -f "$run/out.dat" "$run/scrubber.exe"
}

# The series as standard input comes through cmd.exe, as on Windows, and
# through the Linux shell, as when Wine is started from one: Wine then hands
# over a handle whose identity it only partly knows.
#          name                        made           prompts  standard input
pause_case typed_pipe                  typed_by_user  2        typed-pipe
pause_case typed_file                  typed_by_user  2        typed-file
pause_case empty_line                  -              1        empty-line
pause_case no_input                    -              1        no-input
pause_case series_redirected_by_cmd    -              1        series-by-cmd
pause_case series_redirected_by_shell  -              1        series-by-shell
rm -f "$work/series.dat" "$work"/*/raw.dat
echo "the pause: $((SECONDS - started)) s"

# The series cut short and grown while read.
changing_status=0
"$here/changing_series.py" "$work/changing" "$tavrin" "$scrubber" "$generator" | tee "$work/changing.txt" ||
  changing_status=$?
if [[ "$(tail -n 1 "$work/changing.txt")" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
  passed=$((passed + BASH_REMATCH[1])) failed=$((failed + BASH_REMATCH[2]))
fi
if [ "$changing_status" != 0 ] && [ "${BASH_REMATCH[2]:-0}" = 0 ]; then
  failed=$((failed + 1)); echo "FAILED: changing_series.py ended with status $changing_status"
fi
# The large files go; the small ones stay to be looked at.
find "$work" -type f -size +10M -delete
echo "pause and growth: $((SECONDS - started)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
