#!/bin/sh
# Times the checking program against the despiking program on one generated
# 7,000,000-sample raw series (3 passes), each run several times in turn, and
# prints the median of each and their ratio (flux_check / scrubber).
# Usage: bench/flux_check_run.sh PATH/TO/flux_check PATH/TO/scrubber [FOLDER] [RUNS]
set -e
check=$(realpath "$1")
scrubber=$(realpath "$2")
folder=${3:-/tmp/flux_check_bench}
runs=${4:-5}
here=$(dirname "$(realpath "$0")")
[ -f "$folder/raw.dat" ] || python3 "$here/scrubber_generate.py" "$folder" 7000000
cd "$folder"
# The checker reads what scrubber will read: the generated configuration.
seconds() {  # seconds COMMAND...: wall seconds of one run, its output dropped
  /usr/bin/time -f %e -o .time "$@" >/dev/null 2>&1 </dev/null || true
  tail -n 1 .time  # after "Command exited with non-zero status N"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: > .check; : > .scrub
i=0
while [ "$i" -lt "$runs" ]; do
  seconds "$check" >> .check
  echo "" | seconds "$scrubber" >> .scrub
  i=$((i + 1))
done
c=$(median < .check); s=$(median < .scrub)
echo "flux_check median ${c} s, scrubber median ${s} s over $runs runs each on $(nproc) cores"
awk -v c="$c" -v s="$s" 'BEGIN { printf "ratio flux_check / scrubber: %.2f\n", c / s }'
