#!/usr/bin/env bash
# Runs a program under a virtual X display with software GL, for WebGL pages
# in the embedded web view (CTest's launcher of the web page tests, and the
# web games' benchmark). Listing tests needs no display. Without xvfb-run the
# program runs headless with TOVRA_WEB_DISPLAY=0, and its page tests skip.
set -euo pipefail
prog=$1
shift
for a in "$@"; do
  if [ "$a" = "--gtest_list_tests" ]; then exec "$prog" "$@"; fi
done
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:+$QTWEBENGINE_CHROMIUM_FLAGS }--ignore-gpu-blocklist"
if command -v xvfb-run >/dev/null 2>&1; then
  export QT_QPA_PLATFORM=xcb TOVRA_WEB_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$prog" "$@"
fi
echo "with-display: xvfb-run is missing; the WebGL page tests skip (scripts/install-deps.sh installs xvfb)" >&2
export TOVRA_WEB_DISPLAY=0
exec "$prog" "$@"
