#!/usr/bin/env python3
"""A series that changes while a Windows program reads it under Wine, for
TAVRIN.exe and scrubber.exe: cut short (truncated in the middle of a record,
ahead of the reader) and grown (whole records appended while it reads).

The reader's position is watched through /proc (its descriptor's offset), so
each run is checked against facts rather than timing: it must end with status
0 and give exactly what a run over some whole-record prefix gives, a prefix
holding at least every record the reader was seen to read past and no record
that was not whole in the file when it read there. Outputs end every record
with CR LF. TAVRIN's tables must also be the first rows of a run over the
whole series, as its intervals do not depend on later data.

Prints one line per check and "N passed, N failed"; exits 1 on a failure.
  changing_series.py WORK TAVRIN.exe SCRUBBER.exe GENERATOR.exe
"""
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

RATE, INTERVAL = 16, 300
PER_INTERVAL = RATE * INTERVAL
SAMPLES = 800000          # about 50 MB: a run reads for a second or more
GROW_FROM = 480000        # records in the series when a growing run starts
APPEND_RECORDS = 500      # records in one append
APPEND_EVERY = 0.01       # seconds between appends
RUN_LIMIT = 300           # seconds before a run counts as hung
TAVRIN_FILES = ['results.dat', 'cumflux.out', 'cumfluxSHIFT.out', 'Cospectra.out', 'console.txt']
SCRUBBER_FILES = ['clean.dat', 'WARNING_LOG.DAT', 'console.txt']

passed = failed = 0


def verdict(ok, what):
    global passed, failed
    if ok:
        passed += 1
        print('passed: ' + what)
    else:
        failed += 1
        print('FAILED: ' + what)
    sys.stdout.flush()


def wine(program, folder, stdout=subprocess.DEVNULL, args=()):
    return subprocess.run(['wine', str(program), *args], cwd=folder, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.DEVNULL, timeout=RUN_LIMIT).returncode


def run_to_files(program, folder):
    """Runs PROGRAM in FOLDER, console to console.txt, errors to err.txt; the status."""
    with open(folder / 'console.txt', 'wb') as out, open(folder / 'err.txt', 'wb') as err:
        return subprocess.run(['wine', str(program)], cwd=folder, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                              timeout=RUN_LIMIT).returncode


def reader_position(pid, target):
    """The offset of the process's descriptor on TARGET, or None while it has none."""
    best = None
    try:
        for fd in os.listdir(f'/proc/{pid}/fd'):
            try:
                if os.readlink(f'/proc/{pid}/fd/{fd}') != target:
                    continue
                with open(f'/proc/{pid}/fdinfo/{fd}') as info:
                    pos = int(info.readline().split()[1])
                best = pos if best is None else max(best, pos)
            except (OSError, ValueError, IndexError):
                pass
    except OSError:
        pass
    return best


