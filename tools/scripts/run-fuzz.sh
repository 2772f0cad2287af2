#!/bin/sh
# Runs both fuzz targets of a fuzz build tree for a bounded time each.
#   run-fuzz.sh FUZZ_BUILD SECONDS
# Each target starts from the committed seeds (fuzz/corpus) and every kept
# crash (fuzz/regressions); what it learns goes to FUZZ_BUILD/corpus/TARGET,
# which later runs continue from. A crashing, leaking or hanging input is
# written to fuzz/regressions/TARGET-crash-... (or -leak-, -timeout-, -oom-)
# and fails the run; `make test` replays it from then on.
set -e
build=$1
seconds=${2:-300}
# The whole-plug-in target first: it reaches the most code per second spent.
for target in core_fuzz design_fuzz; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  echo "== $target: $seconds s"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="fuzz/regressions/$target-" \
    "$work" fuzz/corpus fuzz/regressions
done
