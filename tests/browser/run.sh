#!/bin/sh
# Runs one browser suite, or skips it (exit 77) saying what the machine lacks.
# scripts/install-deps.sh installs all of it.
suite=$1
here=$(dirname "$0")
chromium=${OMBREL_CHROMIUM:-/usr/bin/chromium}
skip() {
  echo "browser suite skipped: $1"
  exit 77
}
command -v node >/dev/null || skip "no node on PATH"
[ -x "$chromium" ] || skip "no Chromium at $chromium"
for package in playwright-core axe-core html-validate; do
  [ -d "$here/node_modules/$package" ] || skip "no $package: run npm ci in tests/browser"
done
exec node --test "$here/$suite"
