#!/bin/sh
# scripts/run-tests removes its temporary folder when the suite ends, passed or failed.
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for outcome in true false; do
    rm -rf "$work/tmp" "$work/build"
    mkdir -p "$work/tmp" "$work/build"
    printf 'add_test(only %s)\n' "$(command -v $outcome)" > "$work/build/CTestTestfile.cmake"
    TMPDIR=$work/tmp "$src/scripts/run-tests" "$work/build" > "$work/out" 2>&1 && status=0 || status=$?
    if [ "$outcome" = true ] && [ "$status" -ne 0 ]; then cat "$work/out"; echo "a passing suite failed"; exit 1; fi
    if [ "$outcome" = false ] && [ "$status" -eq 0 ]; then cat "$work/out"; echo "a failing suite passed"; exit 1; fi
    left=$(ls -A "$work/tmp")
    if [ -n "$left" ]; then echo "left behind after a $outcome suite: $left"; exit 1; fi
done
