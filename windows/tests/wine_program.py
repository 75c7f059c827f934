#!/usr/bin/env python3
"""Runs a Windows program under Wine as if it were the Linux build, for the
acceptance runner: standard input and output pass through untouched (so
console lines keep their CR LF), the exit status is Wine's (the low 8 bits of
the Windows status, what the acceptance cases hold), and in standard error the
working folder as Windows shows it (Z:\\tmp\\run\\data\\raw.dat) is turned
back into the Linux path (/tmp/run/data/raw.dat), so the runner can replace
it by <DIR> as it does for the Linux build.

Usage: wine_program.py PROGRAM.exe
"""
import os
import subprocess
import sys
import tempfile


def linux_paths(err: bytes, cwd: str) -> bytes:
    windows = ('Z:' + cwd.replace('/', '\\')).encode()
    out = []
    for line in err.split(b'\n'):
        at = line.find(windows)
        if at >= 0:
            rest = line[at + len(windows):]
            # The path ends at ": " (a reason follows) or at the line end.
            stop = len(rest)
            for end in (b': ', b'\r'):
                k = rest.find(end)
                if 0 <= k < stop:
                    stop = k
            rest = rest[:stop].replace(b'\\', b'/') + rest[stop:]
            line = line[:at] + cwd.encode() + rest
        out.append(line)
    return b'\n'.join(out)


def main() -> int:
    program = sys.argv[1]
    # A file, not a pipe: Wine's own helper processes inherit the handle and
    # may outlive the program, so a pipe would not end with it.
    with tempfile.TemporaryFile() as err:
        p = subprocess.run(['wine', program], stderr=err)
        err.seek(0)
        sys.stderr.buffer.write(linux_paths(err.read(), os.getcwd()))
    sys.stderr.buffer.flush()
    return p.returncode


if __name__ == '__main__':
    sys.exit(main())
