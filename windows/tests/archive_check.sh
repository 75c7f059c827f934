#!/usr/bin/env bash
# `cpack -G ZIP` in the Windows build folder makes the archive, which must hold
# the four programs, the configuration template, the README and the manual
# pages as text with CR LF lines, in one folder.
#   archive_check.sh WINDOWS_BUILD WORK
set -euo pipefail
build=$(realpath "$1") work=$2
rm -rf "$work" && mkdir -p "$work"
(cd "$build" && cpack -G ZIP -B "$(realpath "$work")" >/dev/null)
python3 - "$work" <<'PY'
import glob, sys, zipfile
archives = glob.glob(sys.argv[1] + '/*.zip')
assert len(archives) == 1, archives
z = zipfile.ZipFile(archives[0])
names = sorted(n.split('/', 1)[1] for n in z.namelist() if not n.endswith('/'))
top = {n.split('/', 1)[0] for n in z.namelist()}
want = ['ConfigTAVRIN.Dat.template', 'README.md', 'TAVRIN.exe', 'flux_batch.exe', 'flux_check.exe', 'flux_report.exe', 'flux_rotate.exe', 'flux_split.exe',
        'make_example_series.exe', 'manual/TAVRIN.txt', 'manual/flux_batch.txt', 'manual/flux_check.txt', 'manual/flux_report.txt', 'manual/flux_rotate.txt',
        'manual/flux_split.txt', 'manual/scrubber.txt', 'scrubber.exe']
problems = []
if len(top) != 1: problems.append(f'more than one top folder: {sorted(top)}')
if names != want: problems.append(f'files {names}, expected {want}')
for n in z.namelist():
    data = z.read(n)
    if n.endswith('.exe') and not data.startswith(b'MZ'): problems.append(f'{n} is not a Windows program')
    if n.endswith(('.txt', '.md', '.template')):
        if b'\n' in data.replace(b'\r\n', b''): problems.append(f'{n} has a line without CR LF')
        if b'\x1b' in data or b'\x08' in data: problems.append(f'{n} holds terminal escapes or overstrike')
print(archives[0].rsplit('/', 1)[1] + ': ' + ', '.join(names))
for p in problems: print('FAILED: ' + p)
print(f"{0 if problems else 1} passed, {len(problems)} failed")
sys.exit(1 if problems else 0)
PY
