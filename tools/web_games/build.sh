#!/usr/bin/env bash
# Builds the web-view games' scripts into assets/ from the sources beside
# this file, with the WebGL library from npm bundled into the brake game and
# its licence copied beside it. Needs npm only when run; the app's build uses
# the checked-in assets.
#   bash tools/web_games/build.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
ogl_version=1.0.11
esbuild_version=0.28.2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm init -y >/dev/null && npm install --silent --no-audit --no-fund \
  "ogl@$ogl_version" "esbuild@$esbuild_version" >/dev/null)

# The brake game: one ES module with the library's parts it uses.
out="$root/assets/shache"
mkdir -p "$out"
cp -r "$here/brake" "$work/brake"
"$work/node_modules/.bin/esbuild" "$work/brake/main.js" --bundle --format=esm --minify --target=es2020 \
  --legal-comments=none --banner:js="// dazo: original game code; WebGL through ogl $ogl_version (Unlicense, see LICENSE-ogl.txt)." \
  --outfile="$out/app.js" --log-level=warning
# The package states its licence in package.json and ships no licence file:
# the licence it names is written out in full.
{
  echo "ogl $ogl_version — https://www.npmjs.com/package/ogl"
  echo "License (from its package.json): $(node -e "console.log(require('$work/node_modules/ogl/package.json').license)")"
  echo
  cat "$here/unlicense.txt"
} > "$out/LICENSE-ogl.txt"

# The liquid-merge game: three plain scripts, minified one by one.
if [ -d "$here/liquid" ]; then
  mkdir -p "$root/assets/liquid2048/js"
  for name in audio softbody game; do
    "$work/node_modules/.bin/esbuild" "$here/liquid/$name.js" --minify --target=es2020 --legal-comments=none \
      --outfile="$root/assets/liquid2048/js/$name.js" --log-level=warning
  done
fi
echo "built: $(wc -c < "$out/app.js") bytes of app.js"
