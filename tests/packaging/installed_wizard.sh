#!/bin/sh
# Starts the installed wizard under Xvfb with openbox and checks that its window comes up, from
# the installed program, and that Esc ends it.
set -eu
program=${1:?usage: installed_wizard.sh /usr/bin/ombrel-photo-album}
. "$(dirname "$0")/../wizard/desktop_session.sh"

make_sandbox
start_program
exe=$(readlink "/proc/$app_pid/exe")
[ "$exe" = "$program" ] || fail "the window belongs to $exe, not $program"
xdotool key --clearmodifiers Escape
wait_exit
echo "PASS: the installed wizard's window came up and Esc closed it"
