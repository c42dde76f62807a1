#!/usr/bin/env bash
# Runs every benchmark program offscreen.
set -euo pipefail
BUILD=${1:-build}
export QT_QPA_PLATFORM=offscreen
export TOVRA_TEST=1
status=0
for b in "$BUILD"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
exit $status
