#!/usr/bin/env python3
"""Sets record 29 of a ConfigTAVRIN.Dat (columns 24-43) to a name, keeping
the rest of every record and its line ends."""
import sys

path, name = sys.argv[1], sys.argv[2]
with open(path, newline="") as f:
    lines = f.read().split("\r\n")
record = lines[28].ljust(43)
lines[28] = record[:23] + name.ljust(20) + record[43:]
with open(path, "w", newline="") as f:
    f.write("\r\n".join(lines))
