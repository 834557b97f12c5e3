#!/bin/sh
# Runs the browser tests on a built web folder, the page's in Debian's
# Chromium and Firefox ESR, the shared links' in Chromium: puppeteer-core,
# pinned by package-lock.json, is installed into build/web-test once per
# lock file.
#
#   tests/web/run.sh FOLDER [--browser=chromium|firefox] [--screenshot=PNG]
#                    [--phone-screenshot=PNG] [--desktop=PATH] [--report]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
modules=$here/../../build/web-test
mkdir -p "$modules"
if ! cmp -s "$here/package-lock.json" "$modules/package-lock.json" ||
  [ ! -d "$modules/node_modules/puppeteer-core" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$modules/"
  # No browser download: the test drives the system's browsers.
  (cd "$modules" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts \
    --no-audit --no-fund --loglevel=error)
fi
status=0
NODE_PATH=$modules/node_modules node "$here/page_test.cjs" "$@" || status=1
# Shared links, made by the desktop game's --share (build/test).
NODE_PATH=$modules/node_modules node "$here/share_test.cjs" "$1" || status=1
exit "$status"
