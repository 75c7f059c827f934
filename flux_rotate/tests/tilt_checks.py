#!/usr/bin/env python3
"""Checks of one deployment of the tilt chain test; prints what it found and
exits 1 when a check misses.
  tilt_checks.py tilted|level TRUTH UNCORRECTED PLANAR DOUBLE ROTATION_PF ROTATION_DR PITCH ROLL

The flux compared is the mean over the intervals of the running-mean flux at
the best shift (RUNMIN, columns 111-118 of the results table), against the
truth file's expectation for it (the planted flux less what the running
window and the gaps take)."""
import statistics
import sys

RECOVERY = 0.05          # planar fit and double rotation: within 5 % of the expectation
TILT_BIAS = 0.08         # a 5 degree tilt with the test's along-stream flux biases it by more
ANGLE_RECOVERY = 0.75    # degrees: the planar fit finds the planted tilt within this
LEVEL_FLUX = 0.01        # a level deployment keeps its flux within 1 %
LEVEL_PLANE = 1.0        # degrees: the noise of 24 interval means allows no more
LEVEL_INTERVAL = 5.0     # degrees: one interval's mean w (noise of 0.05 cm/s) over a current of 2 cm/s allows no more


def running_flux(path):
    with open(path, newline="") as f:
        rows = [r for r in f.read().split("\r\n")[1:] if r.strip()]
    return statistics.fmean(float(r[110:118]) for r in rows), len(rows)


def table(path):
    with open(path, newline="") as f:
        lines = [l for l in f.read().split("\r\n") if l]
    plane = lines[1].split()
    angles = {}
    if plane[1] != "none":
        angles = {"pitch": float(plane[8]), "roll": float(plane[10])}
    rows = [l.split() for l in lines[3:]]
    return angles, [float(r[8]) for r in rows], [float(r[6]) for r in rows]


def main(argv):
    kind, truth_path, uncorrected, planar, double, pf_table, dr_table = argv[1:8]
    pitch, roll = float(argv[8]), float(argv[9])
    truth = {}
    for line in open(truth_path):
        k, v = line.split()
        truth[k] = float(v)
    expected = truth["expected_flux_running_best_shift"]
    checks = []

    def check(label, ok):
        checks.append(ok)
        print(f"  {kind:7} {label:<80} {'ok' if ok else 'MISSED'}")

    fluxes = {}
    for name, path in (("uncorrected", uncorrected), ("planar fit", planar), ("double rotation", double)):
        fluxes[name], intervals = running_flux(path)
        check(f"{name}: {intervals} intervals", intervals == int(truth["samples"]) // int(truth["samples_per_interval"]))
    bias = {k: (v - expected) / abs(expected) for k, v in fluxes.items()}
    for name, b in bias.items():
        print(f"  {kind:7} {name}: flux {fluxes[name]:8.3f}, expected {expected:8.3f}, off by {100 * b:+6.2f} %")

    plane, pf_pitch, _ = table(pf_table)
    _, dr_pitch, dr_w = table(dr_table)
    check(f"double rotation leaves every interval's mean vertical velocity at 0 (largest {max(map(abs, dr_w)):.6f})",
          max(map(abs, dr_w)) < 1e-5)
    if kind == "tilted":
        check(f"uncorrected flux biased by more than {100 * TILT_BIAS:.0f} %", abs(bias["uncorrected"]) > TILT_BIAS)
        for name in ("planar fit", "double rotation"):
            check(f"{name} recovers the flux within {100 * RECOVERY:.0f} %", abs(bias[name]) <= RECOVERY)
        check(f"plane pitch {plane['pitch']:.3f}, roll {plane['roll']:.3f} within {ANGLE_RECOVERY} deg of "
              f"{pitch}, {roll}",
              abs(plane["pitch"] - pitch) <= ANGLE_RECOVERY and abs(plane["roll"] - roll) <= ANGLE_RECOVERY)
    else:
        for name in ("planar fit", "double rotation"):
            change = abs(fluxes[name] - fluxes["uncorrected"]) / abs(fluxes["uncorrected"])
            check(f"{name} keeps the flux within {100 * LEVEL_FLUX:.0f} % (changed {100 * change:.2f} %)",
                  change <= LEVEL_FLUX)
        check(f"plane pitch {plane['pitch']:.4f}, roll {plane['roll']:.4f} below {LEVEL_PLANE} deg",
              abs(plane["pitch"]) < LEVEL_PLANE and abs(plane["roll"]) < LEVEL_PLANE)
        largest = max(map(abs, dr_pitch))
        check(f"double rotation pitch below {LEVEL_INTERVAL} deg in every interval (largest {largest:.4f})",
              largest < LEVEL_INTERVAL)
    return 0 if all(checks) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
