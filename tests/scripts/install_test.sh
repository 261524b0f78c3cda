#!/usr/bin/env bash
# cmake --install puts both programs and the flash converters together in <prefix>/bin,
# where each program finds the other: the installed kohaul, started where no install
# folder is known yet, hands over to the installed kohaulop beside it (and ends with 3:
# nothing is set up to unload there).
set -euo pipefail
cmake="$1"
build="$2"
dir="$(cd "$(mktemp -d)" && pwd -P)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# What cmake --install runs, with its list of installed files written here: the build
# folder may not be ours to write in (the tests run again as a normal user).
sed "s|\"$build/\${CMAKE_INSTALL_MANIFEST}\"|\"$dir/\${CMAKE_INSTALL_MANIFEST}\"|" "$build/cmake_install.cmake" \
  >"$dir/cmake_install.cmake"
grep -q "$dir/\${CMAKE_INSTALL_MANIFEST}" "$dir/cmake_install.cmake" || fail "no manifest line in $build/cmake_install.cmake"
"$cmake" -DCMAKE_INSTALL_PREFIX="$dir/prefix" -P "$dir/cmake_install.cmake" >"$dir/install.out" 2>&1 ||
  fail "install: $(cat "$dir/install.out")"
for program in kohaulop kohaul imgbuild srecalign; do
  [ -x "$dir/prefix/bin/$program" ] || fail "$program is not in $dir/prefix/bin: $(ls -R "$dir/prefix")"
done

mkdir -p "$dir/home/.config" "$dir/start" "$dir/runtime"
chmod 700 "$dir/runtime"
status=0
(cd "$dir/start" && env HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_RUNTIME_DIR="$dir/runtime" \
  QT_QPA_PLATFORM=offscreen KOHAUL_TIME_SCALE=0.02 KOHAUL_LAUNCH_LOG="$dir/launches.log" \
  KOHAUL_DIALOG_LOG="$dir/boxes.log" "$dir/prefix/bin/kohaul" >"$dir/kohaul.out" 2>&1) || status=$?
[ "$status" = 3 ] || fail "kohaul ended with $status, not 3: $(cat "$dir/kohaul.out")"
grep -qF "\"program\":\"$dir/prefix/bin/kohaulop\"" "$dir/launches.log" ||
  fail "not the installed kohaulop: $(cat "$dir/launches.log" 2>/dev/null)"
echo "ok"
