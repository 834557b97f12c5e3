#!/bin/sh
# Runs the browser test on a built web folder, in Debian's Chromium and
# Firefox ESR: puppeteer-core, pinned by package-lock.json, is installed
# into build/web-test once per lock file.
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
NODE_PATH=$modules/node_modules exec node "$here/page_test.cjs" "$@"
