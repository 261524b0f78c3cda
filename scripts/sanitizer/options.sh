# Sourced by scripts/test-sanitize and scripts/fuzz, so that both stages read the one list of
# suppressions of this folder (asan.supp, ubsan.supp, lsan.supp: system libraries only; a
# finding in our own code is fixed, never listed there).
# sanitizer_options COMMON [ASAN]: exports ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS, each
# with the options COMMON and its suppressions; ASAN_OPTIONS also with ASAN.
sanitizer_options() {
  local dir common="$1" asan="${2:-}"
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  export ASAN_OPTIONS="$common${asan:+:$asan}:suppressions=$dir/asan.supp"
  export UBSAN_OPTIONS="$common:suppressions=$dir/ubsan.supp"
  export LSAN_OPTIONS="$common:suppressions=$dir/lsan.supp"
}
