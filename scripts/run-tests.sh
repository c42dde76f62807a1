#!/usr/bin/env bash
# Runs every test headless. When D-Bus and gnome-keyring are present the run
# gets a private session bus with an unlocked keyring (a real Secret Service)
# whose files live in a temporary folder, never in the user's own keyring.
set -euo pipefail
BUILD=${1:-build}
shift || true
export QT_QPA_PLATFORM=offscreen
export TOVRA_TEST=1
export QTWEBENGINE_DISABLE_SANDBOX=1
JOBS=${CTEST_JOBS:-$(nproc)}
CMD="ctest --test-dir $(printf '%q' "$BUILD") --output-on-failure -j $JOBS"
for a in "$@"; do CMD="$CMD $(printf '%q' "$a")"; done
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  PRIVATE=$(mktemp -d "${TMPDIR:-/tmp}/tovra-tests.XXXXXX")
  trap 'rm -rf "$PRIVATE"' EXIT
  mkdir -p "$PRIVATE/data" "$PRIVATE/runtime"
  chmod 700 "$PRIVATE/runtime"
  export XDG_DATA_HOME="$PRIVATE/data"
  export XDG_RUNTIME_DIR="$PRIVATE/runtime"
  export TOVRA_KEYRING_TEST=1
  dbus-run-session -- sh -c "echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; $CMD"
else
  eval "$CMD"
fi
