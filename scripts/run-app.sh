#!/usr/bin/env bash
# `make run`: starts the local back end on a free loopback port (unless
# TOVRA_API_BASE already names one), points the app at it, and stops it
# when the app exits. The server's data persists in the user's data folder.
# Unless TOVRA_AI_GATEWAY is set, the app's AI gateway is the back end's
# scripted stand-in, whose every reply says it is not a real model.
set -euo pipefail
BUILD=${1:-build}
APP="$BUILD/src/tovra"

if [ -n "${TOVRA_API_BASE:-}" ]; then
  exec "$APP"
fi

OUT=$(mktemp)
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -f "$OUT"
}
trap cleanup EXIT INT TERM

"$BUILD/server/tovra-devserver" --port 0 --ai-gateway >"$OUT" &
SERVER_PID=$!

# The first line of its output is its base address.
BASE=""
for _ in $(seq 1 100); do
  BASE=$(head -n 1 "$OUT" 2>/dev/null || true)
  [ -n "$BASE" ] && break
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then echo "run-app: the local back end did not start" >&2; exit 1; fi
  sleep 0.1
done
if [ -z "$BASE" ]; then echo "run-app: the local back end gave no address" >&2; exit 1; fi

export TOVRA_API_BASE="$BASE"
export TOVRA_STORAGE_BASE="${TOVRA_STORAGE_BASE:-${BASE%/plenkapi}/storage}"
export TOVRA_AI_GATEWAY="${TOVRA_AI_GATEWAY:-$BASE/api/ai}"
echo "run-app: back end at $TOVRA_API_BASE, AI gateway at $TOVRA_AI_GATEWAY" >&2
"$APP"
