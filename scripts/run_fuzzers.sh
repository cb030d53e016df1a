#!/usr/bin/env bash
# Runs each fuzz target of a fuzz build for a bounded time and prints one summary line per target.
set -euo pipefail
BUILD="$1"
SECONDS_EACH="$2"
mkdir -p "$BUILD/findings" "$BUILD/logs"
status=0
for target in "$BUILD"/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name="$(basename "$target")"
    corpus="$BUILD/corpus/$name"
    mkdir -p "$corpus"
    seeds="fuzz/corpus/${name#fuzz_}"
    log="$BUILD/logs/$name.log"
    # -close_fd_mask=1: the targets run code that prints progress lines on standard output.
    if "$target" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -close_fd_mask=1 \
        -artifact_prefix="$BUILD/findings/$name-" \
        "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) >"$log" 2>&1; then
        echo "$name: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | tail -n 1 || echo 'done'), no findings"
    else
        echo "$name: FINDING, see $log and $BUILD/findings/"
        status=1
    fi
done
exit $status