def run_watched(program, folder, series, step):
    """Runs PROGRAM in FOLDER calling step(position) on each look at its reading
    of SERIES; returns (status, furthest position seen), status None if hung."""
    target = os.path.realpath(series)
    seen = 0
    with open(folder / 'console.txt', 'wb') as out, open(folder / 'err.txt', 'wb') as err:
        p = subprocess.Popen(['wine', str(program)], cwd=folder, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
    deadline = time.monotonic() + RUN_LIMIT
    while p.poll() is None:
        if time.monotonic() > deadline:
            p.kill()
            p.wait()
            return None, seen
        pos = reader_position(p.pid, target)
        if pos is not None:
            seen = max(seen, pos)
            step(pos)
        time.sleep(0.002)
    return p.returncode, seen


class Series:
    """The bytes of a series and where its lines end (line 0 is the heading)."""

    def __init__(self, path):
        self.data = Path(path).read_bytes()
        self.ends = []
        at = self.data.find(b'\n')
        while at >= 0:
            self.ends.append(at + 1)
            at = self.data.find(b'\n', at + 1)

    def records(self):
        return len(self.ends) - 1

    def prefix(self, n):
        """The heading and the first n records."""
        return self.data[:self.ends[n]]

    def whole_records_before(self, offset):
        return max(0, self.data.count(b'\n', 0, offset) - 1)

    def record_of_time(self, time_text):
        """The number (from 1) of the record starting with TIME_TEXT, or None."""
        at = self.data.find(b'\n' + time_text + b' ')
        return None if at < 0 else self.data.count(b'\n', 0, at + 1)


def crlf_records(path):
    data = path.read_bytes()
    return data.count(b'\n') == data.count(b'\r\n') and (not data or data.endswith(b'\r\n'))


def first_lines(path, n):
    data = path.read_bytes()
    at = 0
    for _ in range(n):
        at = data.find(b'\n', at) + 1
        if at == 0:
            return None
    return data[:at]


def cut_step(series_path, series, state):
    """Truncates once, ahead of the reader, in the sixth value of an interval's last record."""
    def step(pos):
        if 'cut' in state or pos == 0:
            return
        aim = series.whole_records_before(pos + (len(series.data) - pos) // 2)
        record = max(PER_INTERVAL, (aim // PER_INTERVAL) * PER_INTERVAL)
        line = series.data[series.ends[record - 1]:series.ends[record]]
        fields = line.split(b' ')
        inside = len(b' '.join(fields[:5])) + 1 + len(fields[5]) // 2
        state['cut'] = series.ends[record - 1] + inside
        os.truncate(series_path, state['cut'])
        state['reader'] = pos
    return step


def grow_step(series_path, series, state):
    """Appends whole records, a few at a time, once the reader has started."""
    state['size'] = series.ends[GROW_FROM]
    state['next'] = GROW_FROM
    state['last'] = 0.0

    def step(pos):
        if pos == 0 or state['next'] >= series.records():
            return
        now = time.monotonic()
        if now - state['last'] < APPEND_EVERY:
            return
        upto = min(series.records(), state['next'] + APPEND_RECORDS)
        chunk = series.data[series.ends[state['next']]:series.ends[upto]]
        fd = os.open(series_path, os.O_WRONLY | os.O_APPEND)
        try:
            os.write(fd, chunk)
        finally:
            os.close(fd)
        state['next'] = upto
        state['size'] += len(chunk)
        state['last'] = now
    return step


def check_tavrin(run, reference, prefix_folder, tavrin, series, low, high, name):
    ok_files = all((run / f).exists() for f in TAVRIN_FILES)
    verdict(ok_files, f'{name}: every output written')
    if not ok_files:
        return
    k = max(0, (run / 'results.dat').read_bytes().count(b'\n') - 1)
    least, most = series.whole_records_before(low) // PER_INTERVAL, series.whole_records_before(high) // PER_INTERVAL
    verdict(least <= k <= most,
            f'{name}: {k} intervals, between the {least} complete in what it read and the {most} in the series')
    verdict(all(crlf_records(run / f) for f in TAVRIN_FILES), f'{name}: every record ends CR LF')
    lines = {'results.dat': k + 1, 'cumflux.out': 1 + k * PER_INTERVAL, 'console.txt': k}
    for f, n in lines.items():
        verdict((run / f).read_bytes() == first_lines(reference / f, n),
                f'{name}: {f} is the first {n} lines of the run over the whole series')
    # A shifted interval has fewer rows than samples: whole lines, as many as they come.
    shifted = (run / 'cumfluxSHIFT.out').read_bytes()
    verdict(shifted.endswith(b'\r\n') and (reference / 'cumfluxSHIFT.out').read_bytes().startswith(shifted),
            f'{name}: cumfluxSHIFT.out is a run of whole first lines of the run over the whole series')
    # The run over exactly the records of those intervals gives every file alike.
    prefix_folder.mkdir()
    shutil.copy(reference / 'ConfigTAVRIN.Dat', prefix_folder)
    (prefix_folder / 'series.dat').write_bytes(series.prefix(k * PER_INTERVAL))
    status = run_to_files(tavrin, prefix_folder)
    same = [f for f in TAVRIN_FILES if (run / f).read_bytes() == (prefix_folder / f).read_bytes()]
    verdict(status == 0 and len(same) == len(TAVRIN_FILES),
            f'{name}: every file equals a run over the first {k * PER_INTERVAL} records')


def check_scrubber(run, config_folder, prefix_folder, scrubber, series, low, high, name):
    ok_files = all((run / f).exists() for f in SCRUBBER_FILES)
    verdict(ok_files, f'{name}: every output written')
    if not ok_files:
        return
    rows = (run / 'clean.dat').read_bytes().rstrip(b'\r\n').split(b'\n')
    n = 0 if len(rows) < 2 else series.record_of_time(rows[-1].split()[0])
    least, most = series.whole_records_before(low), series.whole_records_before(high)
    verdict(n is not None and least <= n <= most,
            f'{name}: cleaned to record {n}, between the {least} whole records it read and the {most} in the series')
    verdict(all(crlf_records(run / f) for f in SCRUBBER_FILES), f'{name}: every record ends CR LF')
    if n is None:
        return
    prefix_folder.mkdir()
    shutil.copy(config_folder / 'ConfigTAVRIN.Dat', prefix_folder)
    (prefix_folder / 'series.dat').write_bytes(series.prefix(n))
    status = run_to_files(scrubber, prefix_folder)
    same = [f for f in SCRUBBER_FILES if (run / f).read_bytes() == (prefix_folder / f).read_bytes()]
    verdict(status == 0 and len(same) == len(SCRUBBER_FILES),
            f'{name}: every file equals a run over the first {n} records')


def changing_run(kind, program, config_folder, series, work, how):
    """Runs PROGRAM over a series changed HOW ('cut' or 'grow'); (folder, status, low, high)."""
    run = work / f'{kind}_{how}'
    run.mkdir()
    shutil.copy(config_folder / 'ConfigTAVRIN.Dat', run)
    path = run / 'series.dat'
    state = {}
    if how == 'cut':
        path.write_bytes(series.data)
        step = cut_step(path, series, state)
    else:
        path.write_bytes(series.prefix(GROW_FROM))
        step = grow_step(path, series, state)
    status, seen = run_watched(program, run, path, step)
    if how == 'cut':
        # The reader may have read past the cut before it was made.
        high = max(state.get('cut', len(series.data)), seen)
        print(f'{kind} {how}: cut at byte {state.get("cut")} with the reader at {state.get("reader")}, '
              f'furthest read seen {seen}')
    else:
        high = state['size']
        print(f'{kind} {how}: {state["size"] - series.ends[GROW_FROM]} bytes appended to '
              f'{series.ends[GROW_FROM]}, furthest read seen {seen}')
    verdict(status == 0, f'{kind} {how}: ends with status 0 (got {status})')
    verdict((run / 'err.txt').read_bytes() == b'', f'{kind} {how}: nothing on standard error')
    return run, seen, high


def main():
    work, tavrin, scrubber, generator = Path(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    options = ['--rate', str(RATE), '--samples', str(SAMPLES), '--interval', str(INTERVAL), '--out', 'series.dat']
    # TAVRIN reads the raw series itself; the scrubber cleans it into clean.dat.
    full = work / 'tavrin_whole'
    full.mkdir(parents=True)
    wine(generator, full, args=options + ['--clean-name', 'series.dat'])
    scrubber_config = work / 'scrubber_config'
    scrubber_config.mkdir()
    wine(generator, scrubber_config, args=options + ['--clean-name', 'clean.dat'])
    (scrubber_config / 'series.dat').unlink()
    verdict(run_to_files(tavrin, full) == 0, 'TAVRIN over the whole series ends with status 0')
    series = Series(full / 'series.dat')

    for how in ('cut', 'grow'):
        run, low, high = changing_run('TAVRIN', tavrin, full, series, work, how)
        check_tavrin(run, full, work / f'TAVRIN_{how}_prefix', tavrin, series, low, high, f'TAVRIN {how}')
        run, low, high = changing_run('scrubber', scrubber, scrubber_config, series, work, how)
        check_scrubber(run, scrubber_config, work / f'scrubber_{how}_prefix', scrubber, series, low, high,
                       f'scrubber {how}')
    print(f'{passed} passed, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
