#!/usr/bin/env bash
# Measures a clean build and test run the way CI meets them: a fresh clone of
# the current commit in a temporary folder, no compiler cache, nothing
# installed. Configure + build and the test run are timed apart, each with
# wall, user and system time.
#
#   scripts/measure-build.sh [--cores 0,1] [--jobs N] [--keep] [--no-tests]
#
# --cores pins the whole run to those CPUs (taskset), e.g. 0,1 for a two-core
# machine; --jobs defaults to the number of pinned cores (else all of them).
# The build's own step log (.ninja_log) is summarised at the end: the steps
# that cost most, by kind.
set -euo pipefail

CORES=""
JOBS=""
KEEP=0
TESTS=1
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) CORES="$2"; shift 2 ;;
    --jobs) JOBS="$2"; shift 2 ;;
    --keep) KEEP=1; shift ;;
    --no-tests) TESTS=0; shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "measure-build: unknown argument $1" >&2; exit 2 ;;
  esac
done

REPO=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
COMMIT=$(git -C "$REPO" rev-parse HEAD)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tovra-measure.XXXXXX")
cleanup() { if [ "$KEEP" = 0 ]; then rm -rf "$WORK"; else echo "measure-build: kept $WORK"; fi; }
trap cleanup EXIT

PIN=()
if [ -n "$CORES" ]; then
  PIN=(taskset -c "$CORES")
  if [ -z "$JOBS" ]; then JOBS=$(awk -F, '{n=0; for (i=1;i<=NF;i++) { if ($i ~ /-/) { split($i,r,"-"); n+=r[2]-r[1]+1 } else n++ } print n}' <<<"$CORES"); fi
fi
JOBS=${JOBS:-$(nproc)}

git clone --quiet --no-local "$REPO" "$WORK/src"
git -C "$WORK/src" checkout --quiet "$COMMIT"
export CCACHE_DISABLE=1

# Runs a command under bash's `time` (children included), its output in a
# log; prints one line of minutes.
timed() {
  local label="$1"; shift
  local log="$WORK/$label.log" times
  local TIMEFORMAT='%R %U %S'
  if ! times=$( { time "$@" >"$log" 2>&1; } 2>&1 ); then
    echo "measure-build: $label failed, last lines of $log:" >&2
    tail -n 30 "$log" >&2
    return 1
  fi
  awk -v l="$label" '{ printf "%-16s wall %7.1f min   user %7.1f min   system %6.1f min\n", l, $1 / 60, $2 / 60, $3 / 60 }' <<<"$times"
}

echo "measure-build: $COMMIT, $JOBS jobs${CORES:+ on cores $CORES}, no compiler cache"
timed configure+build "${PIN[@]}" bash -c "cmake -S '$WORK/src' -B '$WORK/build' -G Ninja && cmake --build '$WORK/build' -j $JOBS"
if [ "$TESTS" = 1 ]; then
  timed tests "${PIN[@]}" env CTEST_JOBS="$JOBS" bash "$WORK/src/scripts/run-tests.sh" "$WORK/build"
  grep -E 'tests passed|tests failed' "$WORK/tests.log" | tail -n 1
fi

# The costliest steps of the build, from ninja's own log (end - start, ms).
if [ -f "$WORK/build/.ninja_log" ]; then
  echo "steps: $(grep -vc '^#' "$WORK/build/.ninja_log")"
  awk -F'\t' '!/^#/ { ms = $2 - $1; k = "compile"; if ($4 ~ /\.(so|a)$/ || $4 !~ /\.o$/) k = "link/other";
                      sum[k] += ms } END { for (k in sum) printf "  %-11s %8.1f step-min\n", k, sum[k] / 60000 }' \
    "$WORK/build/.ninja_log"
  echo "  longest:"
  awk -F'\t' '!/^#/ { printf "%9.1f s  %s\n", ($2 - $1) / 1000, $4 }' "$WORK/build/.ninja_log" | sort -rn | head -n 8
fi
