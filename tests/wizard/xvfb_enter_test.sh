#!/bin/sh
# The keyboard, as a new user meets it on a desktop with a window manager: Enter from the start
# writes the album and ends the program, Esc ends it from every page, and Enter after typing a
# title goes on. Each key waits for the page before it. Screenshots of every page go to the
# folder given as second argument.
set -eu
program=${1:?usage: xvfb_enter_test.sh path/to/ombrel-photo-album [screenshot-folder]}
screenshots=${2:-}
. "$(dirname "$0")/desktop_session.sh"

# Enter, from the start to the album and on to the end.
make_sandbox
start_program
screenshot page-0
for next in 1 2 3 4 5; do
    xdotool key --clearmodifiers Return
    wait_page "$next"
    sleep 0.2
    screenshot "page-$next"
done
for f in index.html Beach.html Dog.html images/index.html images/Beach.jpg images/Dog.jpg \
    images/Beach-small.jpg images/Dog-small.jpg; do
    [ -s "$album/$f" ] || fail "album lacks $f"
done
grep -q 'Beach.html' "$album/index.html" || fail "index page does not link Beach.html"
xdotool key --clearmodifiers Return
wait_exit
echo "PASS: Enter five times writes the album, a sixth ends the program"

# Esc, from every page.
for at in 0 1 2 3 4 5; do
    make_sandbox
    start_program
    n=0
    while [ "$n" -lt "$at" ]; do
        n=$((n + 1))
        xdotool key --clearmodifiers Return
        wait_page "$n"
    done
    xdotool key --clearmodifiers Escape
    wait_exit
    if [ "$at" -lt 5 ] && [ -e "$album/index.html" ]; then
        fail "Esc on page $at left an album"
    fi
done
echo "PASS: Esc ends the program from every page"

# A title typed into its box; Enter there goes on, and so does every Enter after it.
make_sandbox
start_program
xdotool key --clearmodifiers Return
wait_page 1
xdotool key --clearmodifiers Return
wait_page 2
# The title box lies at (136, 52) on the page, whose corner is at (12, 28) in the window.
xdotool mousemove --sync --window "$window" 200 90 click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 'Summer 2024'
sleep 0.2
screenshot page-2-title
xdotool key --clearmodifiers Return
wait_page 3
xdotool key --clearmodifiers Return
wait_page 4
xdotool key --clearmodifiers Return
wait_page 5
grep -q 'Summer 2024' "$album/index.html" || fail "the typed title is not the album's"
xdotool key --clearmodifiers Return
wait_exit
echo "PASS: Enter after typing a title walks on to the album and the end"
