#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs
# on a small generated deployment: once with the configuration written by the
# generator, once with the installed template, as a user's own folder would
# start. Their outputs must equal those of the build tree's programs byte for
# byte. Then packs the Debian package and checks its file list and that it
# depends on the C and C++ runtime alone.
#   install_test.sh BUILD_DIR WORK_DIR [DPKG_DEB]
set -euo pipefail
build=$(realpath "$1")
work=$2
dpkg_deb=${3:-}

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

expected_files="bin/TAVRIN
bin/flux_batch
bin/flux_check
bin/flux_report
bin/flux_rotate
bin/flux_split
bin/make_example_series
bin/scrubber
share/benthic-flux/ConfigTAVRIN.Dat.template
share/doc/benthic-flux/README.md
share/man/man1/TAVRIN.1
share/man/man1/flux_batch.1
share/man/man1/flux_check.1
share/man/man1/flux_report.1
share/man/man1/flux_rotate.1
share/man/man1/flux_split.1
share/man/man1/scrubber.1"
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ $installed == "$expected_files" ]] || fail "installed files differ:
$(diff <(echo "$expected_files") <(echo "$installed"))"
for p in TAVRIN scrubber flux_report flux_check flux_rotate flux_batch flux_split make_example_series; do
  [[ -x $prefix/bin/$p ]] || fail "bin/$p is not executable"
done

# run_chain SCRUBBER TAVRIN FLUX_REPORT FOLDER: the three programs in FOLDER,
# their console lines and exit statuses kept in console.txt.
run_chain() {
  local scrubber=$1 tavrin=$2 report=$3 folder=$4
  (
    set +e
    cd "$folder"
    {
      echo | "$scrubber"; echo "scrubber status $?"
      "$tavrin"; echo "TAVRIN status $?"
      "$report" >/dev/null; echo "flux_report status $?"
    } >console.txt 2>&1
  )
}
installed_chain() { run_chain "$prefix/bin/scrubber" "$prefix/bin/TAVRIN" "$prefix/bin/flux_report" "$1"; }

# same_outputs A B: every file of folder A equals that of folder B.
same_outputs() {
  local a=$1 b=$2 f
  [[ $(cd "$a" && ls | LC_ALL=C sort) == $(cd "$b" && ls | LC_ALL=C sort) ]] ||
    fail "$a and $b hold different files"
  for f in "$a"/*; do
    cmp -s "$f" "$b/${f##*/}" || fail "${f##*/} differs between $a and $b"
  done
}

# The generated deployment: 16 Hz, half an hour, 300 s intervals; both
# folders have one name, which the report's title shows.
generate() {  # generate BIN_DIR FOLDER [more options]
  local bin=$1 folder=$2
  shift 2
  mkdir -p "$folder"
  (cd "$folder" && "$bin/make_example_series" --rate 16 --hours 0.5 --interval 300 --window 2 --seed 7 "$@" \
     >generator.txt)
}
generate "$prefix/bin" "$work/installed/site1"
generate "$build/tools" "$work/reference/site1"
installed_chain "$work/installed/site1"
run_chain "$build/scrubber/scrubber" "$build/tavrin/TAVRIN" "$build/flux_report/flux_report" "$work/reference/site1"
grep -q '^TAVRIN status 0$' "$work/installed/site1/console.txt" || fail "installed TAVRIN: $(cat "$work/installed/site1/console.txt")"
grep -q '^flux_report status 0$' "$work/installed/site1/console.txt" || fail "installed flux_report failed"
[[ $(wc -l <"$work/installed/site1/results.dat") -eq 7 ]] || fail "results.dat does not hold a heading and six rows"
same_outputs "$work/installed/site1" "$work/reference/site1"
# The installed flux_batch finds the chain beside itself and makes the same results.
generate "$prefix/bin" "$work/batch/site1"
(cd "$work/batch" && "$prefix/bin/flux_batch" site1 >batch.txt 2>&1) || fail "installed flux_batch: $(cat "$work/batch/batch.txt")"
cmp -s "$work/batch/site1/results.dat" "$work/reference/site1/results.dat" || fail "flux_batch: results.dat differs"
[[ $(wc -l <"$work/batch/flux_batch_summary.csv") -eq 2 ]] || fail "flux_batch: the summary lacks its row"

# A user's folder: the installed template beside a 64 Hz raw series.
mkdir -p "$work/template"
cp "$prefix/share/benthic-flux/ConfigTAVRIN.Dat.template" "$work/template/ConfigTAVRIN.Dat"
(cd "$work/template" && "$prefix/bin/make_example_series" --rate 64 --hours 0.5 --config generated.Dat >/dev/null)
# The installed checker reads the user's folder first and changes nothing.
(cd "$work/template" && ls -l --full-time >../before.txt && "$prefix/bin/flux_check" >../check.txt 2>&1; echo "$?" >../check_status.txt)
[[ $(cat "$work/check_status.txt") != 2 ]] || fail "flux_check with the template: $(cat "$work/check.txt")"
(cd "$work/template" && ls -l --full-time >../after.txt)
cmp -s "$work/before.txt" "$work/after.txt" || fail "flux_check changed the folder"
installed_chain "$work/template"
[[ $(head -n 3 "$work/template/console.txt" | tail -n 1) == ' ITERATION =    3'* ]] ||
  fail "scrubber with the template: $(cat "$work/template/console.txt")"
grep -q '^scrubber status 0$' "$work/template/console.txt" || fail "scrubber with the template failed"
grep -q '^TAVRIN status 0$' "$work/template/console.txt" || fail "TAVRIN with the template failed"
[[ $(wc -l <"$work/template/results.dat") -eq 3 ]] || fail "template run: results.dat lacks its two intervals"
[[ $(wc -l <"$work/template/cumflux.out") -eq $((1 + 2 * 57600)) ]] || fail "template run: cumflux.out rows"

if [[ -z $dpkg_deb ]]; then
  echo "dpkg-deb not found: the Debian package is not checked"
  exit 0
fi
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log") || fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/package/*.deb)
listed=$("$dpkg_deb" -c "$deb" | awk '{print $NF}' | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
[[ $listed == "$expected_files" ]] || fail "package files differ:
$(diff <(echo "$expected_files") <(echo "$listed"))"
depends=$("$dpkg_deb" -f "$deb" Depends)
for d in $(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/ //g'); do
  case $d in
    libc6 | libstdc++6 | libgcc-s1) ;;
    *) fail "the package depends on $d ($depends)" ;;
  esac
done
echo "installed, ran and packed: $(basename "$deb"), Depends: $depends"
