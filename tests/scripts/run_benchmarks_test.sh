#!/usr/bin/env bash
# The runner runs the benchmark executables of a build folder and nothing else: not the
# bench_*_autogen folders the build puts beside them, not a source or object file.
set -euo pipefail
runner="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$dir/bench/bench_unload_autogen/include" "$dir/bench/bench_waits_autogen" "$dir/bench/CMakeFiles"
for name in bench_unload bench_waits; do
  printf '#!/bin/sh\necho "%s ran"\n' "$name" > "$dir/bench/$name"
  chmod +x "$dir/bench/$name"
done
touch "$dir/bench/bench_notes.txt"

out="$("$runner" "$dir/bench" 2>&1)" || fail "runner failed: $out"
[ "$(grep -c '^== ' <<<"$out")" = 2 ] || fail "not the two executables: $out"
grep -q '^bench_unload ran$' <<<"$out" || fail "bench_unload not run: $out"
grep -q '^bench_waits ran$' <<<"$out" || fail "bench_waits not run: $out"

# A benchmark that misses its target makes the run fail; the others still run.
printf '#!/bin/sh\nexit 3\n' > "$dir/bench/bench_unload"
if out="$("$runner" "$dir/bench" 2>&1)"; then fail "a missed target passed: $out"; fi
grep -q '^bench_waits ran$' <<<"$out" || fail "bench_waits not run after a failure: $out"

# A folder without benchmarks is an error, not a silent pass.
rm -f "$dir/bench/bench_unload" "$dir/bench/bench_waits"
if out="$("$runner" "$dir/bench" 2>&1)"; then fail "an empty folder passed: $out"; fi
echo "ok"
