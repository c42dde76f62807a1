#!/usr/bin/env bash
# Copies the Material outlined symbols the code names into assets/icons/,
# with the package's licence. Needs npm only when run; the build uses the
# checked-in SVGs.
#   bash tools/icons/fetch_icons.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
version=0.48.2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "@material-symbols/svg-400@$version" >/dev/null && tar xzf material-symbols-svg-400-*.tgz)
src="$work/package/outlined"
out="$root/assets/icons"
mkdir -p "$out"
while read -r name; do
  [ -z "$name" ] && continue
  case "$name" in \#*) continue ;; esac
  cp "$src/$name.svg" "$out/$name.svg"
done < "$here/icons.txt"
cp "$work/package/LICENSE" "$out/LICENSE-material-symbols.txt" 2>/dev/null || \
  cp "$work/package/license" "$out/LICENSE-material-symbols.txt"
echo "copied $(grep -cv '^#' "$here/icons.txt") icons into $out"
