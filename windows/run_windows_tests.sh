#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64, runs their tests under
# Wine (acceptance sets, exit statuses, console events, drive letters, the
# example chain against the Linux build's) and makes the ZIP archive.
# Installs the Debian packages it needs when missing. Run from the checkout
# after the Linux build (LINUX_BUILD, default build) exists.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in g++-mingw-w64-x86-64-posix wine wine64 groff-base cmake python3; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if ((${#need[@]})); then
  echo "installing: ${need[*]}"
  apt-get update -qq && apt-get install -y -qq "${need[@]}" >/dev/null
fi

linux=$(realpath "${LINUX_BUILD:-build}")
build=${WINDOWS_BUILD:-build-windows}
cmake -S . -B "$build" --toolchain cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DFLUX_LINUX_BUILD="$linux" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure
(cd "$build" && cpack -G ZIP >/dev/null && ls -l ./*.zip)
