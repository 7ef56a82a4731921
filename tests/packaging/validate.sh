#!/bin/sh
# Runs a validator on a file and fails on anything it says; skips (77) when it is not installed.
# Usage: validate.sh TOOL ARGUMENTS...
set -u
tool=$1
shift
command -v "$tool" >/dev/null 2>&1 ||
    { echo "skipped: $tool missing (scripts/install-deps.sh installs it)"; exit 77; }
output=$("$tool" "$@" 2>&1)
status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || { echo "FAIL: $tool exited with $status"; exit 1; }
case $tool in
# appstreamcli reports its verdict and the infos it passes on; the others say nothing when happy.
appstreamcli) ;;
*) [ -z "$output" ] || { echo "FAIL: $tool has remarks"; exit 1; } ;;
esac
echo "PASS: $tool $*"
