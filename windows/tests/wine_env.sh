# Sourced by the Wine test scripts: a Wine prefix of the tests' own (made on
# first use, WINE_TEST_PREFIX overrides), quiet, with its server kept up
# between the many short runs of a test.
export WINEPREFIX=${WINE_TEST_PREFIX:-${TMPDIR:-/tmp}/benthic-flux-wine}
export WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
fi
# Kept up while the test runs, so that each run does not start it and Wine's
# services anew; stopped when the test ends.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# "Z:\..." as Wine shows a Linux path.
windows_path() { local p; p=$(realpath "$1"); printf 'Z:%s' "${p//\//\\}"; }
