#!/usr/bin/env bash
# A day at 64 Hz (5,529,600 samples, 900 s intervals, 2 s window) through
# TAVRIN of the Linux build and TAVRIN.exe under Wine, in the same run, with
# /usr/bin/time: wall and CPU seconds, peak memory, the ratio, and whether the
# outputs are identical (console lines up to their CR LF). With perf present,
# one more Wine run of the first two hours is sampled and the samples are
# given to the functions of TAVRIN.exe: the scan kernel copy that runs shows.
#   windows/bench_under_wine.sh [LINUX_BUILD [WINDOWS_BUILD]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux=$(realpath "${1:-$root/build}") windows=$(realpath "${2:-$root/build-windows}")
cache=$root/scratch/bench_windows
. "$root/windows/tests/wine_env.sh"
mkdir -p "$cache/linux" "$cache/windows" "$cache/perf"

if [ ! -f "$cache/linux/raw.dat" ]; then
  (cd "$cache/linux" && "$linux/tools/make_example_series" --rate 64 --hours 24 --interval 900 --window 2 \
     --out raw.dat --config ConfigTAVRIN.Dat --clean-name raw.dat >/dev/null)
fi
cp "$cache/linux/ConfigTAVRIN.Dat" "$cache/windows/"
ln -sf ../linux/raw.dat "$cache/windows/raw.dat"

# Wine's own services start with its first program: not in the timing.
wine cmd.exe /c exit 0 >/dev/null 2>&1 || true

seconds() { sed -n 's/^wall \([0-9.]*\) s.*/\1/p' "$1"; }
(cd "$cache/linux" && /usr/bin/time -f "wall %e s, user %U s, sys %S s, peak %M KB" -o ../linux.time \
   "$linux/tavrin/TAVRIN" > console.txt)
(cd "$cache/windows" && /usr/bin/time -f "wall %e s, user %U s, sys %S s, peak %M KB" -o ../windows.time \
   wine "$windows/tavrin/TAVRIN.exe" > console.txt)
echo "Linux TAVRIN:          $(cat "$cache/linux.time")"
echo "TAVRIN.exe under Wine: $(cat "$cache/windows.time")"
cpu() { sed -n 's/.*user \([0-9.]*\) s, sys \([0-9.]*\) s.*/\1 \2/p' "$1" | awk '{ print $1 + $2 }'; }
awk -v w="$(seconds "$cache/windows.time")" -v l="$(seconds "$cache/linux.time")" \
    -v cw="$(cpu "$cache/windows.time")" -v cl="$(cpu "$cache/linux.time")" \
  'BEGIN { printf "ratio Wine / Linux: wall %.2f, CPU %.2f\n", w / l, cw / cl }'
for f in results.dat cumflux.out cumfluxSHIFT.out Cospectra.out; do
  cmp -s "$cache/linux/$f" "$cache/windows/$f" && echo "$f identical" || echo "$f DIFFERS"
done
python3 - "$cache" <<'PY'
import sys
l, w = (open(f'{sys.argv[1]}/{d}/console.txt', 'rb').read() for d in ('linux', 'windows'))
print('console lines identical (CR LF on Windows)' if w == l.replace(b'\n', b'\r\n') else 'console lines DIFFER')
PY

if command -v perf >/dev/null; then
  cd "$cache/perf"
  head -n 460801 ../linux/raw.dat > raw.dat
  cp ../linux/ConfigTAVRIN.Dat .
  perf record -q -o perf.data -- wine "$windows/tavrin/TAVRIN.exe" > /dev/null 2>&1
  x86_64-w64-mingw32-nm -C --numeric-sort "$windows/tavrin/TAVRIN.exe" | grep -i ' t ' > symbols.txt
  perf report -i perf.data --stdio --sort sym 2>/dev/null > samples.txt
  python3 - <<'PY'
import bisect, collections, re
symbols = [(int(a, 16), name) for a, _, name in (l.rstrip('\n').split(' ', 2) for l in open('symbols.txt'))]
starts = [a for a, _ in symbols]
share = collections.Counter()
for line in open('samples.txt'):
    m = re.match(r'\s*([\d.]+)%.*\] (0x[0-9a-f]+)\s*$', line)
    if m:
        i = bisect.bisect_right(starts, int(m.group(2), 16)) - 1
        share[symbols[i][1] if i >= 0 else '?'] += float(m.group(1))
print('where TAVRIN.exe spends its time under Wine (perf samples, two hours at 64 Hz):')
for name, p in share.most_common(5):
    print(f'  {p:5.1f}%  {name[:100]}')
PY
fi
